#!/usr/bin/python3
"""How long a screen reader waits for a move in Ambrel's sidebar.

Started by scripts/check-screen-reader (or by hand, in a session with the
accessibility bus and Ambrel running). It listens as Orca does: for focus,
name, description and showing events, asking each event's source what Orca
asks first, with a synchronous keystroke listener (so every key the program
sees first goes through this process, as it goes through Orca). It then
types Down and Up through the sidebar's rows (XTest, as a keyboard), one key
every --interval seconds without waiting for speech, and measures the time
from each key to the focus event for the row it should reach, with that
row's name in hand. A key's cost is that time less what it waited for the
program to be done with the key before (on a quiet machine, none). The
baseline is the same measure for Tab between the controls of the Settings
window in the same run.

It fails on a clear fault only: a key whose row never took the focus, a
move that brings more events than Orca keeps waiting (its page's controls
told one by one), or a median cost far beyond the baseline's (a busy machine
slows both alike). It prints the slowest move to each row, so a large data
set shows which page is slow.

With --make-data it only fills the data file Ambrel wrote on its first start
with years of use: --todos todos (most done long ago, some cancelled or in
the trash, the rest open over past, present and coming days; --ahead of them
planned over the years to come), projects for them and --records records.
Every todo due at a time reminds ten minutes before it, as a user who keeps
that default has them: the planned ones leave that many reminders to come,
which the program sets up while the keys are typed.

Usage: screen-reader-latency.py <zh|en> [--interval S] [--rounds N] [--verbose]
       screen-reader-latency.py --make-data FILE [--todos N] [--records N] [--ahead N]
"""

import argparse
import datetime
import json
import os
import random
import statistics
import sys
import time
import uuid

import pyatspi

from desktop_session import Keyboard
from screen_reader_steps import Failed, caught_up, pause, run, safe, until

WORDS = {
    "zh": {"sections": "栏目", "settings": "设置", "projects": "项目"},
    "en": {"sections": "Sections", "settings": "Settings", "projects": "Projects"},
}

focused = []  # (monotonic time, name) as they reach this process
verbose = False
events = {"all": 0, "hidden": 0}  # names, descriptions and showing changes; of those, from unshown objects
event_times = []  # when each of those reached this process
child_times = []  # when each "child added" or "child removed" reached this process
# Orca 43 drops what comes while more than this many events wait.
ORCA_QUEUE = 50


def on_event(event):
    if event.type.startswith("object:children-changed"):
        # Orca asks after each new child before it speaks the next focus.
        child_times.append(time.monotonic())
        safe(lambda: event.any_data.name if event.any_data else None)
        return
    if event.type.startswith("object:state-changed:focused"):
        if event.detail1:
            # Heard once its name is known: the program answers only when
            # its main thread is free again.
            name = safe(lambda: event.source.name, "")
            focused.append((time.monotonic(), name))
        return
    # A screen reader looks at what changed before it can go on: Orca asks
    # an event's source at least this much, shown or not.
    events["all"] += 1
    event_times.append(time.monotonic())
    source = event.source
    state = safe(source.getState)
    safe(source.getRole)
    safe(lambda: source.name)
    parent = safe(lambda: source.parent)
    if parent is not None:
        safe(parent.getRole)
        safe(parent.getState)
        safe(source.getIndexInParent)
    if state is not None and not state.contains(pyatspi.STATE_SHOWING) and \
            not (event.type.startswith("object:state-changed:showing") and not event.detail1):
        events["hidden"] += 1


def on_key(event):
    return False  # heard, never consumed


keyboard = []


def press(keysym):
    if not keyboard:
        keyboard.append(Keyboard())
    keyboard[0].press(keysym)


