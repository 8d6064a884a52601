"""The step driver both screen-reader checks share (screen-reader-listener.py
and screen-reader-latency.py).

A check is a generator stepped from the registry's main loop: events arrive
only while the loop runs, and libatspi is not for other threads. A step
that waits yields until its condition holds, and fails with `Failed` when it
does not hold in time.
"""

import time

import pyatspi
from gi.repository import Atspi, GLib

from desktop_session import Failed, safe, waiting  # noqa: F401 (the checks take them from here too)

# libatspi gives up on a call after 0.8 s once a program has been up for
# 15 s. A program working through years of data under the sanitizers on a
# busy machine takes longer than that to answer, and the call fails (or a
# name asked of an event's source reads as empty, and the event as none).
# The checks judge what is heard and in what order, and time it from the
# events, not from how fast a call is answered: a call waits as a user's
# screen reader would, until a hung program fails the check's own waits.
CALL_TIMEOUT_MS = 30000
Atspi.set_timeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)


def line_as_orca_reads(field):
    """The line Orca 43 speaks for a text that takes the focus: the line at
    the caret (asked one character back when the caret is after the last),
    then read run by run of its text attributes, which Orca asks for the
    language of each run. A run that ends where it starts (Qt's answer for a
    line edit) leaves the last character out."""
    text = field.queryText()
    count = text.characterCount
    if not count:
        return ""
    caret = max(0, text.caretOffset)
    at = max(0, caret - 1) if caret == count else caret
    if count == 1:
        line, start = text.getText(at, at + 1), at
    else:
        line, start, _ = text.getTextAtOffset(at, pyatspi.TEXT_BOUNDARY_LINE_START)
    line = line.rstrip("\n").rstrip("\r")
    end = start + len(line)
    # Runs of one language are read as one; here every run is one language.
    first = last = None
    offset = start
    while offset < end:
        _, run_start, run_end = text.getAttributeRun(offset, False)
        first = max(run_start, offset) if first is None else first
        last = run_end
        offset = max(run_end, offset + 1)
    if first is None:
        return ""
    return text.getText(max(start, first), min(end, last))


def until(condition, what, seconds=20.0):
    """Yields until `condition()` is true and returns its value (see `waiting`).
    Past `seconds` it looks again once Ambrel has caught up (see settle):
    the time is for a program that never gets there, not for a busy one
    that is still on its way."""
    try:
        return (yield from waiting(condition, what, seconds))
    except Failed:
        pass
    for _ in range(2):
        yield from settle(0.5)
        value = safe(condition)
        if value:
            return value
    return (yield from waiting(condition, what, 0))


def pause(seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        yield


def caught_up():
    """Blocks until each Ambrel on the bus has answered a call. Its main
    thread answers only once it is done with what came before, and what it
    told before it answered reaches this process first (one sender's
    messages keep their order)."""
    for app in safe(lambda: [a for a in pyatspi.Registry.getDesktop(0) if a and a.name in ("ambrel", "Ambrel")], []):
        Atspi.Accessible.clear_cache(app)
        safe(lambda: app.name)


def settle(seconds):
    """Yields for `seconds` and then until Ambrel has caught up (see
    caught_up), so that an event it tells late, or a second one, is heard
    before the step looks: on a quiet machine a pause of `seconds`, on a
    busy one as long as the program takes to get there."""
    yield from pause(seconds)
    caught_up()
    # What came in during the call is handed to the listeners from the main
    # loop: let it run.
    yield from pause(0.05)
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
