#!/bin/sh
# Runs a Windows program under wine for the tests:
#   wine-run.sh <wineserver> <wine> <program> [arguments...]
# with WINEPREFIX (and WINEDEBUG) set by the caller.
#
# The program's output goes to a file that is printed once it has ended:
# wine's own processes, which the first program starts, inherit its output
# streams and keep them open as long as the wine server lives, so a test
# reading them would last as long.  The server is kept for 30 seconds after
# its last client, so tests that follow one another find it running.
server=$1
wine=$2
shift 2
"$server" -p30 </dev/null >/dev/null 2>&1
out=$(mktemp) || exit 1
"$wine" "$@" >"$out" 2>&1 </dev/null
status=$?
cat "$out"
rm -f "$out"
exit $status
