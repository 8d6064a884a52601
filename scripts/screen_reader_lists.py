"""Every list is heard row by row: the check scripts/screen-reader-listener.py
runs on the lists a user walks with the arrow keys (the todo list of every
section, projects, records, the inbox, search results and the compact
window's rows), and on the menus a row or a button opens from the keyboard.
Goals and reviews have no sidebar row, so no user reaches their lists in the
running program; tests/app/views/detail/tst_ListRowsHeard.cpp walks those
(and the others again, at 50,000 todos).

A list is entered as a screen reader's user does (its section chosen in the
sidebar with the keys, then Tab into the list; the compact window opened
with its button), then walked with Down, Down, Up (Down, Up in a list of
two). Each key has to be heard as exactly one focus, on a row, named with
the row's text: not the list itself, not nothing. Down then Up comes back to
the row heard before, so each row is known by the text it was heard with.

A menu opened from the keyboard (Shift+F10 on a todo row or a record row,
Space on a "More actions" button) has to be heard at once as its first item,
inside the menu, with no focus or window activation after it that Orca would
speak over it; Escape gives the focus back to where it was.

A todo marked done from its menu hands the focus to the row that took its
place, heard once, without the list; the records are one tab stop; Tab from
the search field, as Down, reaches the results and leaves the query in it.
"""

import time

import pyatspi
from gi.repository import Atspi

from screen_reader_steps import Failed, safe, settle, until

DOWN, UP, TAB, SPACE, ESCAPE, F10, RETURN = 0xff54, 0xff52, 0xff09, 0x20, 0xff1b, 0xffc7, 0xff0d
SHIFT_MASK = 1

WORDS = {
    "zh": {
        "sidebar": "栏目",
        "tasks": ["今日待办", "未来 7 天", "全部待办", "待安排", "已完成", "已取消", "回收站"],
        "projects": "项目", "new_project": "新建项目",
        "records": "记录",
        "inbox": "待整理",
        "search": "搜索", "results": "搜索结果", "query": "a",
        "mark_done": "标记为完成", "show_details": "显示详情",
        "open_compact": "打开小组件", "compact": "今日待办小组件", "open_full": "打开完整版",
    },
    "en": {
        "sidebar": "Sections",
        "tasks": ["Today", "Next 7 days", "All todos", "Unscheduled", "Completed", "Cancelled", "Trash"],
        "projects": "Projects", "new_project": "New project",
        "records": "Records",
        "inbox": "Inbox",
        "search": "Search", "results": "Search results", "query": "a",
        "mark_done": "Mark complete", "show_details": "Show details",
        "open_compact": "Open widget", "compact": "Today widget", "open_full": "Open full window",
    },
}


class FocusLog:
    """Each focus a screen reader is told of: (role, name, source); and each
    window activation, with the number of focus events before it."""

    def __init__(self):
        self.events = []
        self.windows = []

    def __call__(self, event):
        if event.type.startswith("window:activate"):
            self.windows.append((len(self.events), safe(lambda: event.source.name, "")))
        elif event.type.startswith("object:state-changed:focused") and event.detail1:
            source = event.source
            self.events.append((safe(source.getRole), safe(lambda: source.name, ""), source))

    def since(self, before):
        return self.events[before:]

    def told(self, before):
        return [(safe(lambda: s.getRoleName(), r), n) for r, n, s in self.events[before:]]


def showing(obj):
    return safe(lambda: obj.getState().contains(pyatspi.STATE_SHOWING), False)


def inside(obj, ancestor):
    for _ in range(30):
        if obj is None:
            return False
        if safe(lambda: obj == ancestor, False):
            return True
        obj = safe(lambda: obj.parent)
    return False


def wait_for(condition, seconds):
    """Yields until `condition()` is true or `seconds` have passed; its value."""
    end = time.monotonic() + seconds
    while True:
        value = safe(condition)
        if value or time.monotonic() > end:
            return value
        yield


