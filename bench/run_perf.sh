#!/usr/bin/env bash
# Builds perf_bench and ruvelin and runs every row of the performance table (vardock's jobs beside
# zip, find and unzip, and ruvelin's verification beside 7z t and unzip -t, on the same generated
# data) in a temporary folder, which is removed afterwards.
# The full run needs about 12 GB of free space and takes about 30 minutes on two idle
# cores; --quick runs the same rows on a tenth of the data.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VD_BUILD_DIR:-build}"
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target perf_bench ruvelin -j2
for tool in zip unzip 7z find; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/setup.sh installs it)" >&2; exit 2; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/vd-perf-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$build/bench/perf_bench" run "$work" "$@"
