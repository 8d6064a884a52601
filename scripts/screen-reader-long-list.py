#!/usr/bin/python3
"""A long todo list is entered as quickly as a short one.

Started by scripts/check-screen-reader on a data folder of some ten thousand
todos (or by hand, in a session with the accessibility bus and Ambrel
running). On every focus it hears on a row, it does at once what Orca 43
does before it speaks the row: it asks the row's list for its number of
children and each child for its role, one D-Bus call after another. It
chooses All todos in the sidebar, enters the list with Tab, then presses End
and Home, and times each key from its press to the end of that walk. The
sidebar's own rows, walked the same way, are the baseline.

It fails when a list answers with more children than a screen's worth of
rows, when the row heard is not among its list's children, or when a key is
heard far later than the baseline allows (a busy machine slows both alike).

Usage: screen-reader-long-list.py <zh|en> [--todos N]
       screen-reader-long-list.py --make-data FILE [--todos N]
"""

import argparse
import datetime
import json
import os
import sys
import time
import uuid

import pyatspi

from screen_reader_lists import WORDS, FocusLog, fresh_name, key, section_of, showing
from screen_reader_steps import Failed, caught_up, pause, run, safe, settle, until

END, HOME = 0xff57, 0xff50
# More children than this is a list that offers every row, not those near
# the focus.
MOST_CHILDREN = 200

walks = []  # (end time, list, row name, children, index in parent, seconds)


def orca_walk(event):
    """What Orca 43 asks of a list as a row in it takes the focus."""
    if not event.type.startswith("object:state-changed:focused") or not event.detail1:
        return
    row = event.source
    if safe(row.getRole) != pyatspi.ROLE_LIST_ITEM:
        return
    started = time.monotonic()
    parent = safe(lambda: row.parent)
    if parent is None:
        return
    children = safe(lambda: parent.childCount, -1)
    for i in range(max(children, 0)):
        child = safe(lambda: parent.getChildAtIndex(i))
        if child is not None:
            safe(child.getRole)
    index = safe(row.getIndexInParent, -1)
    name = safe(lambda: row.name, "")
    walks.append((time.monotonic(), parent, name, children, index, time.monotonic() - started))


def timed(press, in_list, what, other_than=None):
    """Presses a key; the walk of the first row of `in_list` heard after it
    (another than `other_than`), and the seconds from the key to its end."""
    before = len(walks)
    pressed = time.monotonic()
    press()
    walk = yield from until(lambda: next(w for w in walks[before:] if safe(lambda: w[1] == in_list, False)
                                         and w[2] and w[2] != other_than),
                            what + " was not heard on a row of the list", 60)
    return walk, walk[0] - pressed


def wait_walk(after, in_list, seconds):
    """The first walk of a row of `in_list` after the `after`-th, waited for
    a while once the focus has moved (a focus elsewhere walks no row of it)."""
    end = time.monotonic() + seconds
    while True:
        walk = next((w for w in walks[after:] if safe(lambda: w[1] == in_list, False)), None)
        if walk or time.monotonic() > end:
            break
        yield
    if not walk:
        # A busy program tells the row late: once it has caught up, the
        # row's focus is in if it is coming.
        caught_up()
        yield from pause(0.1)
        walk = next((w for w in walks[after:] if safe(lambda: w[1] == in_list, False)), None)
    return walk


def check_walk(walk, what):
    _, _, name, children, index, _ = walk
    if children > MOST_CHILDREN:
        raise Failed("%s: the list answers Orca's walk with %d children" % (what, children))
    if not 0 <= index < children:
        raise Failed("%s: the row %r heard is not among its list's %d children (index %d)"
                     % (what, name, children, index))


