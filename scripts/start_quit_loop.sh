#!/usr/bin/env bash
# Starts and quits qor again and again (100 times unless a count is given),
# in one scratch home, so that each start finds what the quit before left
# there, and fails on the first run that exits with a failure, hangs (30 s)
# or reports a leak or another sanitizer error. Each round runs the example
# patch, which quits by itself, then a patch that keeps running until it is
# sent SIGTERM. Without a program it builds and uses the AddressSanitizer
# build's qor (build-asan), with leak detection on.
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
cat >"$scratch/running.qorpat" <<'PATCH'
{"patcher": {"boxes": [
    {"box": {"id": "lb", "qorclass": "newobj", "text": "loadbang", "patching_rect": [0, 0, 60, 22]}},
    {"box": {"id": "pr", "qorclass": "newobj", "text": "print running", "patching_rect": [0, 40, 80, 22]}}],
 "lines": [{"patchline": {"source": ["lb", 0], "destination": ["pr", 0]}}]}}
PATCH

# check <round> <what> <status>: fails on a bad status or a sanitizer report.
check() {
    if [ "$3" -eq 124 ]; then
        echo "run $1 ($2): no quit after 30 s" >&2
        exit 1
    fi
    if [ "$3" -ne 0 ] || grep -q -E "Sanitizer|runtime error" "$scratch/out"; then
        echo "run $1 ($2): exit status $3" >&2
        cat "$scratch/out" >&2
        exit 1
    fi
}

for ((i = 1; i <= count; i++)); do
    status=0
    HOME="$home" XDG_DATA_HOME="$home/data" timeout 30 "$program" "$ROOT/examples/hello.qorpat" \
        >"$scratch/out" 2>&1 || status=$?
    check "$i" example "$status"

    # In the foreground mode timeout passes our SIGTERM on to the program
    # once; otherwise it sends it to its process group as well, and a second
    # signal ends the program at once, as it is meant to.
    HOME="$home" XDG_DATA_HOME="$home/data" timeout --foreground 30 "$program" "$scratch/running.qorpat" \
        >"$scratch/out" 2>&1 &
    pid=$!
    for ((wait = 0; wait < 300; wait++)); do
        grep -q "running: bang" "$scratch/out" && break
        sleep 0.1
    done
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    check "$i" SIGTERM "$status"
done
echo "$count rounds of starts and quits of $program (by the patch and by SIGTERM): all clean"
