#!/usr/bin/env bash
# Installs what is missing, builds Vantrel and starts the simulator; arguments go to it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
exec build/app/vantrel "$@"
