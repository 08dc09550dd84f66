#!/usr/bin/env bash
# Installs what is missing, builds the library and the program (not the tests
# or the benchmarks) and runs it. Arguments go to the program; without any it
# runs the example patch, which prints a greeting and a sum and quits.
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$ROOT/scripts/deps.sh" build
configure_and_build build --target runtime -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_BUILD_TESTS=OFF \
    -DQOR_BUILD_BENCHMARKS=OFF
if [ "$#" -eq 0 ]; then
    set -- "$ROOT/examples/hello.qorpat"
fi
exec "$ROOT/build/qor" "$@"
