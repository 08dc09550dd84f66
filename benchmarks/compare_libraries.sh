#!/usr/bin/env bash
# Runs one benchmark program against the library of two build folders in
# turns, round after round, and prints each benchmark's median CPU time with
# each library and their ratio (wall time for benchmarks timed in real time).
# This machine's speed drifts: alternating the two in one run compares them
# better than two separate runs.
#
#   benchmarks/compare_libraries.sh <build A> <build B> <program> [rounds] [benchmark options...]
#
# The program is one of build/benchmarks/ (it links libqor.so dynamically);
# each build folder holds a libqor.so built from the tree to compare.
set -euo pipefail
if [ $# -lt 3 ]; then
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
a="$(cd "$1" && pwd)"; b="$(cd "$2" && pwd)"; program="$3"; rounds="${4:-5}"
shift $(( $# < 4 ? $# : 4 ))
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for ((r = 0; r < rounds; ++r)); do
    for side in A B; do
        lib="$a"; [ "$side" = B ] && lib="$b"
        # Console rows: name, wall time, unit, CPU time, unit, iterations, counters.
        LD_LIBRARY_PATH="$lib" "$program" --benchmark_color=false "$@" 2>/dev/null \
            | awk -v side="$side" '$1 ~ /^BM_/ && NF >= 5 { print side, $1, ($1 ~ /real_time$/ ? $2 : $4), $5 }' >>"$out/rows"
    done
done
echo "$(basename "$program"): median times over $rounds rounds"
echo "A = $a"
echo "B = $b"
awk '
    { key = $2; unit[key] = $4; n = ++count[$1, key]; t[$1, key, n] = $3; if (!(key in seen)) { seen[key] = 1; order[++keys] = key } }
    function median(side, key,    n, i, j, v, tmp) {
        n = count[side, key]
        for (i = 1; i <= n; ++i) v[i] = t[side, key, i]
        for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { tmp = v[j]; v[j] = v[j - 1]; v[j - 1] = tmp }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    END {
        printf "%-48s %14s %14s %8s\n", "benchmark", "A", "B", "B/A"
        for (i = 1; i <= keys; ++i) {
            k = order[i]; ma = median("A", k); mb = median("B", k)
            printf "%-48s %11.4g %-2s %11.4g %-2s %8.3f\n", k, ma, unit[k], mb, unit[k], (ma > 0 ? mb / ma : 0)
        }
    }' "$out/rows"
