#!/bin/sh
# Runs a test program with a new, empty home folder and none of the XDG folders set, and fails
# when anything is left in that home afterwards: tests never write the user's own files.
# usage: home_untouched.sh PROGRAM [ARGS...]
set -u
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
if ! env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME HOME="$home" \
     "$@"; then
  echo "FAIL: $1 failed" >&2
  exit 1
fi
left=$(find "$home" -mindepth 1)
if [ -n "$left" ]; then
  echo "FAIL: written into the home folder:" >&2
  echo "$left" >&2
  exit 1
fi
echo "the home folder was left empty"
