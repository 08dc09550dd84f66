#!/usr/bin/env bash
# Installs what is missing, builds Qor and its tests, and runs the whole suite:
# once in the normal build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer. Any failure or sanitizer report fails the run.
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$ROOT/scripts/deps.sh"

configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$ROOT/build" && ctest --output-on-failure --parallel "$JOBS" --timeout 600)

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON -DQOR_BUILD_BENCHMARKS=OFF
(cd "$ROOT/build-asan" && ctest --output-on-failure --parallel "$JOBS" --timeout 900)
