#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (or
# $VD_ASAN_BUILD_DIR) and runs the whole test suite there. Any sanitizer report fails the run:
# ASan and UBSan abort the program that made it, and LeakSanitizer makes it exit non-zero.
# Optimised with -O1 only, which keeps the build quick and the reports exact. Extra arguments go
# to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VD_ASAN_BUILD_DIR:-build-asan}"
cmake -S . -B "$build" -G Ninja -DVD_SANITIZE=ON -DVD_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" "$@"
cmake --build "$build"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