def sidebar_counts(app, words):
    """Each section's count as its sidebar row is heard: "今日待办，5", "Today, 5"."""
    sidebar = yield from until(lambda: pyatspi.findDescendant(
        app, lambda x: safe(lambda: x.getRole() == pyatspi.ROLE_LIST and x.name == words["sidebar"], False)),
        "no sidebar list")
    counts = {}
    for row in sidebar:
        name = fresh_name(row) or ""
        number = name[len(section_of(name)):].lstrip("，, ").replace(",", "")
        counts[section_of(name)] = int(number) if number.isdigit() else 0
    return counts


def section_of(name):
    """A sidebar row is heard with its count: "今日待办，5", "Today, 5"."""
    return name.split("，")[0].split(", ")[0]


def key(code):
    pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_SYM)


def shift_key(code):
    Atspi.generate_keyboard_event(SHIFT_MASK, None, Atspi.KeySynthType.LOCKMODIFIERS)
    try:
        key(code)
    finally:
        Atspi.generate_keyboard_event(SHIFT_MASK, None, Atspi.KeySynthType.UNLOCKMODIFIERS)


def fresh_name(obj):
    """The name (and states) the program gives now, not kept from an earlier event."""
    Atspi.Accessible.clear_cache(obj)
    return obj.name


def shown(app, predicate):
    return lambda: pyatspi.findDescendant(app, lambda x: safe(lambda: predicate(x) and showing(x), False))


def heard_as_row(log, before, what, key_name, previous, role):
    """The one row the key at `before` was heard as."""
    yield from until(lambda: log.since(before), "%s: %s after %r was heard as nothing" % (what, key_name, previous), 5)
    yield from settle(0.4)  # a second focus, or the list's own, would have come by now
    got = log.since(before)
    rows = [(r, n) for r, n, _ in got if r == role and n]
    if len(got) != 1 or len(rows) != 1:
        raise Failed("%s: %s after %r was heard as %r, not as one row" % (what, key_name, previous, log.told(before)))
    return rows[0][1]


def walk(log, what, first, rows, role, at=0):
    """Down, Down, Up from the row heard as `first`, the row at `at` in a
    list of `rows` rows; where fewer than two rows are below it, Up, Up,
    Down or Down, Up, Up (fewer keys in a list of two). Each key heard as one
    row of `role`, the same row at the same place and another elsewhere."""
    down, up = (DOWN, "Down", 1), (UP, "Up", -1)
    if rows < 3:
        keys = [down, up] if at == 0 else [up, down]
    elif at + 2 < rows:
        keys = [down, down, up]
    elif at >= 2:
        keys = [up, up, down]
    else:
        keys = [down, up, up]
    heard = {at: first}
    previous, place = first, at
    for code, key_name, step in keys:
        before = len(log.events)
        key(code)
        row = yield from heard_as_row(log, before, what, key_name, previous, role)
        place += step
        if heard.get(place, row) != row or (place not in heard and row in heard.values()):
            raise Failed("%s: %s were heard as %r after %r: not the next rows and back"
                         % (what, ", ".join(k for _, k, _ in keys), list(heard.values()) + [row], first))
        heard[place] = previous = row
    return previous


def choose_section(log, app, words, title):
    """Moves the sidebar's current row to `title` with the keys, one at a
    time, each once the last was heard."""
    sidebar = yield from until(lambda: pyatspi.findDescendant(
        app, lambda x: safe(lambda: x.getRole() == pyatspi.ROLE_LIST and x.name == words["sidebar"], False)),
        "no sidebar list")
    names = [section_of(safe(lambda: c.name, "")) for c in sidebar]
    if title not in names:
        raise Failed("the sidebar has no section %r (it has %r)" % (title, names))
    before = len(log.events)
    sidebar.queryComponent().grabFocus()
    # Already in the sidebar (the last section had no rows to walk), the
    # focus does not move and its current row is the last one heard.
    yield from wait_for(lambda: log.since(before), 2)
    if not log.events:
        raise Failed("the sidebar never took the focus")
    for _ in range(len(names) + 2):
        at = section_of(log.events[-1][1])
        if at not in names:
            # A row the sidebar replaced as it was heard (its counts
            # changed) reads as nothing: ask the sidebar where it is now.
            at = section_of(next((c.name for c in sidebar if fresh_name(c) is not None and safe(
                lambda: c.getState().contains(pyatspi.STATE_FOCUSED), False)), "") or "")
        if at == title:
            return
        before = len(log.events)
        key(DOWN if at not in names or names.index(at) < names.index(title) else UP)
        yield from until(lambda: log.since(before), "a key in the sidebar moved nowhere", 5)
    raise Failed("the section %r was never reached in the sidebar" % title)


