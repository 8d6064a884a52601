"""Just enough of the desktop's notification service (org.freedesktop.Notifications)
on the session bus this process is given: it answers as a server does and
writes every notification asked for as one JSON line to the file named by
its argument, "ready" first once it owns the name.

Usage: notification-receiver.py LOG   (DBUS_SESSION_BUS_ADDRESS names the bus)
"""

import json
import sys
import time

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>
"""


def main():
    log = open(sys.argv[1], "a", encoding="utf-8", buffering=1)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    next_id = [1]

    def write(entry):
        log.write(json.dumps(dict(entry, at=time.time()), ensure_ascii=False) + "\n")

    def call(_connection, _sender, _path, _interface, method, parameters, invocation):
        if method == "Notify":
            app, replaces, _icon, summary, body, actions, _hints, _timeout = parameters.unpack()
            ident = replaces or next_id[0]
            next_id[0] += 1
            write({"app": app, "summary": summary, "body": body, "actions": actions})
            invocation.return_value(GLib.Variant("(u)", (ident,)))
        elif method == "CloseNotification":
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        else:
            invocation.return_value(GLib.Variant("(ssss)", ("check", "ambrel", "1", "1.2")))

    def acquired(connection, _name):
        write({"ready": True})

    def bus_ready(connection, _name):
        connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                     bus_ready, acquired, lambda *_: sys.exit(1))
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
