#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: in the ordinary
# build, then in a build under AddressSanitizer and UndefinedBehaviorSanitizer,
# where any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# Tests are asked for explicitly: build/ may have been configured without them
# (scripts/example.sh does so), and CTest must fail rather than find none.
bash scripts/build.sh build -DTARNVEL_BUILD_TESTS=ON
(cd build && ctest --output-on-failure --no-tests=error -j "$jobs")

bash scripts/build.sh build-sanitize -DTARNVEL_SANITIZE=ON -DTARNVEL_BUILD_TESTS=ON
# Ten frames of each allocation are enough to place a report, and recording
# them is much of the sanitized tests' time.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:malloc_context_size=10"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-sanitize && ctest --output-on-failure --no-tests=error -j "$jobs")
