#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60) from the seed
# corpus in tests/fuzz/corpus (copied, so the repository is not changed). A finding fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTREL_FUZZ=ON -DVANTREL_SANITIZE=ON -DVANTREL_GUI=OFF -DVANTREL_BENCH=OFF >/dev/null
cmake --build build-fuzz --target scenario_fuzz names_fuzz translate_fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in scenario names translate; do
  mkdir -p "$work/$target" "$work/$target-findings"
  cp tests/fuzz/corpus/"$target"/* "$work/$target/"
  dict=()
  [ -f "tests/fuzz/$target.dict" ] && dict=(-dict="tests/fuzz/$target.dict")
  echo "== fuzzing $target for $seconds s"
  build-fuzz/tests/fuzz/${target}_fuzz "${dict[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/$target-findings/" "$work/$target" 2>&1 | grep -E '^(Done|stat::number_of_executed_units|==|SUMMARY)' || true
  if [ -n "$(ls -A "$work/$target-findings")" ]; then
    echo "fuzz findings for $target:"; ls -l "$work/$target-findings"
    mkdir -p fuzz-findings && cp "$work/$target-findings"/* fuzz-findings/
    exit 1
  fi
done
