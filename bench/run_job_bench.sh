#!/usr/bin/env bash
# Builds job_bench and runs it on freshly generated data in a temporary folder, which is removed
# afterwards. Arguments (optional): number of files in the scanned tree (default 100000) and
# corpus size in MB for the ZIP writing (default 64).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VD_BUILD_DIR:-build}"
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target job_bench -j2
work="$(mktemp -d "${TMPDIR:-/tmp}/vd-job-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$build/bench/job_bench" run "$work" "${1:-100000}" "${2:-64}"