def timed_keys(keys, expected, interval, settle=15.0):
    """Presses `keys` every `interval` seconds; the latency of each key is the
    time to the first later focus event named `expected[i]` (any name when
    None). A key not heard while the program goes `settle` seconds without
    a focus, and has caught up, is lost. Returns (latencies, costs, lost
    keys): a key's cost is its latency less the time it waited for the
    program to be done with the key before, which a busy machine lets pile
    up from key to key while the cost of each move stays what it is."""
    start = len(focused)
    sent = []
    for key in keys:
        sent.append(time.monotonic())
        press(key)
        yield from pause(interval)

    def match():
        heard, at = [], start
        for i, when in enumerate(sent):
            found = next((j for j in range(at, len(focused)) if focused[j][0] >= when
                          and (expected[i] is None or focused[j][1] == expected[i])), None)
            heard.append(None if found is None else focused[found][0])
            if found is not None:
                at = found + 1
        return heard

    # Waited for while focus events still come: a busy program works
    # through the keys late, not never.
    seen, end = len(focused), time.monotonic() + settle
    while None in match():
        if len(focused) != seen:
            seen, end = len(focused), time.monotonic() + settle
        elif time.monotonic() > end:
            caught_up()
            yield from pause(0.1)
            if len(focused) == seen:
                break
            continue
        yield
    yield from pause(1.0)  # late events of the last move, counted with it
    caught_up()
    yield from pause(0.1)
    heard = match()
    lost = [i for i, at in enumerate(heard) if at is None]
    latencies, costs, free = [], [], 0.0
    # Each key's work starts once it was pressed and the key before it was
    # heard (or lost); on a quiet machine that is its press.
    starts = []
    for i, when in enumerate(sent):
        starts.append(max(when, free))
        if heard[i] is not None:
            latencies.append(heard[i] - when)
            costs.append(heard[i] - starts[-1])
            free = heard[i]
    # The events each key brought, from the start of its work to the next's.
    bounds = starts + [time.monotonic()]
    brought.clear()
    brought.extend(sum(1 for t in event_times if bounds[i] <= t < bounds[i + 1]) for i in range(len(sent)))
    children.clear()
    children.extend(sum(1 for t in child_times if bounds[i] <= t < bounds[i + 1]) for i in range(len(sent)))
    if verbose:
        for i, latency, cost in zip([i for i in range(len(sent)) if i not in lost], latencies, costs):
            print("key %d to %r: %.3f s (cost %.3f s)" % (i, expected[i], latency, cost))
    return latencies, costs, lost


brought = []  # the events each key of the last timed_keys() brought
children = []  # the "child added" and "child removed" events each key brought


def per_row(expected, latencies, lost):
    """The slowest move to each row, in the sidebar's order: [(row, s)]."""
    slowest = {}
    for i, latency in zip([i for i in range(len(expected)) if i not in lost], latencies):
        slowest[expected[i]] = max(latency, slowest.get(expected[i], 0.0))
    return [(row, slowest[row]) for row in dict.fromkeys(expected) if row in slowest]


def figures(latencies):
    if not latencies:
        return "none"
    return "median %.3f s, max %.3f s (%d keys)" % (statistics.median(latencies), max(latencies), len(latencies))


