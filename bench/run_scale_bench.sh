#!/usr/bin/env bash
# Builds scale_bench and runs it in a temporary folder, which is removed afterwards. The tree of
# empty files takes about 1 KB of disk and one inode per file. Argument (optional): the number of
# files (default 1000000); a tree of a quarter of that is measured first.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VD_BUILD_DIR:-build}"
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target scale_bench -j2
work="$(mktemp -d "${TMPDIR:-/tmp}/vd-scale-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$build/bench/scale_bench" "$work" "${1:-1000000}"
