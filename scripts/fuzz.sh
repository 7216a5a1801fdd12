#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs each of them for a
# bounded time, one after the other.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target names, default all]
#   e.g. scripts/fuzz.sh 600 zip_directory rar_listing
# New corpus entries collect in build-fuzz/corpus/<name>/, crashing or hanging inputs in
# build-fuzz/artifacts/. The archive readers also start from the fixture archives of
# tests/fixtures/archives, the HTML renderer from the help page. The exit status is non-zero when any target
# found a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
build=build-fuzz

names=("$@")
if ((${#names[@]} == 0)); then
    for source in fuzz/fuzz_*.cpp; do
        names+=("$(basename "$source" .cpp | sed 's/^fuzz_//')")
    done
fi
targets=("${names[@]/#/fuzz_}")

cmake -S . -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVD_FUZZ=ON -DVD_BUILD_TESTS=OFF -DVD_BUILD_BENCH=OFF
cmake --build "$build" --target "${targets[@]}" -j2

# The targets that read files write each input to a file in $TMPDIR: a memory file system spares
# the disk (the settings file is flushed to the disk on every write).
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
fixtures=tests/fixtures/archives
mkdir -p "$build/artifacts"
status=0
for name in "${names[@]}"; do
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix="$build/artifacts/$name-")
    [ -f "fuzz/$name.dict" ] && args+=(-dict="fuzz/$name.dict")
    dirs=("$corpus")
    [ -d "fuzz/corpus/$name" ] && dirs+=("fuzz/corpus/$name")
    [ -d "fuzz/regressions/$name" ] && dirs+=("fuzz/regressions/$name")
    case "$name" in
    zip_directory) from=$fixtures pattern='*.zip' ;;
    rar_listing) from=$fixtures pattern='*.rar' ;;
    html_renderer) from=src/help pattern='*.html' ;;
    *) from='' pattern='' ;;
    esac
    if [ -n "$pattern" ] && [ -d "$from" ]; then
        seeds="$build/seeds/$name"
        mkdir -p "$seeds"
        find "$from" -maxdepth 1 -name "$pattern" -exec cp -f {} "$seeds/" \;
        dirs+=("$seeds")
    fi
    echo "== fuzz_$name for ${seconds} s"
    "$build/fuzz/fuzz_$name" "${args[@]}" "${dirs[@]}" || status=1
done
exit "$status"