def scenario(language, todos, report):
    words = WORDS[language]
    desktop = pyatspi.Registry.getDesktop(0)
    app = yield from until(lambda: next(a for a in desktop if a and a.name in ("ambrel", "Ambrel")),
                           "Ambrel never appeared on the accessibility bus", 120)
    log = FocusLog()
    listened = ("object:state-changed:focused", "object:property-change:accessible-name")
    pyatspi.Registry.registerEventListener(log, *listened)
    try:
        title = words["tasks"][2]  # all todos
        # On its own data Ambrel may start with the focus in the sidebar,
        # which then takes it without a word: start from the search field.
        field = yield from until(lambda: pyatspi.findDescendant(app, lambda x: safe(
            lambda: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and x.name == words["search"], False)),
            "no search field", 60)
        before = len(log.events)
        field.queryComponent().grabFocus()
        yield from until(lambda: log.since(before), "the search field never took the focus", 30)
        sidebar = yield from until(lambda: pyatspi.findDescendant(app, lambda x: safe(
            lambda: x.getRole() == pyatspi.ROLE_LIST and x.name == words["sidebar"], False)), "no sidebar list")
        before = len(log.events)
        sidebar.queryComponent().grabFocus()
        yield from until(lambda: log.since(before), "the sidebar never took the focus", 30)
        # The section is chosen with the row's action: what is timed is the
        # entry into its list, not the moves to it.
        row = yield from until(lambda: next(r for r in sidebar if section_of(fresh_name(r) or "") == title),
                               "the sidebar has no row %r" % title)
        row.queryAction().doAction(0)
        sidebar_walks = [w for w in walks if w[3] > 0]
        if not sidebar_walks:
            raise Failed("no row of the sidebar was walked")
        baseline = max(w[5] for w in sidebar_walks)
        view = yield from until(lambda: pyatspi.findDescendant(app, lambda x: safe(
            lambda: x.getRole() == pyatspi.ROLE_LIST and names_section(fresh_name(x) or "", title)
            and showing(x), False)),
            lambda: "no list %r is shown (lists: %r)" % (title, [
                (fresh_name(x), showing(x), safe(lambda: x.childCount)) for x in pyatspi.findAllDescendants(
                    app, lambda x: safe(lambda: x.getRole() == pyatspi.ROLE_LIST, False))]), 60)

        # A long list's name carries its whole count: Orca hands on only the
        # rows it is given.
        if str(todos) not in (fresh_name(view) or ""):
            raise Failed("the list's name %r does not say its %d todos" % (fresh_name(view), todos))

        # Tab from the sidebar may pass other controls first: the entry is
        # timed from the Tab that reached the list.
        TAB = 0xff09
        for _ in range(15):
            before = len(log.events)
            pressed = time.monotonic()
            walked = len(walks)
            key(TAB)
            yield from until(lambda: log.since(before), "Tab moved the focus nowhere", 30)
            walk = yield from wait_walk(walked, view, 1.0)
            if walk:
                took = walk[0] - pressed
                break
        else:
            raise Failed("Tab never reached a row of the list %r" % title)
        check_walk(walk, "Tab into the list")
        figures = [("Tab into the list", took, walk[3])]
        yield from settle(0.5)

        walk, took = yield from timed(lambda: key(END), view, "End", walk[2])
        check_walk(walk, "End")
        figures.append(("End", took, walk[3]))
        yield from settle(0.5)
        walk, took = yield from timed(lambda: key(HOME), view, "Home", walk[2])
        check_walk(walk, "Home")
        figures.append(("Home", took, walk[3]))

        report["baseline"] = "the sidebar's %d rows walked in %.3f s" % (sidebar_walks[-1][3], baseline)
        report["figures"] = figures
        limit = 1.0 + 20 * baseline
        slow = [(what, took) for what, took, _ in figures if took > limit]
        if slow:
            raise Failed("at %s todos, %s heard after %.2f s (the sidebar's walk took %.3f s)"
                         % (todos, slow[0][0], slow[0][1], baseline))
    finally:
        pyatspi.Registry.deregisterEventListener(log, *listened)


def names_section(name, title):
    """True when a list's name is the section's title, alone or followed by
    its count («全部待办，共 10000 个待办», "All todos, 532 todos")."""
    return name == title or name.startswith(title + "，") or name.startswith(title + ", ")


def make_data(path, todos):
    """Adds `todos` open todos, without a date, to the data file Ambrel wrote
    at `path` on its first start."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    stages = data.get("stages") or []
    if not stages:
        raise SystemExit("the data file %s has no stage to put todos in" % path)
    owner = next((t["ownerID"] for t in data.get("tasks", []) if "ownerID" in t), str(uuid.uuid4()).upper())
    start = datetime.datetime(2026, 1, 5, 1, 0, tzinfo=datetime.timezone.utc)
    tasks = data.setdefault("tasks", [])
    for i in range(todos):
        at = (start + datetime.timedelta(seconds=i)).strftime("%Y-%m-%dT%H:%M:%SZ")
        title = "给房东打电话确认押金 %d" % i
        tasks.append({"id": str(uuid.uuid4()).upper(), "ownerID": owner, "stageID": stages[0]["id"],
                      "title": title, "domain": "life", "status": "pending", "priority": "normal",
                      "schedule": {"precision": "none", "relation": "none"}, "timezone": "UTC",
                      "source": "manual_edit", "originalInput": title, "parseConfidence": 1.0,
                      "confirmationState": "confirmed", "version": 1, "createdAt": at, "updatedAt": at})
    with open(path + ".new", "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, sort_keys=True, separators=(",", ":"))
    os.chmod(path + ".new", 0o600)
    os.replace(path + ".new", path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("language", choices=sorted(WORDS), nargs="?")
    parser.add_argument("--todos", type=int, default=10000, help="the number of todos")
    parser.add_argument("--make-data", metavar="FILE", help="add --todos todos to FILE, and do nothing else")
    arguments = parser.parse_args()
    if arguments.make_data:
        make_data(arguments.make_data, arguments.todos)
        return
    if not arguments.language:
        parser.error("a language is needed")
    pyatspi.Registry.registerEventListener(orca_walk, "object:state-changed:focused")
    error = run(scenario(arguments.language, arguments.todos, report := {}), 5)
    if "baseline" in report:
        print("long list (%s, %d todos), baseline: %s" % (arguments.language, arguments.todos, report["baseline"]))
    for what, took, children in report.get("figures", []):
        print("long list (%s, %d todos): %s heard, the list walked, after %.3f s (%d children)"
              % (arguments.language, arguments.todos, what, took, children))
    if error:
        print("long list check failed (%s): %s" % (arguments.language, error), flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main()
