#!/bin/sh
# Starts the real program on a virtual X server without a window manager, finds its window
# "Vantrel", opens the Log window with Alt+L and checks that it took the keyboard: an Escape
# sent to whatever has the focus closes the Log and leaves the program running. Then closes the
# main window with Escape and checks that the program ends with status 0.
# usage: smoke_test.sh VANTREL X11-SEND-KEY
set -u
if [ $# -ne 2 ]; then
  echo "usage: smoke_test.sh VANTREL X11-SEND-KEY" >&2
  exit 2
fi
if [ -z "${VANTREL_SMOKE_INNER:-}" ]; then
  VANTREL_SMOKE_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

vantrel=$1
sendkey=$2
unset QT_QPA_PLATFORM
# The program writes its window places at exit: into a temporary folder, not the user's.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME="$config"
"$vantrel" &
pid=$!

win=
for i in $(seq 1 100); do
  # The top-level window, not the unmapped client-leader window that carries the same name.
  for w in $(xwininfo -root -tree 2>/dev/null | awk '/"Vantrel"/ { print $1 }'); do
    if xwininfo -id "$w" 2>/dev/null | grep -q IsViewable; then
      win=$w
      break
    fi
  done
  [ -n "$win" ] && break
  if ! kill -0 $pid 2>/dev/null; then
    echo "vantrel ended before its window showed"
    exit 1
  fi
  sleep 0.1
done
if [ -z "$win" ]; then
  echo "no window titled Vantrel"
  kill $pid
  exit 1
fi
echo "found window $win titled Vantrel"
sleep 0.5

# A viewable top-level window titled $1, if any.
viewable() {
  for w in $(xwininfo -root -tree 2>/dev/null | awk -v t="\"$1\":" '$2 == t { print $1 }'); do
    if xwininfo -id "$w" 2>/dev/null | grep -q IsViewable; then
      echo "$w"
      return
    fi
  done
}

"$sendkey" "$win" Alt+l || { kill $pid; exit 1; }
log=
for i in $(seq 1 50); do
  log=$(viewable Log)
  [ -n "$log" ] && break
  sleep 0.1
done
if [ -z "$log" ]; then
  echo "Alt+L did not show the Log window"
  kill $pid
  exit 1
fi
echo "Alt+L showed the Log window $log"
sleep 0.5
"$sendkey" focus Escape || { kill $pid; exit 1; }
for i in $(seq 1 50); do
  [ -z "$(viewable Log)" ] && break
  sleep 0.1
done
sleep 0.5
if [ -z "$(viewable Vantrel)" ] || ! kill -0 $pid 2>/dev/null; then
  echo "the Escape meant for the Log window ended the program: the Log did not take the focus"
  kill $pid 2>/dev/null
  exit 1
fi
if [ -n "$(viewable Log)" ]; then
  echo "Escape did not close the Log window"
  kill $pid
  exit 1
fi
echo "Escape closed the Log window; the program runs on"

if ! "$sendkey" "$win" Escape; then
  kill $pid
  exit 1
fi
for i in $(seq 1 50); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if kill -0 $pid 2>/dev/null; then
  echo "vantrel still runs after Escape"
  kill $pid
  exit 1
fi
wait $pid
status=$?
echo "vantrel ended with status $status"
[ $status -eq 0 ] || exit $status
if ! grep -q '^geometry=' "$config/Vantrel/Vantrel.conf" 2>/dev/null; then
  echo "vantrel did not write its window places to $config/Vantrel/Vantrel.conf"
  exit 1
fi
echo "vantrel wrote its window places to its settings"
