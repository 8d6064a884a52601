"""The todo lists are heard row by row: the check scripts/screen-reader-listener.py
runs on the todo list of every section (its search step walks the hits; lists
of row widgets are walked by tests/app/views/detail/tst_ListRowsHeard.cpp).

A list is entered as a screen reader's user does (its section chosen in the
sidebar with the keys, then Tab into the list), then walked with Down, Down,
Up (Down, Up in a list of two).
Each key has to be heard as exactly one focus, on a row, named with the
row's text: not the list itself, not nothing. Down then Up comes back to
the row heard before, so each row is known by the text it was heard with.
"""

import time

import pyatspi

from screen_reader_steps import Failed, pause, safe, until

DOWN, UP, TAB = 0xff54, 0xff52, 0xff09
ROW_ROLES = (pyatspi.ROLE_LIST_ITEM,)

SECTIONS = {
    "zh": {
        "sidebar": "栏目",
        "tasks": ["今日待办", "未来 7 天", "全部待办", "待安排", "已完成", "已取消", "回收站"],
    },
    "en": {
        "sidebar": "Sections",
        "tasks": ["Today", "Next 7 days", "All todos", "Unscheduled", "Completed", "Cancelled", "Trash"],
    },
}


class FocusLog:
    """Each focus a screen reader is told of: (role, name, source)."""

    def __init__(self):
        self.events = []

    def __call__(self, event):
        if event.detail1:
            source = event.source
            self.events.append((safe(source.getRole), safe(lambda: source.name, ""), source))

    def since(self, before):
        return self.events[before:]


def showing(obj):
    return safe(lambda: obj.getState().contains(pyatspi.STATE_SHOWING), False)


def wait_for(condition, seconds):
    """Yields until `condition()` is true or `seconds` have passed; its value."""
    end = time.monotonic() + seconds
    while True:
        value = safe(condition)
        if value or time.monotonic() > end:
            return value
        yield


def section_of(name):
    """A sidebar row is heard with its count: "今日待办，5", "Today, 5"."""
    return name.split("，")[0].split(", ")[0]


def key(code):
    pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_SYM)


def heard_as_row(log, before, what, key_name, previous):
    """The one row the key at `before` was heard as."""
    yield from until(lambda: log.since(before), "%s: %s after %r was heard as nothing" % (what, key_name, previous), 5)
    yield from pause(0.4)  # a second focus, or the list's own, would have come by now
    got = log.since(before)
    rows = [(r, n) for r, n, _ in got if r in ROW_ROLES and n]
    if len(got) != 1 or len(rows) != 1:
        raise Failed("%s: %s after %r was heard as %r, not as one row"
                     % (what, key_name, previous, [(safe(lambda: s.getRoleName(), r), n) for r, n, s in got]))
    return rows[0][1]


def walk(log, what, first, rows):
    """Down, Down, Up from the row heard as `first`, in a list of `rows` rows
    (fewer keys in a shorter one)."""
    keys = [(DOWN, "Down"), (DOWN, "Down"), (UP, "Up")] if rows >= 3 else [(DOWN, "Down"), (UP, "Up")]
    names = [first]
    for code, key_name in keys:
        before = len(log.events)
        key(code)
        names.append((yield from heard_as_row(log, before, what, key_name, names[-1])))
    if len(set(names[:-1])) != len(names) - 1 or names[-1] != names[-3]:
        raise Failed("%s: Down, Down, Up were heard as %r after %r: not the next rows and back"
                     % (what, names[1:], first))


def entered(log, before, what):
    yield from until(lambda: [n for r, n, _ in log.since(before) if r in ROW_ROLES and n],
                     lambda: "%s: entering the list was heard as %r, not a row"
                     % (what, [(r, n) for r, n, _ in log.since(before)]), 10)
    yield from pause(0.4)
    return [n for r, n, _ in log.since(before) if r in ROW_ROLES and n][-1]


def choose_section(log, app, words, title):
    """Moves the sidebar's current row to `title` with the keys, one at a
    time, each once the last was heard."""
    sidebar = yield from until(lambda: pyatspi.findDescendant(
        app, lambda x: safe(lambda: x.getRole() == pyatspi.ROLE_LIST and x.name == words["sidebar"], False)),
        "no sidebar list")
    names = [section_of(safe(lambda: c.name, "")) for c in sidebar]
    if title not in names:
        return False  # shown elsewhere, not as a section
    before = len(log.events)
    sidebar.queryComponent().grabFocus()
    # Already in the sidebar (the last section had no rows to walk), the
    # focus does not move and its current row is the last one heard.
    yield from wait_for(lambda: log.since(before), 2)
    if not log.events:
        raise Failed("the sidebar never took the focus")
    for _ in range(len(names) + 2):
        at = section_of(log.events[-1][1])
        if at == title:
            return True
        before = len(log.events)
        key(DOWN if at not in names or names.index(at) < names.index(title) else UP)
        yield from until(lambda: log.since(before), "a key in the sidebar moved nowhere", 5)
    raise Failed("the section %r was never reached in the sidebar" % title)


def tab_into(log, view, what):
    """Tab from the sidebar until the focus is in `view` (a list offers a
    screen reader no way to take the focus itself); its row heard last."""
    def inside(source):
        return safe(lambda: source == view or source.parent == view, False)

    for _ in range(15):
        before = len(log.events)
        key(TAB)
        yield from until(lambda: log.since(before), what + ": Tab moved the focus nowhere", 5)
        yield from pause(0.4)
        got = log.since(before)
        if any(inside(s) for _, _, s in got):
            rows = [n for r, n, s in got if r in ROW_ROLES and n and inside(s)]
            if not rows:
                raise Failed("%s: entering the list was heard as %r, not a row" % (what, [(r, n) for r, n, _ in got]))
            return rows[-1]
    raise Failed(what + ": Tab never reached the list")


def task_list_heard(log, app, words, title):
    what = "the list %r" % title
    yield from choose_section(log, app, words, title)
    # The one todo list is renamed for the section; an empty section shows
    # its empty state instead.
    view = yield from wait_for(lambda: pyatspi.findDescendant(app, lambda x: safe(
        lambda: x.getRole() == pyatspi.ROLE_LIST and x.name == title and showing(x), False)), 3)
    if not view or safe(lambda: view.childCount, 0) < 2:
        return False  # an empty section shows its empty state; one row has nowhere to go
    first = yield from tab_into(log, view, what)
    yield from walk(log, what, first, view.childCount)
    return True


def lists_heard_row_by_row(app, language):
    """Walks the todo list of every section with rows; fails on a key that
    is heard as no row, the list itself, or more than one focus."""
    words = SECTIONS[language]
    log = FocusLog()
    pyatspi.Registry.registerEventListener(log, "object:state-changed:focused")
    walked = []
    try:
        for title in words["tasks"]:
            if (yield from task_list_heard(log, app, words, title)):
                walked.append(title)
    finally:
        pyatspi.Registry.deregisterEventListener(log, "object:state-changed:focused")
    print("lists walked row by row: %s" % ", ".join(walked))
    # The demo fills these: a check that walked none of them proves nothing.
    for title in words["tasks"][:3]:
        if title not in walked:
            raise Failed("the list %r was not walked: it held fewer than two rows" % title)