def go_to_section(app, language, title):
    """Chooses the section `title` in the sidebar with the keys."""
    log = FocusLog()
    listened = ("object:state-changed:focused", "object:property-change:accessible-name")
    pyatspi.Registry.registerEventListener(log, *listened)
    try:
        yield from choose_section(log, app, WORDS[language], title)
    finally:
        pyatspi.Registry.deregisterEventListener(log, *listened)


def tab_into(log, within, role, what, skip=()):
    """Tab until the focus is on a row of `role` in `within` (a list offers
    a screen reader no way to take the focus itself); the row heard last.
    Controls of `role` named in `skip` are the page's own, not rows."""
    for _ in range(15):
        before = len(log.events)
        key(TAB)
        yield from until(lambda: log.since(before), what + ": Tab moved the focus nowhere", 5)
        yield from settle(0.4)
        def rows():
            return [n for r, n, s in log.since(before) if r == role and n and n not in skip and inside(s, within)]
        if rows():
            return rows()[-1]
        if role == pyatspi.ROLE_LIST_ITEM and any(r == pyatspi.ROLE_LIST and inside(s, within)
                                                  for r, _, s in log.since(before)):
            # The row's focus follows the list's; on a busy machine, later.
            try:
                return (yield from until(rows, what, 5))[-1]
            except Failed:
                raise Failed("%s: entering the list was heard as %r, not a row" % (what, log.told(before)))
    raise Failed(what + ": Tab never reached a row of the list")


def tab_to(log, wanted, what, tabs=6):
    """Tab until the focus is heard on a control `wanted(role, name)`; its name."""
    for _ in range(tabs):
        before = len(log.events)
        key(TAB)
        yield from until(lambda: log.since(before), what + ": Tab moved the focus nowhere", 5)
        yield from settle(0.3)
        if wanted(*log.events[-1][:2]):
            return log.events[-1][1]
    raise Failed(what + " was not reached with Tab")


def rows_in(within, role, skip=()):
    return len([x for x in pyatspi.findAllDescendants(within, lambda x: safe(
        lambda: x.getRole() == role and x.name not in skip and showing(x), False))])


def menu_heard(log, open_it, what):
    """Opens a menu with the keys: heard at once as the menu's first item,
    inside the menu, and nothing after it; Escape closes it."""
    before, windows = len(log.events), len(log.windows)
    open_it()
    item = yield from until(lambda: next(s for r, _, s in log.since(before) if r == pyatspi.ROLE_MENU_ITEM),
                            lambda: "%s: the menu was not heard (heard %r)" % (what, log.told(before)), 5)
    yield from settle(0.6)  # a late focus or window activation would have come by now
    menu = safe(lambda: item.parent)
    if safe(menu.getRole) not in (pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_MENU) or not showing(menu):
        raise Failed("%s: the item heard is not in a shown menu (in %r)" % (what, safe(menu.getRoleName)))
    first = next((c for c in menu if safe(lambda: c.getRole() == pyatspi.ROLE_MENU_ITEM and c.getState().contains(
        pyatspi.STATE_ENABLED), False)), None)
    if log.told(before) != [("menu item", safe(lambda: first.name))]:
        raise Failed("%s: the menu was heard as %r, not as its first item %r"
                     % (what, log.told(before), safe(lambda: first.name)))
    # Orca takes a window activated after the item's focus for the place it
    # is in, and speaks that window over the menu.
    late = [name for at, name in log.windows[windows:] if at > before]
    if late:
        raise Failed("%s: the window %r was activated after the menu's first item was heard" % (what, late))
    key(ESCAPE)
    yield from until(lambda: not showing(menu), what + ": Escape did not close the menu", 5)
    yield from settle(0.6)  # the focus given back is heard by now


