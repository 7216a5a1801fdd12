#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), then runs every test; then builds and runs the whole
# suite a second time under AddressSanitizer and UndefinedBehaviorSanitizer
# (scripts/test-sanitize.sh). Usage: scripts/test.sh [--no-sanitize] [CMake configure options]
# --no-sanitize skips the second pass, for quick runs at the desk.
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=1
if [ "${1:-}" = "--no-sanitize" ]; then
    sanitize=0
    shift
fi
scripts/setup.sh "$@"
build="${VD_BUILD_DIR:-build}"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
if ((sanitize)); then
    scripts/test-sanitize.sh "$@"
fi
