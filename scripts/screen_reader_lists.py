"""Every list a user walks with the arrow keys is heard row by row: the check
scripts/screen-reader-listener.py runs on each of them.

A list is entered as a screen reader's user does (its section chosen in the
sidebar with the keys, then the focus put in the list), then walked with
Down, Down, Up. Each key has to be heard as exactly one focus, on a row (a
list item, or a row that is a button or link), named with the row's text:
not the list itself, not nothing. Down then Up comes back to the row heard
before, so each row is known by the text it was heard with.
"""

import pyatspi

from screen_reader_steps import Failed, pause, safe, until

DOWN, UP, RETURN = 0xff54, 0xff52, 0xff0d
ROW_ROLES = (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_LINK)

SECTIONS = {
    "zh": {
        "sidebar": "栏目",
        "tasks": ["今日待办", "未来 7 天", "全部待办", "待安排", "已完成", "已取消", "回收站"],
        "rows": ["待整理", "项目", "想实现的事", "记录", "今日总结"],
        "search": "搜索",
        "results": "搜索结果",
        "compact": "打开小组件",
    },
    "en": {
        "sidebar": "Sections",
        "tasks": ["Today", "Next 7 days", "All todos", "Unscheduled", "Completed", "Cancelled", "Trash"],
        "rows": ["Inbox", "Projects", "Goals", "Records", "Daily review"],
        "search": "Search",
        "results": "Search results",
        "compact": "Open widget",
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
        raise Failed("no section %r in the sidebar (%r)" % (title, names))
    before = len(log.events)
    sidebar.queryComponent().grabFocus()
    yield from until(lambda: log.since(before), "the sidebar never took the focus")
    for _ in range(len(names) + 2):
        at = section_of(log.events[-1][1])
        if at == title:
            return
        before = len(log.events)
        key(DOWN if at not in names or names.index(at) < names.index(title) else UP)
        yield from until(lambda: log.since(before), "a key in the sidebar moved nowhere", 5)
    raise Failed("the section %r was never reached in the sidebar" % title)


def task_list_heard(log, app, words, title):
    what = "the list %r" % title
    yield from choose_section(log, app, words, title)
    view = yield from until(lambda: pyatspi.findDescendant(app, lambda x: safe(
        lambda: x.getRole() == pyatspi.ROLE_LIST and x.name == title and showing(x), False)) or "empty", what
        + " never showed", 10)
    if view == "empty" or safe(lambda: view.childCount, 0) < 2:
        return False  # an empty section shows its empty state; one row has nowhere to go
    before = len(log.events)
    view.queryComponent().grabFocus()
    first = yield from entered(log, before, what)
    yield from walk(log, what, first, view.childCount)
    return True


def row_candidates(root):
    """The rows of a list of row widgets under `root`: focusable buttons,
    links or items holding texts of their own, the largest set of siblings."""
    found = pyatspi.findAllDescendants(root, lambda x: safe(
        lambda: x.getRole() in ROW_ROLES and x.childCount > 0 and showing(x)
        and x.getState().contains(pyatspi.STATE_FOCUSABLE), False))
    groups = {}
    for row in found:
        groups.setdefault(safe(lambda: hash(row.parent), 0), []).append(row)
    rows = max(groups.values(), key=len) if groups else []
    return sorted(rows, key=lambda r: safe(lambda: r.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y, 0))


def row_list_heard(log, app, words, title):
    what = "the list %r" % title
    yield from choose_section(log, app, words, title)
    window = safe(lambda: next(w for w in app if showing(w) and w.getRole() == pyatspi.ROLE_FRAME))
    # The section's heading names it; its rows are in the same frame.
    heading = yield from until(lambda: next(iter(pyatspi.findAllDescendants(window, lambda x: safe(
        lambda: x.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_HEADING, pyatspi.ROLE_STATIC)
        and x.name == title and showing(x), False))), None), what + ": no heading shown", 10)
    frame = heading.parent
    rows = []
    while frame is not None and safe(frame.getRole) != pyatspi.ROLE_FRAME:
        rows = row_candidates(frame)
        if rows:
            break
        frame = safe(lambda: frame.parent)
    if len(rows) < 2:
        return False
    before = len(log.events)
    rows[0].queryComponent().grabFocus()
    first = yield from entered(log, before, what)
    yield from walk(log, what, first, len(rows))
    return True


def search_results_heard(log, app, words, text):
    what = "the search results for %r" % text
    field = yield from until(lambda: pyatspi.findDescendant(app, lambda x: safe(
        lambda: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and x.name == words["search"] and showing(x),
        False)), "no search field")
    field.queryComponent().grabFocus()
    field.queryEditableText().setTextContents(text)
    results = yield from until(lambda: pyatspi.findDescendant(app, lambda x: safe(
        lambda: x.getRole() == pyatspi.ROLE_LIST and x.name == words["results"] and showing(x), False)),
        what + ": no list")
    hits = sum(1 for r in results if safe(r.getRole) != pyatspi.ROLE_HEADING)
    if hits >= 2:
        before = len(log.events)
        results.queryComponent().grabFocus()
        first = yield from entered(log, before, what)
        yield from walk(log, what, first, hits)
    field.queryEditableText().setTextContents("")
    return hits >= 2


def compact_rows_heard(log, app, words):
    what = "the compact window's rows"
    button = yield from until(lambda: pyatspi.findDescendant(app, lambda x: safe(
        lambda: x.getRole() == pyatspi.ROLE_PUSH_BUTTON and x.name == words["compact"] and showing(x), False)),
        "no button opens the compact window")
    before = len(log.events)
    button.queryAction().doAction(0)
    yield from until(lambda: log.since(before), "the compact window took no focus", 10)
    window = yield from until(lambda: next(w for w in app if showing(w) and w.getRole() != pyatspi.ROLE_FRAME
                                           and row_candidates(w)), what + ": no window with rows")
    rows = row_candidates(window)
    heard = False
    if len(rows) >= 2:
        before = len(log.events)
        rows[0].queryComponent().grabFocus()
        first = yield from entered(log, before, what)
        yield from walk(log, what, first, len(rows))
        heard = True
    key(0xff1b)  # Escape closes it, and the main window comes back
    yield from pause(1.0)
    return heard


def lists_heard_row_by_row(app, language):
    """Walks every list with Down, Down, Up; fails on a key that is heard as
    no row, the list itself, or more than one focus."""
    words = SECTIONS[language]
    log = FocusLog()
    pyatspi.Registry.registerEventListener(log, "object:state-changed:focused")
    walked = []
    try:
        for title in words["tasks"]:
            if (yield from task_list_heard(log, app, words, title)):
                walked.append(title)
        for title in words["rows"]:
            if (yield from row_list_heard(log, app, words, title)):
                walked.append(title)
        if (yield from search_results_heard(log, app, words, "a")):
            walked.append(words["results"])
        if (yield from compact_rows_heard(log, app, words)):
            walked.append(words["compact"])
    finally:
        pyatspi.Registry.deregisterEventListener(log, "object:state-changed:focused")
    print("lists walked row by row: %s" % ", ".join(walked))
    # The demo fills these: a check that walked none of them proves nothing.
    for title in words["tasks"][:3]:
        if title not in walked:
            raise Failed("the list %r was not walked: it held fewer than two rows" % title)