def task_list_heard(log, app, words, title, with_menu):
    what = "the list %r" % title
    yield from choose_section(log, app, words, title)
    # The one todo list is renamed for the section.
    view = yield from until(lambda: pyatspi.findDescendant(app, lambda x: safe(
        lambda: x.getRole() == pyatspi.ROLE_LIST and fresh_name(x) == title and showing(x), False)),
        lambda: "%s: no list of that name is shown (lists: %r)" % (what, [
            (fresh_name(x), showing(x)) for x in pyatspi.findAllDescendants(
                app, lambda x: safe(lambda: x.getRole() == pyatspi.ROLE_LIST, False))]), 5)
    first = yield from tab_into(log, view, pyatspi.ROLE_LIST_ITEM, what)
    # The list keeps its current row from the last section shown. Its rows
    # are asked afresh: the one list serves every section, and a todo done
    # in another left this process's cache of them behind.
    Atspi.Accessible.clear_cache(view)
    rows = [fresh_name(r) for r in view if safe(r.getRole) == pyatspi.ROLE_LIST_ITEM]
    row = yield from walk(log, what, first, len(rows), pyatspi.ROLE_LIST_ITEM,
                          rows.index(first) if first in rows else 0)
    if with_menu:
        before = len(log.events)
        yield from menu_heard(log, lambda: shift_key(F10), "Shift+F10 on the row %r" % row)
        if log.events[-1][0] != pyatspi.ROLE_LIST_ITEM or log.events[-1][1] != row:
            raise Failed("after the row's menu closed the focus was heard as %r, not the row %r"
                         % (log.told(before)[-1:], row))


def tick_in_list_heard(log, app, words, title):
    """Back in the list `title` (its rows walked already), its row marked
    done from the keyboard."""
    what = "the list %r" % title
    yield from choose_section(log, app, words, title)
    view = yield from until(lambda: pyatspi.findDescendant(app, lambda x: safe(
        lambda: x.getRole() == pyatspi.ROLE_LIST and fresh_name(x) == title and showing(x), False)),
        what + ": no list of that name is shown", 5)
    row = yield from tab_into(log, view, pyatspi.ROLE_LIST_ITEM, what)
    yield from tick_heard_on_next_row(log, view, words, row)


def tick_heard_on_next_row(log, view, words, row):
    """The row marked done from its menu leaves the list: the focus goes to
    the row that took its place (the one above only at the end), heard once,
    and the list is not heard again."""
    Atspi.Accessible.clear_cache(view)
    names = [fresh_name(r) for r in view if safe(r.getRole) == pyatspi.ROLE_LIST_ITEM]
    at = names.index(row) if row in names else -1
    if at < 0 or len(names) < 2:
        return
    wanted = names[at + 1] if at + 1 < len(names) else names[at - 1]
    before = len(log.events)
    shift_key(F10)
    item = yield from until(lambda: next(s for r, _, s in log.since(before) if r == pyatspi.ROLE_MENU_ITEM),
                            "Shift+F10 opened no menu on %r" % row, 5)
    menu = item.parent
    items = [c for c in menu if safe(lambda: c.getRole() == pyatspi.ROLE_MENU_ITEM and c.getState().contains(
        pyatspi.STATE_ENABLED), False)]
    names_in_menu = [safe(lambda: c.name) for c in items]
    if words["mark_done"] not in names_in_menu:
        key(ESCAPE)
        return
    # Chosen with the keys, as a user does: an item's action alone leaves the menu open.
    for _ in range(names_in_menu.index(words["mark_done"])):
        key(DOWN)
    yield from settle(0.3)
    before, windows = len(log.events), len(log.windows)
    key(RETURN)
    yield from wait_for(lambda: any(r == pyatspi.ROLE_LIST_ITEM for r, _, _ in log.since(before)), 5)
    yield from settle(0.8)  # a second focus, or the list's own, would have come by now
    Atspi.Accessible.clear_cache(view)
    left = [fresh_name(r) for r in view if safe(r.getRole) == pyatspi.ROLE_LIST_ITEM]
    if row in left or len(left) >= len(names):
        return  # a list that keeps done todos keeps the row, and the focus on it
    rows = [n for r, n, _ in log.since(before) if r == pyatspi.ROLE_LIST_ITEM]
    lists = [n for r, n, _ in log.since(before) if r == pyatspi.ROLE_LIST]
    if lists or rows != [wanted] or log.windows[windows:]:
        raise Failed("the row %r marked done: heard %r (windows activated %r), not the row %r that took its place"
                     % (row, log.told(before), log.windows[windows:], wanted))


