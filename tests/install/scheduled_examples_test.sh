#!/usr/bin/env bash
# Runs the README's cron line and the backup service's commands as written, with only the home
# folder, the schedule and %h replaced, in a bare environment as cron and systemd give one, and
# checks their exit codes and what they write: a base, then nothing new, then a partial run; the
# service's backup, its check of the newest archive, and the check of a damaged one.
# Usage: scheduled_examples_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
home=$tmp/home
mkdir -p "$home/.local/bin" "$home/Documents/letters" "$tmp/tmp"
ln -s "$build/bin/vardock" "$home/.local/bin/vardock"
ln -s "$build/bin/ruvelin" "$home/.local/bin/ruvelin"
echo "Dear Anna" >"$home/Documents/letters/anna.txt"
echo "notes" >"$home/Documents/notes.txt"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Runs a command line through sh in the environment cron gives a job.
run() {
    env -i HOME="$home" PATH=/usr/bin:/bin TMPDIR="$tmp/tmp" LC_ALL=C.UTF-8 sh -c "$1"
}

cron=$(grep -E '^    30 1 \* \* \* ' "$source/README.md") || fail "no cron line in the README"
cron=${cron#    30 1 \* \* \* }
log=$home/Backups/vardock.log
mkdir -p "$home/Backups"

# First night: the base archive.
out=$(run "$cron") || fail "cron line failed on the first night: $out"
[ -z "$out" ] || fail "cron line printed on success: $out"
grep -q 'creating a new base archive' "$log" || fail "the log does not say a base was made"
tail -n 1 "$log" | grep -q '(exit 0)$' || fail "last log line: $(tail -n 1 "$log")"
[ -f "$home/Backups/documents.zip" ] || fail "no base archive"

# Second night: nothing new.
run "$cron" || fail "cron line failed with nothing new"
tail -n 1 "$log" | grep -q 'nothing new (exit 0)$' || fail "last log line: $(tail -n 1 "$log")"

# Third night: a new file, and a FIFO that cannot be archived: partial, and cron hears of it.
echo "Dear Ben" >"$home/Documents/letters/ben.txt"
mkfifo "$home/Documents/pipe"
set +e
out=$(run "$cron")
code=$?
set -e
[ "$code" -eq 0 ] || fail "the cron line's own exit code is $code; its || branch should end it with 0"
[ "$out" = "vardock: exit code 3 (see vardock.log)" ] || fail "cron output: $out"
grep -q 'FIFO' "$log" || fail "the log does not name the FIFO"
rm "$home/Documents/pipe"

# The service's commands, %h and $$ as systemd replaces them.
unit=$source/data/systemd/vardock-backup.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
exec_post=$(sed -n 's/^ExecStartPost=//p' "$unit")
exec_start=${exec_start//%h/$home}
exec_post=${exec_post//%h/$home}
exec_post=${exec_post//\$\$/\$}
echo "Dear Carl" >"$home/Documents/letters/carl.txt"
run "$exec_start" 2>"$tmp/service.err" || fail "ExecStart failed: $(cat "$tmp/service.err")"
run "$exec_post" 2>"$tmp/verify.err" || fail "ExecStartPost failed: $(cat "$tmp/verify.err")"
newest=$(ls -t "$home/Backups/"*documents*.zip | head -n 1)
case $newest in *incremental.zip) ;; *) fail "the newest archive is $newest" ;; esac

# A damaged newest archive fails the check.
size=$(stat -c %s "$newest")
printf 'XXXXXXXX' | dd of="$newest" bs=1 seek=$((size / 3)) conv=notrunc status=none
set +e
run "$exec_post" 2>"$tmp/verify.err"
code=$?
set -e
[ "$code" -ne 0 ] || fail "ExecStartPost passed a damaged archive"
echo "the README's cron line and the backup service run as written"
