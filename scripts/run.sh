#!/usr/bin/env bash
# Installs what is missing, builds Vantrel and starts the simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
if [ -x build/app/vantrel ]; then
  exec build/app/vantrel "$@"
fi
echo "Built the core and vantrel-run (build/vantrel-run); the window program is not built yet."
