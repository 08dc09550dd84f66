#!/usr/bin/env bash
# Starts and quits qor again and again (100 times unless a count is given),
# in one scratch home, so that each start finds what the quit before left
# there, and fails on the first run that exits
# with a failure, hangs (30 s) or reports a leak or another sanitizer error.
# Without a program it builds and uses the AddressSanitizer build's qor
# (build-asan), with leak detection on.
#
#     scripts/start_quit_loop.sh [count] [program]
set -euo pipefail
source "$(dirname "$0")/env.sh"
count="${1:-100}"
program="${2:-}"
if [ -z "$program" ]; then
    JOBS="${JOBS:-2}" configure_and_build build-asan --target qor -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON \
        -DQOR_BUILD_BENCHMARKS=OFF
    program="$ROOT/build-asan/qor"
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
home="$scratch/home"
mkdir -p "$home"
for ((i = 1; i <= count; i++)); do
    status=0
    HOME="$home" XDG_DATA_HOME="$home/data" timeout 30 "$program" >"$scratch/out" 2>&1 || status=$?
    if [ "$status" -eq 124 ]; then
        echo "run $i: no quit after 30 s" >&2
        exit 1
    fi
    if [ "$status" -ne 0 ] || grep -q -E "Sanitizer|runtime error" "$scratch/out"; then
        echo "run $i: exit status $status" >&2
        cat "$scratch/out" >&2
        exit 1
    fi
done
echo "$count starts and quits of $program: all clean"
