#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints every performance table, each figure a ratio of
# two things measured side by side in the same run. Every table is printed even when a figure
# of an earlier one misses; the exit status is non-zero at the end when any did.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target vantrel-bench core_bench logview_bench pass_bench vantrel-run \
  scenario_bench store_bench store_window_bench session_window_bench move_window_bench history_bench output_bench breakpoints_bench \
  compare_bench compare_window_bench verify_bench \
  >/dev/null
# The protocol's store files go in the build tree (unnamed files: nothing stays behind).
export VANTREL_STORE_DIR=${VANTREL_STORE_DIR:-$PWD/build-bench/store}
mkdir -p "$VANTREL_STORE_DIR"
missed=()
# Runs one table's program; a miss is noted, and the next table still runs.
table() {
  local title=$1
  shift
  echo "## $title"
  if ! "$@"; then
    missed+=("$title")
  fi
  echo
}
echo "machine: $(nproc) cores"
echo
table "Core: steps, formatting, memory" build-bench/bench/vantrel-bench
table "vantrel-run" build-bench/bench/scenario_bench build-bench/vantrel-run
table "Time travel" build-bench/bench/history_bench
table "Verification: whole searches of the worlds" build-bench/bench/verify_bench
table "Breakpoints" build-bench/bench/breakpoints_bench
table "Comparing two runs" build-bench/bench/compare_bench
table "The Compare window on two 5,000,000-line protocols" env QT_QPA_PLATFORM=offscreen build-bench/bench/window/compare_window_bench 2>/dev/null
table "Log window" env QT_QPA_PLATFORM=offscreen build-bench/bench/logview/logview_bench 2>/dev/null
table "Long passes in the window" env QT_QPA_PLATFORM=offscreen build-bench/bench/window/pass_bench 2>/dev/null
table "Opening a session of 10,000,000 commands in the window" env QT_QPA_PLATFORM=offscreen build-bench/bench/window/session_window_bench 2>/dev/null
table "The protocol's store: file against memory, vantrel-run's memory, saving (about 15 GB of disk)" build-bench/bench/store_bench build-bench/vantrel-run
table "Moves in the window in a session of 20,000,000 logged busy steps (about 8 GB of disk)" \
  env QT_QPA_PLATFORM=offscreen build-bench/bench/window/move_window_bench 20000000 2>/dev/null
table "A Pass of 20,000,000 logged steps with the Log open (about 8.5 GB of disk)" env QT_QPA_PLATFORM=offscreen build-bench/bench/window/store_window_bench 2>/dev/null
table "Time travel at 100,000,000 logged busy steps (about 42 GB of disk)" \
  build-bench/bench/history_bench --long
table "vantrel-run writing 20,000,000 logged busy steps into a file, five times (about 8.5 GB of disk at a time)" \
  build-bench/bench/output_bench build-bench/vantrel-run 20000000
table "vantrel-run writing 100,000,000 logged busy steps into a file, five times (about 42 GB of disk at a time)" \
  build-bench/bench/output_bench build-bench/vantrel-run 100000000

if [ ${#missed[@]} -gt 0 ]; then
  printf 'missed a target in: %s\n' "${missed[@]}"
  exit 1
fi
echo "every table met its targets"
