"""What the checks of the real program share: their failure, a guard for
accessibility objects that go away while they are looked at, keys typed
through XTest as from a keyboard, and an X screen of its own with openbox on
it, as on a desktop.
"""

import ctypes
import os
import subprocess
import time


class Failed(Exception):
    pass


def safe(call, default=None):
    try:
        return call()
    except Exception:  # objects go away while we look
        return default


def waiting(condition, what, seconds):
    """Yields until `condition()` is true and returns its value; fails with
    `what` (a text, or a call that makes one when needed) after `seconds`."""
    end = time.monotonic() + seconds
    while True:
        value = safe(condition)
        if value:
            return value
        if time.monotonic() > end:
            raise Failed(what() if callable(what) else what)
        yield


def until(condition, what, seconds=30.0):
    """Blocks until `condition()` is true and returns its value (see `waiting`)."""
    steps = waiting(condition, what, seconds)
    while True:
        try:
            next(steps)
        except StopIteration as done:
            return done.value
        time.sleep(0.05)


class Keyboard:
    """Keys typed through XTest on `display` (DISPLAY when None), as from a
    keyboard. The accessibility registry's own synthesized keys would make a
    process with a synchronous keystroke listener wait on the registry while
    the registry waits on it."""

    def __init__(self, display=None):
        x11 = ctypes.CDLL("libX11.so.6")
        xtst = ctypes.CDLL("libXtst.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x11, self.xtst = x11, xtst
        self.display = x11.XOpenDisplay(display.encode() if display else None)
        if not self.display:
            raise Failed("no X display to type on")

    def key(self, keysym, down):
        code = self.x11.XKeysymToKeycode(self.display, keysym)
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)
        self.x11.XFlush(self.display)

    def press(self, keysym):
        self.key(keysym, True)
        self.key(keysym, False)

    def type(self, text):
        for c in text:
            self.press(ord(c))

    def chord(self, modifier, keysym):
        self.key(modifier, True)
        self.press(keysym)
        self.key(modifier, False)

    def close(self):
        # Before the server ends: Xlib ends a process whose display goes.
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None


class Screen:
    """An X server of its own (Xvfb) with openbox on it, and a keyboard."""

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24",
                                        "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                                       stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise Failed("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        env = dict(os.environ, DISPLAY=self.display)
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        until(lambda: b"window id" in subprocess.run(["xprop", "-display", self.display, "-root",
                                                      "_NET_SUPPORTING_WM_CHECK"], capture_output=True).stdout,
              "openbox did not start")
        self.keyboard = Keyboard(self.display)

    def end(self):
        self.keyboard.close()
        for process in (self.manager, self.server):
            if process.poll() is None:
                process.terminate()
                process.wait(30)