def page_heard(log, app, words, title, role, skip=()):
    """A section whose rows are widgets, entered with Tab from the sidebar."""
    what = "the list %r" % title
    yield from choose_section(log, app, words, title)
    frame = yield from until(shown(app, lambda x: x.getRole() in (pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL)
                                   and fresh_name(x) == title),
                             what + ": the section's page is not shown", 5)
    first = yield from tab_into(log, frame, role, what, skip)
    yield from walk(log, what, first, rows_in(frame, role, skip), role)
    return frame


def one_stop_with_menu(log, frame, what):
    """A row (a record's, a project's) opens its menu with Shift+F10, and Tab
    leaves the list: the rows are one stop, as a list is, and the row's
    actions wait in its menu, not as stops of their own."""
    row = log.events[-1][1]
    yield from menu_heard(log, lambda: shift_key(F10), "Shift+F10 on the %s %r" % (what, row))
    if log.events[-1][1] != row:
        raise Failed("after the %s's menu closed the focus was heard as %r, not the row %r"
                     % (what, log.told(len(log.events) - 1), row))
    before = len(log.events)
    key(TAB)
    yield from until(lambda: log.since(before), "Tab from the %s %r moved nowhere" % (what, row), 5)
    yield from settle(0.4)
    stops = [n for r, n, s in log.since(before) if inside(s, frame)]
    if stops:
        raise Failed("Tab from the %s %r went on to %r in the same list: a list is one tab stop" % (what, row, stops[0]))


def search_hits_heard(log, app, words):
    what = "the search results"
    field = yield from until(shown(app, lambda x: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                                   and x.name == words["search"]), "no search field")
    field.queryEditableText().setTextContents("")
    before = len(log.events)
    field.queryComponent().grabFocus()
    yield from wait_for(lambda: log.since(before), 2)
    pyatspi.Registry.generateKeyboardEvent(0, words["query"], pyatspi.KEY_STRING)
    results = yield from until(shown(app, lambda x: x.getRole() == pyatspi.ROLE_LIST and x.name == words["results"]),
                               "no search results")
    hits = yield from until(lambda: len([r for r in results if r.getRole() == pyatspi.ROLE_LIST_ITEM]) or None,
                            "no hits for %r" % words["query"])
    # Tab from the field, as Down, enters the list: heard as its row; the
    # field keeps the query.
    for code, key_name in ((TAB, "Tab"), (DOWN, "Down")):
        before = len(log.events)
        field.queryComponent().grabFocus()
        yield from wait_for(lambda: log.since(before), 2)
        before = len(log.events)
        key(code)
        yield from until(lambda: any(r == pyatspi.ROLE_LIST_ITEM for r, _, _ in log.since(before)),
                         lambda: "%s: %s from the field was heard as %r, not a row"
                         % (what, key_name, log.told(before)), 5)
        yield from settle(0.4)
        if log.events[-1][0] != pyatspi.ROLE_LIST_ITEM or not log.events[-1][1]:
            raise Failed("%s: %s from the field was heard as %r, ending on no row" % (what, key_name, log.told(before)))
        kept = safe(lambda: field.queryText().getText(0, -1), "")
        if kept != words["query"]:
            raise Failed("%s: %s from the field left it holding %r, not %r" % (what, key_name, kept, words["query"]))
    first = log.events[-1][1]
    yield from walk(log, what, first, hits, pyatspi.ROLE_LIST_ITEM)
    todo_hits_say_whether_done(results, words)
    field.queryEditableText().setTextContents("")


