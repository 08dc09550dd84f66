#!/usr/bin/env bash
# Installs what is missing, builds Qor with its tests, and runs the whole
# suite: once in the normal build and once under AddressSanitizer
# and UndefinedBehaviorSanitizer; then builds the concurrency tests (label
# "concurrency") under ThreadSanitizer and runs them. Any failure or sanitizer
# report fails the run. In the first two runs a test that fails is run once
# more before the run fails: on a small, loaded machine the programs that drive windows under a
# display now and then lose an event. A first failure still prints its whole
# output (with a backtrace when it aborted) above the summary, so it is seen.
# A race that ThreadSanitizer reports is never retried.
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$ROOT/scripts/deps.sh" test

# Each step's time, so that a slow run shows where it went.
step_start=$SECONDS
step_done() {
    echo "test.sh: $1 took $((SECONDS - step_start)) s (${SECONDS} s in all)"
    step_start=$SECONDS
}

# The benchmark programs are not built here: the suite runs none of them
# (docs/benchmarks.md says how to build them).
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_BUILD_TESTS=ON -DQOR_BUILD_BENCHMARKS=OFF
step_done "the build"
# Its programs mostly wait (for a display's window manager, for the delays
# they test), so twice as many as there are cores run at a time: on two
# cores 93 s instead of 167 s, with the same CPU time (docs/benchmarks.md).
# Under the sanitizers the window tests then miss their times.
(cd "$ROOT/build" && ctest --output-on-failure --repeat until-pass:2 --parallel "$((2 * JOBS))" --timeout 300)
step_done "the suite"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The test programs' own code is compiled alike in both builds: this one
# links the objects the first build made of it (tests/CMakeLists.txt).
configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON -DQOR_BUILD_BENCHMARKS=OFF \
    -DQOR_TEST_OBJECTS_FROM="$ROOT/build"
step_done "the sanitizer build"
(cd "$ROOT/build-asan" && ctest --output-on-failure --repeat until-pass:2 --parallel "$JOBS" --timeout 450)
step_done "the suite under the sanitizers"

# Only the programs of the concurrency tests are built here; the suppressions
# name libraries that are not built with ThreadSanitizer, never our own code.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/tsan.supp"
configure_and_build build-tsan --target concurrency_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_SANITIZE_THREAD=ON \
    -DQOR_BUILD_BENCHMARKS=OFF
step_done "the ThreadSanitizer build"
(cd "$ROOT/build-tsan" && ctest -L concurrency --output-on-failure --parallel "$JOBS" --timeout 450)
step_done "the concurrency tests under ThreadSanitizer"
