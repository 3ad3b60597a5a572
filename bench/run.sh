#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints every performance table, each figure a ratio of
# two things measured side by side in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target vantrel-bench logview_bench pass_bench vantrel-run scenario_bench >/dev/null
echo "machine: $(nproc) cores"
echo
echo "## Core: steps, formatting, memory"
build-bench/bench/vantrel-bench
echo
echo "## vantrel-run"
build-bench/bench/scenario_bench build-bench/vantrel-run
echo
echo "## Log window"
QT_QPA_PLATFORM=offscreen build-bench/bench/logview/logview_bench 2>/dev/null
echo
echo "## Long passes in the window"
QT_QPA_PLATFORM=offscreen build-bench/bench/window/pass_bench 2>/dev/null
