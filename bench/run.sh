#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints every performance table, each figure a ratio of
# two things measured side by side in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target vantrel-bench core_bench logview_bench pass_bench vantrel-run \
  scenario_bench store_bench store_window_bench history_bench verify_bench >/dev/null
# The protocol's store files go in the build tree (unnamed files: nothing stays behind).
export VANTREL_STORE_DIR=${VANTREL_STORE_DIR:-$PWD/build-bench/store}
mkdir -p "$VANTREL_STORE_DIR"
echo "machine: $(nproc) cores"
echo
echo "## Core: steps, formatting, memory"
build-bench/bench/vantrel-bench
echo
echo "## vantrel-run"
build-bench/bench/scenario_bench build-bench/vantrel-run
echo
echo "## Time travel"
build-bench/bench/history_bench
echo
echo "## Verification: whole searches of the worlds"
build-bench/bench/verify_bench
echo
echo "## Log window"
QT_QPA_PLATFORM=offscreen build-bench/bench/logview/logview_bench 2>/dev/null
echo
echo "## Long passes in the window"
QT_QPA_PLATFORM=offscreen build-bench/bench/window/pass_bench 2>/dev/null
echo
echo "## The protocol's store: file against memory, vantrel-run's memory, saving (about 15 GB of disk)"
build-bench/bench/store_bench build-bench/vantrel-run
echo
echo "## A Pass of 20,000,000 logged steps with the Log open (about 8.5 GB of disk)"
QT_QPA_PLATFORM=offscreen build-bench/bench/window/store_window_bench 2>/dev/null
