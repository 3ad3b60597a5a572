#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own. The layers, bottom up:
# platform, protocol, automata, model, session, then view and tools (beside each other), then
# app and resources. platform/ includes only its own headers and the system's.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
  case "$1" in
    platform) echo 0 ;;
    protocol) echo 1 ;;
    automata) echo 2 ;;
    model) echo 3 ;;
    session) echo 4 ;;
    view | tools) echo 5 ;;
    app | resources) echo 6 ;;
    *) echo -1 ;;
  esac
}

status=0
for dir in platform protocol automata model session view tools app resources; do
  own=$(rank "$dir")
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    top=${target%%/*}
    if [ "$dir" = platform ]; then
      if [ "$top" != platform ] || [ "$target" = "$top" ]; then
        echo "$file includes $target; platform/ includes only its own headers" >&2
        status=1
      fi
      continue
    fi
    theirs=$(rank "$top")
    [ "$theirs" -lt 0 ] && continue
    # The runner is a front end: nothing else builds on its files.
    if [ "$top" = tools ] && [ "$dir" != tools ]; then
      echo "$file includes $target: only the runner's own files may include tools/" >&2
      status=1
    elif [ "$theirs" -gt "$own" ] || { [ "$theirs" -eq "$own" ] && [ "$own" -eq 5 ] && [ "$top" != "$dir" ]; }; then
      echo "$file includes $target, which is above its layer ($dir)" >&2
      status=1
    fi
  done < <(grep -rHE '^#include "[^"]+"' --include='*.h' --include='*.cpp' "$dir" || true)
done
exit $status
