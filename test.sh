#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test headless. The exit code is the verdict.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
scripts/check-layers
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTRANE_SANITIZE=ON \
    -DOSTRANE_BUILD_BENCH=ON \
    -DOSTRANE_BUILD_TESTS=ON >/dev/null
cmake --build build/test
# Every test brings its environment (headless; the sanitizers' options and their own exit
# code, 86, which no program of ours uses): see tests/CMakeLists.txt.
cd build/test
ctest --output-on-failure --no-tests=error -j2 "$@"
