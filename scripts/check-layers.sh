#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own. The layers, bottom up:
# protocol, automata, model, session, then view and tools (beside each other), then app and
# resources.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
  case "$1" in
    protocol) echo 0 ;;
    automata) echo 1 ;;
    model) echo 2 ;;
    session) echo 3 ;;
    view | tools) echo 4 ;;
    app | resources) echo 5 ;;
    *) echo -1 ;;
  esac
}

status=0
for dir in protocol automata model session view tools app resources; do
  own=$(rank "$dir")
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    top=${target%%/*}
    theirs=$(rank "$top")
    [ "$theirs" -lt 0 ] && continue
    # The runner is a front end: nothing else builds on its files.
    if [ "$top" = tools ] && [ "$dir" != tools ]; then
      echo "$file includes $target: only the runner's own files may include tools/" >&2
      status=1
    elif [ "$theirs" -gt "$own" ] || { [ "$theirs" -eq "$own" ] && [ "$own" -eq 4 ] && [ "$top" != "$dir" ]; }; then
      echo "$file includes $target, which is above its layer ($dir)" >&2
      status=1
    fi
  done < <(grep -rHE '^#include "[^"]+"' --include='*.h' --include='*.cpp' "$dir" || true)
done
exit $status
