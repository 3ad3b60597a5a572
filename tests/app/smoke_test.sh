#!/bin/sh
# Starts the real program on a virtual X server, finds its window "Vantrel", closes it with
# Escape and checks that the program ends with status 0.
# usage: smoke_test.sh VANTREL X11-SEND-KEY
set -u
vantrel=$1
sendkey=$2
export VANTREL_SMOKE_VANTREL="$vantrel" VANTREL_SMOKE_SENDKEY="$sendkey"
exec xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
  unset QT_QPA_PLATFORM
  "$VANTREL_SMOKE_VANTREL" & pid=$!
  win=
  for i in $(seq 1 100); do
    win=$(xwininfo -root -tree 2>/dev/null | awk "/\"Vantrel\"/ { print \$1; exit }")
    [ -n "$win" ] && break
    kill -0 $pid 2>/dev/null || { echo "vantrel ended before its window showed"; exit 1; }
    sleep 0.1
  done
  if [ -z "$win" ]; then echo "no window titled Vantrel"; kill $pid; exit 1; fi
  echo "found window $win titled Vantrel"
  sleep 0.5
  "$VANTREL_SMOKE_SENDKEY" "$win" Escape || { kill $pid; exit 1; }
  for i in $(seq 1 50); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 $pid 2>/dev/null; then echo "vantrel still runs after Escape"; kill $pid; exit 1; fi
  wait $pid
  status=$?
  echo "vantrel ended with status $status"
  exit $status
'
