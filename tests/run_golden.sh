#!/usr/bin/env bash
# Runs every NNN.scenario in a folder through vantrel-run and compares standard output,
# standard error and the exit status with NNN.protocol, NNN.stderr and 0.
set -u
runner=$1
dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pass=0
fail=0
for scenario in "$dir"/*.scenario; do
  base=${scenario%.scenario}
  name=$(basename "$base")
  "$runner" "$scenario" >"$tmp/out" 2>"$tmp/err"
  rc=$?
  ok=1
  if [ "$rc" -ne 0 ]; then echo "$name: exit status $rc"; ok=0; fi
  if ! cmp -s "$tmp/out" "$base.protocol"; then
    echo "$name: protocol differs: $(cmp "$tmp/out" "$base.protocol" 2>&1 | head -1)"; ok=0
  fi
  if ! cmp -s "$tmp/err" "$base.stderr"; then
    echo "$name: standard error differs:"; diff "$tmp/err" "$base.stderr" | head -5; ok=0
  fi
  if [ $ok = 1 ]; then pass=$((pass + 1)); else fail=$((fail + 1)); fi
done
echo "golden: $pass passed, $fail failed"
[ "$fail" -eq 0 ] && [ "$pass" -gt 0 ]