def scenario(language, interval, rounds, report):
    words = WORDS[language]
    desktop = pyatspi.Registry.getDesktop(0)
    app = yield from until(lambda: next(a for a in desktop if a and a.name in ("ambrel", "Ambrel")),
                           "Ambrel never appeared on the accessibility bus", 120)
    sidebar = yield from until(lambda: pyatspi.findDescendant(
        app, lambda x: safe(lambda: x.getRole() == pyatspi.ROLE_LIST and x.name == words["sections"], False)),
        "no sidebar list")
    rows = [c.name for c in sidebar
            if c.getState().contains(pyatspi.STATE_SELECTABLE) and c.getRole() == pyatspi.ROLE_LIST_ITEM]
    if len(rows) < 3:
        raise Failed("the sidebar offers %d rows" % len(rows))
    sidebar.queryComponent().grabFocus()
    yield from until(lambda: focused, "the sidebar never took the focus")
    # Start on the first row, whichever is current.
    while True:
        before = len(focused)
        press(0xff55)  # Page Up: the first row
        yield from pause(1.0)
        caught_up()  # a busy program tells the move later
        yield from pause(0.1)
        if focused and focused[-1][1] == rows[0]:
            break
        if len(focused) == before:
            raise Failed("the sidebar does not start on its first row (heard %r)" % (focused[-1:],))

    keys, expected = [], []
    for _ in range(rounds):
        keys += [0xff54] * (len(rows) - 1) + [0xff52] * (len(rows) - 1)  # Down to the last row, Up again
        expected += rows[1:] + rows[-2::-1]
    counted = dict(events)
    sidebar_latencies, sidebar_costs, lost = yield from timed_keys(keys, expected, interval)
    most = max(range(len(keys)), key=lambda i: brought[i])
    most_events = (brought[most], expected[most])
    switched = len(keys)
    per_move = (events["all"] - counted["all"]) / switched
    hidden_per_move = (events["hidden"] - counted["hidden"]) / switched

    # The projects list: each move shows the project in the inspector, its
    # todos listed there.
    project_rows = [r for r in rows if r.startswith(words["projects"])]
    if not project_rows:
        raise Failed("the sidebar has no projects row (it has %r)" % rows)
    for _ in range(len(rows) + 1):
        if focused and focused[-1][1] == project_rows[0]:
            break
        before = len(focused)
        press(0xff54 if rows.index(focused[-1][1]) < rows.index(project_rows[0]) else 0xff52)
        yield from until(lambda: len(focused) > before, "a key in the sidebar moved nowhere", 30)
        yield from pause(0.3)
    first_project = yield from until(lambda: pyatspi.findDescendant(
        app, lambda x: safe(lambda: x.getRole() == pyatspi.ROLE_LIST_ITEM and x.name.replace(",", "，").split("，")[0] == "项目 0"
                            and x.getState().contains(pyatspi.STATE_SHOWING), False)), "no project row shown", 60)
    before = len(focused)
    first_project.queryComponent().grabFocus()
    yield from until(lambda: len(focused) > before, "the first project row never took the focus")
    yield from pause(2.0)
    caught_up()
    project_keys = [0xff54] * 8 + [0xff52] * 4
    project_latencies, project_costs, project_lost = yield from timed_keys(project_keys, [None] * len(project_keys),
                                                                           interval)
    project_events = list(brought)
    project_children = list(children)

    button = yield from until(lambda: pyatspi.findDescendant(
        app, lambda x: safe(lambda: x.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON)
                            and x.name == words["settings"], False)), "no settings button")
    button.queryAction().doAction(0)
    window = yield from until(lambda: next(w for w in app if w.name == words["settings"]
                                           and w.getState().contains(pyatspi.STATE_SHOWING)),
                              "Settings did not open")
    first = yield from until(lambda: pyatspi.findDescendant(
        window, lambda x: safe(lambda: x.getRole() == pyatspi.ROLE_PUSH_BUTTON
                               and x.getState().contains(pyatspi.STATE_SHOWING), False)), "no button in Settings")
    before = len(focused)
    first.queryComponent().grabFocus()
    yield from until(lambda: len(focused) > before, "no control in Settings took the focus")
    yield from pause(1.0)
    baseline, baseline_costs, baseline_lost = yield from timed_keys([0xff09] * min(len(keys), 12), [None] * min(len(keys), 12),
                                                    interval)

    report["rows"] = per_row(expected, sidebar_latencies, lost)
    report["sidebar"] = figures(sidebar_latencies) + "; cost " + figures(sidebar_costs)
    report["baseline"] = figures(baseline) + "; cost " + figures(baseline_costs)
    report["events"] = "%.1f per move, %.1f from objects not shown when asked, %d for the move to %s" % (
        per_move, hidden_per_move, most_events[0], most_events[1])
    report["projects"] = figures(project_latencies) + "; cost " + figures(project_costs)
    report["project events"] = "%s per move; children added or removed: %s" % (project_events, project_children)
    if project_lost:
        raise Failed("%d of %d keys in the projects list were lost" % (len(project_lost), len(project_keys)))
    if max(project_children) > 5:
        raise Failed("a move in the projects list told %d children added or removed one by one"
                     % max(project_children))
    if lost:
        raise Failed("%d of %d sidebar keys were lost (first: key %d, to %r)"
                     % (len(lost), len(keys), lost[0], expected[lost[0]]))
    if most_events[0] > ORCA_QUEUE:
        raise Failed("the move to %s brought %d events: Orca would drop what it should speak"
                     % (most_events[1], most_events[0]))
    if baseline_lost or not baseline:
        raise Failed("Tab in Settings moved no focus")
    # Generous: timing alone on a loaded machine must not fail, a move that
    # costs the program far more than a Tab must. Costs, not latencies: on a
    # busy machine the keys wait for one another, and the wait would grow
    # with every key while neither move got dearer.
    limit = 4 * statistics.median(baseline_costs) + 1.5
    if statistics.median(project_costs) > limit:
        raise Failed("a move in the projects list costs %.2f s (median; heard after %.2f s), a Tab in Settings %.2f s"
                     % (statistics.median(project_costs), statistics.median(project_latencies),
                        statistics.median(baseline_costs)))
    if statistics.median(sidebar_costs) > limit:
        raise Failed("a sidebar move costs %.2f s (median; heard after %.2f s), a Tab in Settings %.2f s"
                     % (statistics.median(sidebar_costs), statistics.median(sidebar_latencies),
                        statistics.median(baseline_costs)))


