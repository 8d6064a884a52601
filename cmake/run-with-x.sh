#!/usr/bin/env bash
# Runs a test on a private Xvfb screen: `run-with-x.sh <command> [args]`.
# The server picks its own free display number and says it once it listens,
# so tests started side by side never take the same number (xvfb-run -a
# looks for a free one first and can hand two tests the same). It never
# resets: a reset, when the last client leaves, refuses a client arriving
# at that moment, and tests start and end programs one after another.
set -u
dir=$(mktemp -d)
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
number=""
read -r -t 120 number <"$dir/display" || true
if [ -z "$number" ]; then
  echo "run-with-x: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
"$@"
