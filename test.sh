#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test headless. The exit code is the verdict.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
scripts/check-layers
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTRANE_SANITIZE=ON \
    -DOSTRANE_BUILD_TESTS=ON >/dev/null
cmake --build build/test
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}"
cd build/test
ctest --output-on-failure --no-tests=error -j2 "$@"
