#!/usr/bin/python3
"""What Orca itself says, key by key: Ambrel's demo and Orca (the distribution's,
43 on Debian 12) on a private X screen with openbox, a session bus of their own
and the real AT-SPI bus and registry. Each key is typed through XTest, as from a
keyboard; once Orca and Ambrel have been quiet for a moment, what Orca spoke
since the key is printed (from the "SPEECH OUTPUT" lines of its debug log; no
speech server is used, so nothing is heard aloud).

Usage: orca-speech.py [--build DIR] [--quiet SECONDS] [--log FILE] <zh|en> KEY...

A KEY is an X key name (Down, Tab, Return, Escape, space, F10, Home), with
modifiers joined by "+" (Shift+F10, Control+Return, Shift+Tab), "*N" after it
to press it N times (Down*3, each heard on its own), or "type:TEXT" to type
TEXT. Orca is not part of the project's dependencies: install it first
(`apt-get install --no-install-recommends orca`).
"""

import ctypes
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import Failed, Screen, until  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODIFIERS = {"shift": "Shift_L", "control": "Control_L", "ctrl": "Control_L", "alt": "Alt_L", "super": "Super_L"}
# Orca with its debug log at the level that holds what it speaks and the
# events it acts on, line by line as it writes, and no speech server.
ORCA = """import runpy, sys
sys.modules["speechd"] = None
from orca import debug
debug.debugLevel = debug.LEVEL_INFO
debug.debugFile = open(sys.argv[1], "w", buffering=1)
sys.argv = ["orca"]
runpy.run_path("/usr/bin/orca", run_name="__main__")
"""
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\w+)? ?(?:\{.*\})?$")


class Speech:
    """Orca's debug log, read from where it was last read."""

    def __init__(self, path):
        self.path, self.offset = path, 0

    def size(self):
        return os.path.getsize(self.path) if os.path.exists(self.path) else 0

    def said(self):
        with open(self.path, "rb") as log:
            log.seek(self.offset)
            data = log.read()
        data = data[:data.rfind(b"\n") + 1]  # whole lines only: Orca may be writing the next
        self.offset += len(data)
        lines = data.decode("utf-8", errors="replace").splitlines()
        return [m.group(1) for line in lines if (m := SPOKEN.search(line))]

    def quiet(self, seconds, longest=60.0):
        """Waits until the log has not grown for `seconds` (Orca logs each
        event it takes, so Ambrel is quiet too)."""
        end = time.monotonic() + longest
        size, since = self.size(), time.monotonic()
        while time.monotonic() < end:
            time.sleep(0.1)
            now = self.size()
            if now != size:
                size, since = now, time.monotonic()
            elif time.monotonic() - since >= seconds:
                return


def press(keyboard, token):
    x11 = keyboard.x11
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong

    def keysym(name):
        sym = x11.XStringToKeysym(MODIFIERS.get(name.lower(), name).encode())
        if not sym:
            raise Failed("no key named %r" % name)
        return sym

    if token.startswith("type:"):
        keyboard.type(token[5:])
        return
    *mods, last = token.split("+")
    held = [keysym(m) for m in mods]
    for m in held:
        keyboard.key(m, True)
    keyboard.press(keysym(last))
    for m in reversed(held):
        keyboard.key(m, False)


def main(argv):
    build, quiet, keep = "build-test", 1.5, None
    while argv and argv[0].startswith("--"):
        option, value, argv = argv[0], argv[1], argv[2:]
        if option == "--build":
            build = value
        elif option == "--quiet":
            quiet = float(value)
        elif option == "--log":
            keep = os.path.abspath(value)
        else:
            raise SystemExit(__doc__)
    if not argv or argv[0] not in ("zh", "en"):
        raise SystemExit(__doc__)
    language, keys = argv[0], argv[1:]
    program = os.path.join(ROOT, build, "src", "app", "ambrel")
    if not os.access(program, os.X_OK):
        raise SystemExit("orca-speech: no program at %s; build first" % program)
    if not os.path.exists("/usr/bin/orca"):
        raise SystemExit("orca-speech: no Orca; apt-get install --no-install-recommends orca")

    work = tempfile.mkdtemp(prefix="orca-speech-")
    log = keep or os.path.join(work, "orca.log")
    processes = []
    screen = Screen()
    try:
        env = dict(os.environ, DISPLAY=screen.display)
        processes.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        until(lambda: b"true" in subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"], capture_output=True).stdout,
            "the accessibility bus did not start")

        # Orca in a home of its own (its default settings), in the language
        # of the interface, as a user of that language runs it.
        orca_home = os.path.join(work, "orca")
        os.makedirs(orca_home)
        orca_env = dict(env, HOME=orca_home, XDG_CONFIG_HOME=orca_home + "/config", XDG_DATA_HOME=orca_home + "/data",
                        LC_ALL="C.UTF-8", LANGUAGE="zh_CN" if language == "zh" else "en")
        processes.append(subprocess.Popen(["/usr/bin/python3", "-c", ORCA, log], env=orca_env,
                                          stdout=open(os.path.join(work, "orca.out"), "w"), stderr=subprocess.STDOUT))
        until(lambda: "ORCA: Starting registry" in open(log, errors="replace").read(), "Orca did not start", 60)
        speech = Speech(log)
        speech.quiet(quiet)
        print("[orca started] %s" % " | ".join(speech.said()))

        home = os.path.join(work, "home")
        for sub in ("config", "data", "cache", "state", "runtime"):
            os.makedirs(os.path.join(home, sub), mode=0o700)
        app_env = dict(env, HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
                       XDG_CACHE_HOME=home + "/cache", XDG_STATE_HOME=home + "/state",
                       XDG_RUNTIME_DIR=home + "/runtime", AMBREL_LANGUAGE="zh-Hans" if language == "zh" else "en",
                       TZ="UTC", LC_ALL="C.UTF-8", QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       QT_ACCESSIBILITY="1", ASAN_OPTIONS="detect_leaks=0")
        processes.append(subprocess.Popen([program, "--synthetic-home"], env=app_env,
                                          stdout=open(log + ".ambrel" if keep else os.path.join(work, "ambrel.log"), "w"),
                                          stderr=subprocess.STDOUT))
        said = []
        until(lambda: said.extend(speech.said()) or said, "Orca heard nothing of Ambrel", 120)
        speech.quiet(quiet)
        print("[ambrel started] %s" % " | ".join(said + speech.said()))

        for token in keys:
            name, _, times = token.rpartition("*") if re.search(r"\*\d+$", token) else (token, "", "1")
            for _ in range(int(times)):
                press(screen.keyboard, name)
                speech.quiet(quiet)
                print("%s: %s" % (name, " | ".join(speech.said()) or "(nothing)"), flush=True)
        return 0
    except Failed as failure:
        print("orca-speech: %s" % failure, file=sys.stderr)
        if os.path.exists(os.path.join(work, "orca.out")):
            print(open(os.path.join(work, "orca.out")).read()[-2000:], file=sys.stderr)
        return 1
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        screen.end()
        if keep is None:
            subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    if os.environ.get("AMBREL_ORCA_SESSION") != "1":
        # A session bus of its own, which ends with it.
        os.environ["AMBREL_ORCA_SESSION"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", "/usr/bin/python3", os.path.abspath(__file__)]
                  + sys.argv[1:])
    sys.exit(main(sys.argv[1:]))
