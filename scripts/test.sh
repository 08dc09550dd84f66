#!/usr/bin/env bash
# Installs what is missing, builds Qor with its tests, and runs the whole
# suite: once in the normal build and once under AddressSanitizer
# and UndefinedBehaviorSanitizer; then builds the concurrency tests (label
# "concurrency") under ThreadSanitizer and runs them. Each of the first two
# runs goes on while the next build compiles. Any failure or sanitizer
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

# A suite mostly waits (for a display's window manager, for the delays its
# tests take), so each one runs while the next build compiles beside it, at
# the lowest priority: the suite's programs get the cores whenever they want
# them and the build takes what they leave (docs/benchmarks.md). A suite's
# output is kept in its build folder and printed whole once it is over.
suite_pid=
suite_dir=
suite_start() {
    local dir="$1"; shift
    suite_dir="$dir"
    (
        started=$SECONDS
        status=0
        (cd "$ROOT/$dir" && ctest "$@") >"$ROOT/$dir/test-suite.log" 2>&1 || status=$?
        echo "test.sh: the suite in $dir took $((SECONDS - started)) s" >>"$ROOT/$dir/test-suite.log"
        exit "$status"
    ) &
    suite_pid=$!
}
suite_wait() {
    local status=0
    wait "$suite_pid" || status=$?
    suite_pid=
    cat "$ROOT/$1/test-suite.log"
    return "$status"
}
# A build that fails still lets the suite beside it finish and show its output.
trap 'if [ -n "$suite_pid" ]; then wait "$suite_pid" || true; cat "$ROOT/$suite_dir/test-suite.log"; fi' EXIT
build_beside() {
    (renice -n 19 -p "$BASHPID" >/dev/null && configure_and_build "$@")
}

# The benchmark programs are not built here: the suite runs none of them
# (docs/benchmarks.md says how to build them).
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_BUILD_TESTS=ON -DQOR_BUILD_BENCHMARKS=OFF
step_done "the build"
# Its programs mostly wait, so twice as many as there are cores run at a
# time: on two cores 93 s instead of 167 s, with the same CPU time
# (docs/benchmarks.md). Under the sanitizers the window tests then miss
# their times.
suite_start build --output-on-failure --repeat until-pass:2 --parallel "$((2 * JOBS))" --timeout 300

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The test programs' own code is compiled alike in both builds: this one
# links the objects the first build made of it (tests/CMakeLists.txt).
build_beside build-asan -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON -DQOR_BUILD_BENCHMARKS=OFF \
    -DQOR_TEST_OBJECTS_FROM="$ROOT/build"
step_done "the sanitizer build, beside the suite"
suite_wait build
step_done "the rest of the suite"
suite_start build-asan --output-on-failure --repeat until-pass:2 --parallel "$JOBS" --timeout 450

# Only the programs of the concurrency tests are built here; the suppressions
# name libraries that are not built with ThreadSanitizer, never our own code.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/tsan.supp"
build_beside build-tsan --target concurrency_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_SANITIZE_THREAD=ON \
    -DQOR_BUILD_BENCHMARKS=OFF
step_done "the ThreadSanitizer build, beside the suite under the sanitizers"
suite_wait build-asan
step_done "the rest of the suite under the sanitizers"
(cd "$ROOT/build-tsan" && ctest -L concurrency --output-on-failure --parallel "$JOBS" --timeout 450)
step_done "the concurrency tests under ThreadSanitizer"
