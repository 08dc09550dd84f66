#!/usr/bin/env bash
# Times qor's start-up from the moment the process is started to the end of
# the kernel's start-up (the last kernel step in the program's own log), in
# fresh processes with fresh scratch homes (20 runs unless a count is given),
# and prints each run, the median and the worst, in milliseconds; beside it,
# the part that the kernel's logged steps take (from the first step's start
# to the last step's end). Without a program it builds and uses the release
# build's qor (build).
#
#     scripts/startup_time.sh [runs] [program]
set -euo pipefail
source "$(dirname "$0")/env.sh"
runs="${1:-20}"
program="${2:-}"
if [ -z "$program" ]; then
    JOBS="${JOBS:-2}" configure_and_build build --target qor -DCMAKE_BUILD_TYPE=RelWithDebInfo
    program="$ROOT/build/qor"
fi
export TZ=UTC  # the log's times are local
unset QOR_LOGGING

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
times=()
steps=()
# The time of a log line: [YYYY-mm-dd HH:MM:SS.micro level] [thread] text
stamp_of() { date -u -d "$(grep -m1 -F -- "$1" "$2" | cut -c2-27)" +%s.%6N; }
for ((i = 1; i <= runs; i++)); do
    home="$scratch/home$i"
    mkdir -p "$home"
    start="$EPOCHREALTIME"  # taken before the process is made
    # A file that is not there: the program starts, reports it and quits.
    HOME="$home" XDG_DATA_HOME="$home/data" "$program" "$scratch/none.qorpat" >/dev/null 2>&1 || true
    log="$home/data/Hollowmere/Qor 9/Logs/qor.log"
    if ! grep -q -F -- '<- jpatcher_kernel_syms_init()' "$log"; then
        echo "run $i: the kernel's last step is not in the log" >&2
        exit 1
    fi
    first="$(stamp_of '-> path_getappfileref()' "$log")"
    end="$(stamp_of '<- jpatcher_kernel_syms_init()' "$log")"
    ms="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", (b - a) * 1000 }')"
    in_steps="$(awk -v a="$first" -v b="$end" 'BEGIN { printf "%.2f", (b - a) * 1000 }')"
    times+=("$ms")
    steps+=("$in_steps")
    echo "run $i: $ms ms (the steps: $in_steps ms)"
    rm -rf "$home"
done
summary() {
    sort -n | awk -v what="$1" '{ t[NR] = $1 } END {
        median = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
        printf "%s: median %.2f ms, worst %.2f ms over %d runs\n", what, median, t[NR], NR }'
}
printf '%s\n' "${times[@]}" | summary "process start to the end of the kernel's start-up"
printf '%s\n' "${steps[@]}" | summary "the kernel's logged steps"
