#!/usr/bin/env bash
# Installs what is missing, builds Qor and runs it. Arguments go to the program.
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$ROOT/scripts/deps.sh"
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$ROOT/build/qor" "$@"
