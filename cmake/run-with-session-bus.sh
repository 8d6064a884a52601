#!/bin/sh
# Runs a test on a private session bus: `run-with-session-bus.sh [--keyring] <test> [args]`.
# With --keyring, an unlocked gnome-keyring (Secret Service only) is started on
# that bus first, keeping its files under the test's own XDG folders. The bus
# starts no service on demand (session-bus.conf).
set -u
if [ "${AMBREL_INSIDE_BUS:-}" != 1 ]; then
  export AMBREL_INSIDE_BUS=1
  exec dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- "$0" "$@"
fi
keyring_pid=""
if [ "${1:-}" = "--keyring" ]; then
  shift
  # A non-empty password makes the daemon create and unlock the "login"
  # collection, the default one; without it every store would ask for a prompt.
  printf 'ambrel-test' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring_pid=$!
  i=0
  while [ $i -lt 100 ]; do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && break
    sleep 0.1
    i=$((i + 1))
  done
fi
"$@"
rc=$?
[ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null
exit $rc