def make_data(path, todos, records, ahead):
    """Years of use in the data file Ambrel wrote at `path` on its first
    start: `todos` todos over ten years up to now, most done, one project
    for every fifty, and `records` records in those projects; the last
    `ahead` todos are planned over the five years to come."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    stages = data.get("stages") or []
    if not stages:
        raise SystemExit("the data file %s has no stage to put todos in" % path)
    stage = stages[0]["id"]
    owner = next((t["ownerID"] for t in data.get("tasks", []) if "ownerID" in t), str(uuid.uuid4()).upper())
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    span = 10 * 365 * 86400
    rng = random.Random(97)

    def at(seconds_ago):
        return (now - datetime.timedelta(seconds=seconds_ago)).strftime("%Y-%m-%dT%H:%M:%SZ")

    def new_id():
        return str(uuid.UUID(int=rng.getrandbits(128), version=4)).upper()

    projects = []
    for i in range(max(1, todos // 50)):
        made = at(span - i * span // max(1, todos // 50))
        projects.append({"id": new_id(), "ownerID": owner, "cycleID": stage, "title": "项目 %d" % i,
                         "outcome": "项目要交付的成果", "status": "active" if i % 10 == 0 else "completed",
                         "health": "on_track", "healthSource": "system", "version": 1,
                         "createdAt": made, "updatedAt": made})
    tasks = []
    ahead = min(ahead, todos)
    past = todos - ahead
    for i in range(todos):
        ago = span - i * span // max(1, past) if i < past else 0
        title = "给房东打电话确认押金 %d" % i
        task = {"id": new_id(), "ownerID": owner, "stageID": stage, "projectID": projects[i % len(projects)]["id"],
                "title": title, "domain": "life" if i % 2 else "work", "status": "pending", "priority": "normal",
                "schedule": {"precision": "none", "relation": "none"}, "timezone": "UTC",
                "source": "manual_edit", "originalInput": title, "parseConfidence": 1.0,
                "confirmationState": "confirmed", "version": 1, "createdAt": at(ago), "updatedAt": at(ago)}
        recent = ago < 30 * 86400
        kind = rng.random()
        if not recent and kind < 0.90:
            task["status"] = "completed"
            task["completedAt"] = task["updatedAt"] = at(max(0, ago - 86400))
        elif not recent and kind < 0.95:
            task["status"] = "cancelled"
            task["updatedAt"] = at(max(0, ago - 86400))
        elif not recent and kind < 0.97:
            task["deletedAt"] = task["updatedAt"] = at(max(0, ago - 86400))
        # Open todos: due on a day from a month ago to a month ahead, or on
        # none; the planned ones at a time over the years to come.
        due = None
        if i >= past:
            due = now + datetime.timedelta(hours=1, seconds=(i - past) * 5 * 365 * 86400 // ahead)
        elif task["status"] == "pending" and "deletedAt" not in task and rng.random() < 0.7:
            due = now + datetime.timedelta(days=rng.randint(-30, 30), hours=rng.randint(-6, 6))
        if due:
            remind = due - datetime.timedelta(minutes=10)
            task["schedule"] = {"precision": "exact", "relation": "at", "dueAt": due.strftime("%Y-%m-%dT%H:%M:%SZ"),
                                "remindAt": remind.strftime("%Y-%m-%dT%H:%M:%SZ")}
        tasks.append(task)
    notes = []
    for i in range(records):
        ago = span - i * span // max(1, records)
        notes.append({"id": new_id(), "ownerID": owner, "projectID": projects[i % len(projects)]["id"],
                      "type": "note", "source": "manual", "title": "记录 %d" % i,
                      "body": "一段说明性的正文，记下当时的想法。", "occurredAt": at(ago), "version": 1,
                      "createdAt": at(ago), "updatedAt": at(ago)})
    data.setdefault("projects", []).extend(projects)
    data.setdefault("tasks", []).extend(tasks)
    data.setdefault("contextRecords", []).extend(notes)
    with open(path + ".new", "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, sort_keys=True, separators=(",", ":"))
    os.chmod(path + ".new", 0o600)
    os.replace(path + ".new", path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("language", choices=sorted(WORDS), nargs="?")
    parser.add_argument("--interval", type=float, default=0.8, help="seconds between keys")
    parser.add_argument("--rounds", type=int, default=1, help="times down and up the sidebar")
    parser.add_argument("--verbose", action="store_true", help="print each key's latency")
    parser.add_argument("--make-data", metavar="FILE", help="fill FILE with years of use, and do nothing else")
    parser.add_argument("--todos", type=int, default=50000, help="todos for --make-data")
    parser.add_argument("--records", type=int, default=10000, help="records for --make-data")
    parser.add_argument("--ahead", type=int, default=20000, help="todos planned ahead, each reminding, for --make-data")
    arguments = parser.parse_args()
    if arguments.make_data:
        make_data(arguments.make_data, arguments.todos, arguments.records, arguments.ahead)
        return
    if not arguments.language:
        parser.error("a language is needed")
    global verbose
    verbose = arguments.verbose

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused",
                                           "object:state-changed:showing",
                                           "object:property-change:accessible-name",
                                           "object:property-change:accessible-description",
                                           "object:children-changed")
    pyatspi.Registry.registerKeystrokeListener(on_key, mask=[0, 1, 4], synchronous=True, preemptive=True)
    error = run(scenario(arguments.language, arguments.interval, arguments.rounds, report := {}), 5)
    for row, latency in report.get("rows", []):
        print("speech latency (%s) to %s: %.3f s at most" % (arguments.language, row, latency))
    for what in ("sidebar", "projects", "baseline", "events", "project events"):
        if what in report:
            print("speech latency (%s) %s: %s" % (arguments.language, what, report[what]))
    if error:
        print("speech latency check failed (%s): %s" % (arguments.language, error), flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main()
