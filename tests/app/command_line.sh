#!/bin/sh
# The window program's command line, with no display at all: --help, --help-all and --version
# answer on standard output with status 0, also beside Qt's own options; an unknown option is an
# error, and so are two session files.
# usage: command_line.sh VANTREL VERSION
set -u
vantrel=$1
version=$2
out=$(mktemp)
err=$(mktemp)
folders=$(mktemp -d)
trap 'rm -rf "$out" "$err" "$folders"' EXIT
# Whatever the toolkit keeps goes to a temporary folder, not the user's.
export XDG_CONFIG_HOME="$folders/config" XDG_CACHE_HOME="$folders/cache" XDG_DATA_HOME="$folders/data"
failures=0

# check STATUS STDOUT-PATTERN STDERR-PATTERN ARGS...: runs with no display, on the platform
# $platform (xcb, which would need one).
platform=xcb
check() {
  want_status=$1 want_out=$2 want_err=$3
  shift 3
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=$platform "$vantrel" "$@" >"$out" 2>"$err"
  status=$?
  if [ $status -ne "$want_status" ] || { [ -n "$want_out" ] && ! grep -q -e "$want_out" "$out"; } ||
     { [ -n "$want_err" ] && ! grep -q -e "$want_err" "$err"; }; then
    echo "FAIL: vantrel $* gave status $status (expected $want_status)"
    echo "--- standard output:"; cat "$out"
    echo "--- standard error:"; cat "$err"
    failures=$((failures + 1))
  else
    echo "ok: vantrel $*"
  fi
}

check 0 '^Usage: .*vantrel \[options\] \[session\]$' '' --help
check 0 '^  session  *A session to open' '' --help
check 0 '^  -v, --version  *Displays version information' '' -h
check 0 '--platform <platformName' '' --help-all
check 0 "^Vantrel $version\$" '' --version
check 0 "^Vantrel $version\$" '' -v
check 0 "^Vantrel $version\$" '' -platform xcb -style Windows -reverse --version
check 0 '^Usage: ' '' -stylesheet none.qss --help
# Other arguments are read once the application has its platform.
platform=offscreen
check 1 '' "Unknown option 'no-such-option'" --no-such-option
[ "$(wc -l <"$out")" -eq 0 ] || { echo "FAIL: an error wrote to standard output"; failures=$((failures + 1)); }
check 2 '' '^vantrel: one session file at most, not 2$' first.scenario second.scenario
[ "$(wc -l <"$out")" -eq 0 ] || { echo "FAIL: an error wrote to standard output"; failures=$((failures + 1)); }
[ $failures -eq 0 ]
