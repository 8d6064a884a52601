"""The step driver both screen-reader checks share (screen-reader-listener.py
and screen-reader-latency.py).

A check is a generator stepped from the registry's main loop: events arrive
only while the loop runs, and libatspi is not for other threads. A step
that waits yields until its condition holds, and fails with `Failed` when it
does not hold in time.
"""

import time

import pyatspi
from gi.repository import GLib

from desktop_session import Failed, safe, waiting  # noqa: F401 (the checks take them from here too)


def until(condition, what, seconds=20.0):
    """Yields until `condition()` is true and returns its value (see `waiting`)."""
    return (yield from waiting(condition, what, seconds))


def pause(seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        yield


def run(steps, every_ms):
    """Runs the generator `steps` one step every `every_ms` milliseconds of
    the registry's main loop, until it ends. Returns None when it ran to its
    end, or what went wrong."""
    result = {}

    def step():
        try:
            next(steps)
            return True
        except StopIteration:
            result["ok"] = True
        except Failed as failure:
            result["error"] = str(failure)
        except Exception as error:
            result["error"] = repr(error)
        pyatspi.Registry.stop()
        return False

    GLib.timeout_add(every_ms, step)
    pyatspi.Registry.start()
    return None if result.get("ok") else result.get("error", "the main loop ended early")
