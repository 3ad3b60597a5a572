#!/usr/bin/env bash
# Checks README.md against the code it describes: the eleven timeouts with their defaults and
# range, every benchmark program the Performance section runs is built by bench/run.sh, and every
# top-level folder (and app/'s) is in the layout table.
set -euo pipefail
cd "$(dirname "$0")/.."
fail=0
bad() { echo "README.md: $*" >&2; fail=1; }

header=automata/Timeouts.h
min=$(sed -n 's/.*kMin = \([0-9]*\);.*/\1/p' "$header")
max=$(sed -n 's/.*kMax = \([0-9]*\);.*/\1/p' "$header")
grep -q "The eleven timeouts, in steps, each from $min to $max" README.md ||
  bad "does not give the timeouts' range $min to $max"
count=0
while read -r name value; do
  count=$((count + 1))
  grep -qE "^\| \`$name\` \| .* \| $value \|$" README.md || bad "no row for $name with default $value"
done < <(sed -n 's/^  std::int32_t \(T[A-Za-z]*\) = \([0-9]*\);$/\1 \2/p' "$header")
[ "$count" -eq 11 ] || bad "expected eleven timeouts in $header, found $count"

for program in $(grep -o 'build-bench/bench/[a-z_/-]*' README.md | sort -u); do
  grep -qw "$(basename "$program")" bench/run.sh || bad "bench/run.sh does not build $program"
done

# The files of the checkout, or of the unpacked source outside git.
files=$(git ls-files 2>/dev/null) ||
  files=$(find . -path './build*' -prune -o -path './fuzz-findings' -prune -o -type f -print |
          sed 's|^\./||')
for folder in $(echo "$files" | grep / | cut -d/ -f1 | sort -u) \
              $(echo "$files" | grep -o '^app/[a-z]*/' | sort -u | sed 's|/$||'); do
  case $folder in .ci) continue ;; esac
  grep -q "^| .*\`$folder/" README.md || bad "the layout table lacks $folder/"
done
[ $fail -eq 0 ] && echo "README: timeouts, benchmarks and layout agree with the code"