def compact_rows_heard(log, app, words):
    """The compact window, opened with its button: Tab to its first row,
    then the walk; the full window comes back with its own button."""
    what = "the compact window's rows"
    button = yield from until(shown(app, lambda x: x.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                    and x.name == words["open_compact"]), "no button opens the compact window")
    windows = len(log.windows)
    button.queryAction().doAction(0)
    yield from until(lambda: any(name == words["compact"] for _, name in log.windows[windows:]),
                     what + ": the compact window was not activated", 10)
    window = yield from until(lambda: next(w for w in app if w.name == words["compact"] and showing(w)),
                              what + ": the compact window is not shown")
    # It opens with the focus in its capture field: Tab from there.
    yield from until(lambda: any(inside(s, window) for _, _, s in log.events[log.windows[-1][0]:]),
                     what + ": nothing in the compact window took the focus", 5)
    yield from settle(0.4)
    first = yield from tab_into(log, window, pyatspi.ROLE_LIST_ITEM, what)
    yield from walk(log, what, first, rows_in(window, pyatspi.ROLE_LIST_ITEM), pyatspi.ROLE_LIST_ITEM)
    yield from compact_rows_one_stop_ticked_by_menu(log, window, words)
    full = yield from until(shown(window, lambda x: x.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                  and x.name == words["open_full"]), "no button opens the full window")
    windows = len(log.windows)
    full.queryAction().doAction(0)
    yield from until(lambda: log.windows[windows:] and log.windows[-1][1] != words["compact"],
                     what + ": the full window did not come back", 10)


def lists_heard_row_by_row(app, language):
    """Walks every list a user reaches with rows; fails on a key that is
    heard as no row, the list itself, or more than one focus."""
    words = WORDS[language]
    log = FocusLog()
    # Listened to as Orca does: the names it keeps follow the renames.
    listened = ("object:state-changed:focused", "window:activate", "object:property-change:accessible-name")
    pyatspi.Registry.registerEventListener(log, *listened)
    walked = []
    try:
        counts = yield from sidebar_counts(app, words)
        for title in words["tasks"]:
            # A section of fewer than two shows its empty state, or a row
            # with nowhere to go.
            if counts.get(title, 0) >= 2:
                yield from task_list_heard(log, app, words, title, with_menu=not walked)
                walked.append(title)
        # The demo fills these: a check that walked none of them proves nothing.
        for title in words["tasks"][:3]:
            if title not in walked:
                raise Failed("the list %r was not walked: it held fewer than two rows" % title)

        projects = yield from page_heard(log, app, words, words["projects"], pyatspi.ROLE_LIST_ITEM,
                                         (words["new_project"],))
        walked.append(words["projects"])
        yield from one_stop_with_menu(log, projects, "project")

        records = yield from page_heard(log, app, words, words["records"], pyatspi.ROLE_LIST_ITEM)
        walked.append(words["records"])
        yield from one_stop_with_menu(log, records, "record")
        yield from page_heard(log, app, words, words["inbox"], pyatspi.ROLE_LIST_ITEM)
        walked.append(words["inbox"])
        yield from inbox_rows_say_their_split(log, app)
        yield from search_hits_heard(log, app, words)
        walked.append(words["results"])
        yield from compact_rows_heard(log, app, words)
        walked.append(words["compact"])
        yield from back_in_place_after_menu_and_editor(log, app, words, words["tasks"][2])
        # Last, as it leaves the lists a row shorter.
        yield from tick_in_list_heard(log, app, words, walked[0])
    finally:
        pyatspi.Registry.deregisterEventListener(log, *listened)
        print("lists walked row by row: %s" % ", ".join(walked))


