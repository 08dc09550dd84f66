#!/usr/bin/env bash
# Times qor's start-up from the moment the process is started to the end of
# the kernel's start-up (the last kernel step in the program's own log), in
# fresh processes with fresh scratch homes (20 runs unless a count is given),
# and prints each run, the median and the worst, in milliseconds. Without a
# program it builds and uses the release build's qor (build).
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
for ((i = 1; i <= runs; i++)); do
    home="$scratch/home$i"
    mkdir -p "$home"
    start="$EPOCHREALTIME"  # taken before the process is made
    HOME="$home" XDG_DATA_HOME="$home/data" "$program" >/dev/null 2>&1
    log="$home/data/Hollowmere/Qor 9/Logs/qor.log"
    # [YYYY-mm-dd HH:MM:SS.micro info] [thread] <- jpatcher_kernel_syms_init(): ...
    stamp="$(grep -m1 -F -- '<- jpatcher_kernel_syms_init()' "$log" | cut -c2-27)"
    if [ -z "$stamp" ]; then
        echo "run $i: the kernel's last step is not in the log" >&2
        exit 1
    fi
    end="$(date -u -d "$stamp" +%s.%6N)"
    ms="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", (b - a) * 1000 }')"
    times+=("$ms")
    echo "run $i: $ms ms"
    rm -rf "$home"
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
    median = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "median %.2f ms, worst %.2f ms over %d runs\n", median, t[NR], NR }'
