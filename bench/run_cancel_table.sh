#!/usr/bin/env bash
# Stops each long job of both programs half-way through with SIGINT and with SIGTERM, as a user's
# Ctrl+C or systemctl stop would, and prints a table: how long the program took to end after the
# signal, its exit code, and what it left in the backup folder beside what was there before.
#
# Each job runs once to the end first; its time says when half-way is (for the PAR2 step: half-way
# through the par2 run that follows the archive). The data is a generated mixed tree of about
# 400 MiB in a temporary folder, removed afterwards; HOME points there too, so the user's own
# settings are never touched.
set -euo pipefail
# Job control: a job started in the background gets SIGINT like one in the foreground (without
# it, a script's background jobs start with SIGINT ignored, and the programs keep it so).
set -m
cd "$(dirname "$0")/.."
build="${VD_BUILD_DIR:-build}"
cmake --build "$build" --target vardock ruvelin perf_bench rarstandin -j2 >/dev/null
bin="$PWD/$build/bin"
standin="$PWD/$build/tests/tools/rarstandin/rar"
perf="$PWD/$build/bench/perf_bench"
command -v par2 >/dev/null || { echo "par2 is needed (scripts/setup.sh installs it)" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/vd-cancel-XXXXXX")"
# KEEP=1 keeps the folder, with each job's log, for a look afterwards.
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$work/out"
tree="$work/tree"
"$perf" corpus mixed "$tree" 40000 400

now() { date +%s.%N; }

# Runs a command to its end; prints its wall time in seconds.
timed() {
    local start
    start=$(now)
    "$@" >/dev/null 2>&1 || true
    echo "$(now) - $start" | bc
}

# Everything below the backup folder, one entry a line: its name, kind, size and, for a file,
# its checksum.
snapshot() {
    (cd "$work/out" && find . -mindepth 1 -printf '%p\t%y\t%s\t' -exec sh -c \
        '[ -f "$1" ] && sha256sum <"$1" | cut -c1-16 || echo -' sh {} \;) | sort >"$1"
}

# What changed between two snapshots: new, gone and changed entries by name.
changes() {
    awk -F'\t' 'NR == FNR { before[$1] = $0; next }
        { if (!($1 in before)) out = out " new " $1; else if (before[$1] != $0) out = out " changed " $1
          delete before[$1] }
        END { for (n in before) out = out " gone " n; print substr(out, 2) }' "$1" "$2"
}

rows=()
# row LABEL SIGNAL DELAY COMMAND...: starts the command, sends the signal after DELAY seconds,
# and records the time to its end, its exit code and the change in the backup folder.
row() {
    local label="$1" signal="$2" delay="$3"
    shift 3
    snapshot "$work/before"
    "$@" >"$work/log" 2>&1 &
    local pid=$!
    sleep "$delay"
    local sent
    sent=$(now)
    kill "-$signal" "$pid" 2>/dev/null || true
    local code=0
    wait "$pid" || code=$?
    local took
    took=$(echo "$(now) - $sent" | bc)
    snapshot "$work/after"
    local left
    left=$(changes "$work/before" "$work/after")
    rows+=("$(printf '%-34s %-7s %6.2f s %8.2f s %5s  %s' "$label" "$signal" "$delay" "$took" \
        "$code" "${left:-nothing: as before}")")
}

base="$work/out/docs.zip"
rarbase="$work/out/docs.rar"
job=("$bin/vardock" -console -path "$tree" -recursive -run -quit)

# The base archives the incremental rows, the restore and the verify start from.
"${job[@]}" -origarchive "$base" -createbase >/dev/null 2>&1
"${job[@]}" -origarchive "$rarbase" -rarexe "$standin" -createbase >/dev/null 2>&1

# Base ZIP job: a second base in its own folder, so that the first stays.
mkdir -p "$work/out/second"
second="$work/out/second/docs.zip"
full=$(timed "${job[@]}" -origarchive "$second" -createbase)
rm -f "$work/out/second/"*
for signal in INT TERM; do
    row "base ZIP job" "$signal" "$(echo "$full / 2" | bc -l)" \
        "${job[@]}" -origarchive "$second" -createbase
    rm -f "$work/out/second/"*
done

# The PAR2 step: the same base job with recovery files; the signal lands in par2's run.
withPar2=$(timed "${job[@]}" -origarchive "$second" -createbase -recoveryrecord)
rm -f "$work/out/second/"*
for signal in INT TERM; do
    row "base ZIP job, in the PAR2 step" "$signal" "$(echo "($full + $withPar2) / 2" | bc -l)" \
        "${job[@]}" -origarchive "$second" -createbase -recoveryrecord
    rm -f "$work/out/second/"*
done
rmdir "$work/out/second"

# Restore of the base (before the tree changes) into a folder of its own: the backup folder must
# stay as it is, and no file restored so far may differ from the one in the tree.
restored="$work/restored"
restore=("$bin/vardock" -console -restore -origarchive "$base" -to "$restored")
full=$(timed "${restore[@]}")
rm -rf "$restored"
for signal in INT TERM; do
    row "restore" "$signal" "$(echo "$full / 2" | bc -l)" "${restore[@]}"
    files=$(find "$restored" -type f | wc -l)
    differ=$(diff -rq "$restored$tree" "$tree" 2>/dev/null | grep -c ' differ$' || true)
    rows[-1]+="; restored so far: $files files, $differ differing from the tree"
    rm -rf "$restored"
done

# Verify of the base (a full test of every member) and repair from its PAR2 set.
verify=("$bin/ruvelin" -console -verify "$base")
full=$(timed "${verify[@]}")
for signal in INT TERM; do
    row "ruvelin -verify (ZIP)" "$signal" "$(echo "$full / 2" | bc -l)" "${verify[@]}"
done

# Incremental ZIP job, after a change to a third of the files.
"$perf" change "$tree" 13000 500
full=$(timed "${job[@]}" -origarchive "$base")
rm -f "$work/out/"*incremental*
for signal in INT TERM; do
    row "incremental ZIP job" "$signal" "$(echo "$full / 2" | bc -l)" \
        "${job[@]}" -origarchive "$base"
    rm -f "$work/out/"*incremental.zip*
done

# RAR job through the stand-in for RAR's console program.
full=$(timed "${job[@]}" -origarchive "$rarbase" -rarexe "$standin")
rm -f "$work/out/"*incremental.rar*
for signal in INT TERM; do
    row "incremental RAR job (stand-in)" "$signal" "$(echo "$full / 2" | bc -l)" \
        "${job[@]}" -origarchive "$rarbase" -rarexe "$standin"
    cp "$work/log" "$work/rar-$signal.log"
    rm -f "$work/out/"*incremental.rar*
done

printf '\n%-34s %-7s %8s %10s %5s  %s\n' "job" "signal" "after" "to stop" "exit" \
    "left in the backup folder, against before"
printf '%s\n' "${rows[@]}"