def back_in_place_after_menu_and_editor(log, app, words, title):
    """Nothing is read again that did not change: Escape from a row's menu,
    and Save in the todo editor opened on the row, bring the focus back to a
    row of the list `title` without the window being activated again under
    the closing menu (Orca reads a window switch and every container down to
    the row) and without the list itself taking the focus on the way (Orca
    reads the list and its size again). A todo ticked from its menu is held
    to the same by tick_heard_on_next_row."""
    what = "the list %r" % title
    yield from choose_section(log, app, words, title)
    view = yield from until(lambda: pyatspi.findDescendant(app, lambda x: safe(
        lambda: x.getRole() == pyatspi.ROLE_LIST and fresh_name(x).startswith(title) and showing(x), False)),
        what + ": no list of that name is shown", 5)
    row = yield from tab_into(log, view, pyatspi.ROLE_LIST_ITEM, what)

    def back_on_the_row(before, windows, doing, activations):
        yield from until(lambda: any(r == pyatspi.ROLE_LIST_ITEM for r, _, _ in log.since(before)),
                         lambda: "%s: %s brought the focus to no row (heard %r)" % (what, doing, log.told(before)), 10)
        yield from settle(1.0)  # a late activation or a second focus would have come by now
        told = log.told(before)
        if any(r == pyatspi.ROLE_LIST for r, _, _ in log.since(before)):
            raise Failed("%s: after %s the list itself took the focus again: %r" % (what, doing, told))
        activated = [name for _, name in log.windows[windows:]]
        if len(activated) != activations:
            raise Failed("%s: after %s the windows %r were activated (heard %r)" % (what, doing, activated, told))
        if [n for r, n, _ in log.since(before)] != [row]:
            raise Failed("%s: after %s heard %r, not the row %r once" % (what, doing, told, row))

    opened = len(log.events)
    shift_key(F10)
    yield from until(lambda: any(r == pyatspi.ROLE_MENU_ITEM for r, _, _ in log.since(opened)),
                     "%s: Shift+F10 opened no menu on %r" % (what, row), 5)
    yield from settle(0.5)
    before, windows = len(log.events), len(log.windows)
    key(ESCAPE)
    yield from back_on_the_row(before, windows, "Escape from the row's menu", 0)
    # The editor opened with Return on the row and closed with Return (Save):
    # the main window comes back once, then the row.
    key(RETURN)
    yield from until(lambda: any(safe(lambda: w.getRole() == pyatspi.ROLE_DIALOG and showing(w), False) for w in app),
                     what + ": Return on the row opened no editor", 10)
    yield from settle(1.0)
    before, windows = len(log.events), len(log.windows)
    key(RETURN)
    yield from until(lambda: not any(safe(lambda: w.getRole() == pyatspi.ROLE_DIALOG and showing(w), False)
                                     for w in app), what + ": Save did not close the editor", 10)
    yield from back_on_the_row(before, windows, "Save in the todo editor", 1)


# Whether a todo is done, as its row ends; what a capture was split into, as
# its inbox row says; where Return on an inbox row shows it.
ROW_WORDS = {
    "zh": {"states": ("尚未完成", "已完成", "已取消"), "split": "拆成 ", "shown": "详情已显示“", "todos": "待办",
           "done_button": "完成"},
    "en": {"states": ("Not done", "Completed", "Cancelled"), "split": "split into ", "shown": "Details now show “",
           "todos": "Todos", "done_button": "Complete "},
}


def row_words(words):
    return ROW_WORDS["en" if words["sidebar"] == "Sections" else "zh"]


def todo_hits_say_whether_done(results, words):
    """Each todo among the search results says whether it is done."""
    todos = row_words(words)["todos"]
    rows = [(safe(r.getRole), fresh_name(r) or "") for r in results]
    heading = rows.index((pyatspi.ROLE_HEADING, todos)) if (pyatspi.ROLE_HEADING, todos) in rows else -1
    if heading < 0:
        return
    for role, name in rows[heading + 1:]:
        if role != pyatspi.ROLE_LIST_ITEM:
            break
        if not name.endswith(row_words(words)["states"]):
            raise Failed("the search result %r does not say whether the todo is done" % name)


