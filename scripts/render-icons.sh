#!/usr/bin/env bash
# Renders the program's PNG icons from resources/vantrel.svg with rsvg-convert, so the pictures
# are never drawn twice. With --check, renders into a temporary folder and fails when a committed
# PNG differs from its rendering.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v rsvg-convert >/dev/null || scripts/setup-debian.sh librsvg2-bin
sizes=(16 32 48 64 128 256)
out=resources
if [ "${1:-}" = "--check" ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
for s in "${sizes[@]}"; do
  rsvg-convert --width "$s" --height "$s" --keep-aspect-ratio --format png \
    --output "$out/vantrel-$s.png" resources/vantrel.svg
done
if [ "$out" != resources ]; then
  for s in "${sizes[@]}"; do
    cmp -s "$out/vantrel-$s.png" "resources/vantrel-$s.png" ||
      { echo "resources/vantrel-$s.png is not the rendering of resources/vantrel.svg:" \
             "run scripts/render-icons.sh" >&2; exit 1; }
  done
  echo "icons: ${sizes[*]} px match the rendering of resources/vantrel.svg"
fi