def inbox_rows_say_their_split(log, app):
    """An inbox row is one list item that says what its capture was split
    into (how many, and the first titles); Return on it shows the capture in
    the details and says so, the focus staying on the row."""
    focused = log.events[-1][2]
    page = focused
    while page is not None and not (safe(page.getRole) in (pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL)
                                    and (fresh_name(page) or "") in (WORDS["zh"]["inbox"], WORDS["en"]["inbox"])):
        page = safe(lambda: page.parent)
    if page is None:
        raise Failed("the inbox row %r is in no inbox page" % log.events[-1][1])
    english = fresh_name(page) == WORDS["en"]["inbox"]
    said = ROW_WORDS["en" if english else "zh"]
    rows = [x for x in pyatspi.findAllDescendants(page, lambda x: safe(
        lambda: x.getRole() == pyatspi.ROLE_LIST_ITEM and showing(x), False))]
    if any(safe(lambda: x.getRole() == pyatspi.ROLE_LINK and showing(x), False)
           for x in pyatspi.findAllDescendants(page, lambda x: True)):
        raise Failed("the inbox still shows links beside its rows")
    split = [fresh_name(x) for x in rows if said["split"] in (fresh_name(x) or "")]
    if not split:
        raise Failed("no inbox row says what its capture was split into: %r" % [fresh_name(x) for x in rows])
    before = len(log.events)
    spoken = []

    def notice(event):
        if event.detail1 and safe(event.source.getRole) == pyatspi.ROLE_NOTIFICATION:
            spoken.append(safe(lambda: event.source.name, ""))

    pyatspi.Registry.registerEventListener(notice, "object:state-changed:showing")
    try:
        row = log.events[-1][1]
        key(RETURN)
        yield from until(lambda: any(t.startswith(said["shown"]) for t in spoken),
                         lambda: "Return on the inbox row %r was not heard (heard %r)" % (row, spoken), 5)
        yield from settle(0.6)
    finally:
        pyatspi.Registry.deregisterEventListener(notice, "object:state-changed:showing")
    if log.since(before):
        raise Failed("Return on the inbox row %r moved the focus: %r" % (row, log.told(before)))


def compact_rows_one_stop_ticked_by_menu(log, window, words):
    """In the compact window each row is one stop (its done button is not a
    stop of its own) and says whether its todo is done; Shift+F10 on a row
    offers to mark it done, which hands the focus to the row that took its
    place, heard once."""
    what = "the compact window's rows"
    row = log.events[-1][1]
    if not row.endswith(row_words(words)["states"]):
        raise Failed("%s: the row %r does not say whether the todo is done" % (what, row))
    buttons = [x for x in pyatspi.findAllDescendants(window, lambda x: safe(
        lambda: x.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON) and showing(x)
        and x.getState().contains(pyatspi.STATE_FOCUSABLE) and x.name.startswith(row_words(words)["done_button"]), False))]
    if buttons:
        raise Failed("%s: a done button is a stop of its own: %r" % (what, [safe(lambda: b.name) for b in buttons]))
    names = [fresh_name(x) for x in pyatspi.findAllDescendants(window, lambda x: safe(
        lambda: x.getRole() == pyatspi.ROLE_LIST_ITEM and showing(x), False))]
    if len(names) < 2 or row not in names:
        return
    at = names.index(row)
    wanted = names[at + 1] if at + 1 < len(names) else names[at - 1]
    opened = len(log.events)
    shift_key(F10)
    item = yield from until(lambda: next(s for r, _, s in log.since(opened) if r == pyatspi.ROLE_MENU_ITEM),
                            "%s: Shift+F10 opened no menu on %r" % (what, row), 5)
    if safe(lambda: item.name) != words["mark_done"]:
        raise Failed("%s: the row's menu starts on %r, not %r" % (what, safe(lambda: item.name), words["mark_done"]))
    yield from settle(0.3)
    before, windows = len(log.events), len(log.windows)
    key(RETURN)
    yield from until(lambda: any(r == pyatspi.ROLE_LIST_ITEM for r, _, _ in log.since(before)),
                     lambda: "%s: the row ticked from its menu handed the focus to no row (heard %r)"
                     % (what, log.told(before)), 5)
    yield from settle(1.0)
    rows = [n for r, n, _ in log.since(before) if r == pyatspi.ROLE_LIST_ITEM]
    if rows != [wanted] or log.windows[windows:]:
        raise Failed("%s: the row %r ticked from its menu was followed by %r (windows %r), not the row %r once"
                     % (what, row, log.told(before), log.windows[windows:], wanted))
