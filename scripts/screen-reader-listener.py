#!/usr/bin/python3
"""What a screen reader hears from Ambrel, over the real AT-SPI registry.

Started by scripts/check-screen-reader inside a private session with the
accessibility bus running and Ambrel on an X screen. It listens as Orca does
and drives the program through its accessibility objects and the registry's
synthesized keys, then checks what Orca would speak:

  * after a capture is submitted: the outcome, once, as a notification that
    appears (Orca speaks a notification when it starts showing, without its
    role inside a status bar), with the focus left in the capture field;
  * on focus into an editor's combo box: its label and its current value (Orca reads a
    box's value from its text when the box offers no selection);
  * after Down on that box: the new value, once, on its own (Orca reads a
    notice in a dialog after the dialog's name and loose labels); after a
    value picked in its popup: the box with its new value as the focus comes
    back, and nothing else; in the task editor, the candidate editor and
    Settings;
  * after a todo on the overview is marked done: its title and new state,
    with few enough events around it that Orca does not drop it (Orca 43
    drops what appears while more than 50 events wait);
  * a capture made while the inbox is open: its row is there at once, shown;
  * in Settings, an empty field: heard as empty, its placeholder as a hint;
    "Test connection": its result spoken; the agent sheet: every check box
    named after its task;
  * on opening the task editor, the candidate editor, Settings and the agent
    sheet: the window, then the control with the focus, with few renames of
    the window's building in between;
  * End and Home in the sidebar: which end of the page beside it was
    reached, once, the focus staying on the row;
  * the todo editor's title field read whole on focus (its line and its
    selection), each empty field read as empty, and Save spoken once with
    the title it saved;
  * Return on a todo found by search: the opened todo, heard in its list;
  * every list a user walks with the arrow keys (the todo list of every
    section with rows, projects, records, the inbox, search results, the
    compact window's rows) walked with Down, Down, Up: each key heard as one
    row; and a menu opened from the keyboard (Shift+F10 on a todo row, Space
    on a project's "More actions") heard at once as its first item
    (scripts/screen_reader_lists.py).

With a data file's path, it checks a run on a data folder instead: the
notice that another program's unreadable version was kept aside, spoken
once as it appears, without the focus moving, and carried by its button.

Usage: screen-reader-listener.py <language: zh|en> [data file]
"""

import os
import sys
import time

import pyatspi

from screen_reader_edges import edges_said, engine_state_reached
from screen_reader_lists import go_to_section, lists_heard_row_by_row
from screen_reader_steps import Failed, line_as_orca_reads, run, settle, safe, until

TEXTS = {
    "zh": {
        "field": "快速记录",
        "submit": "AI整理",
        "outcome": "规则整理已完成，去确认",
        "edit": "编辑“",
        "complete": "完成",
        "done": "%s，已完成",
        "sections": "栏目",
        "inbox": "待整理",
        "settings": "设置",
        "empty": "空。提示：",
        "test": "测试连接",
        "browse": "浏览 Agent 任务…",
        "search": "搜索",
        "results": "搜索结果",
        "todos": "待办",
        "edit_candidate": "编辑内容…",
        "saved": ("已保存“%s”", "已记录“%s”"),
        "empty_alone": "空",
        "page_top": "已到页面顶部",
        "page_bottom": "已到页面底部",
        "base_url": "服务地址",
    },
    "en": {
        "field": "Quick capture",
        "submit": "AI organize",
        "outcome": "On-device rules finished — review it",
        "edit": "Edit “",
        "complete": "Complete ",
        "done": "%s, Completed",
        "sections": "Sections",
        "inbox": "Inbox",
        "settings": "Settings",
        "empty": "Empty. Hint: ",
        "test": "Test connection",
        "browse": "Browse agent tasks…",
        "search": "Search",
        "results": "Search results",
        "todos": "Todos",
        "edit_candidate": "Edit content…",
        "saved": ("Saved “%s”", "Recorded “%s”"),
        "empty_alone": "Empty",
        "page_top": "Top of the page",
        "page_bottom": "Bottom of the page",
        "base_url": "Base URL",
    },
}

LANGUAGE = ["zh"]
DEBUG = bool(os.environ.get("AMBREL_LISTENER_DEBUG"))
spoken = []  # (kind, text) in the order a screen reader would hear them
# (kind, text, window) in the order they came: "window" for a window's
# activation, "focus" for a control taking the focus in that window.
timeline = []
timeline_main = [""]  # the main window's name
described = []  # (name, description) of each object that took the focus
focus_roles = []  # (place in spoken, role) of each focus
renames = [0]  # names and descriptions changed, which Orca queues as events
renamed_in = []  # the window of each


def in_status_bar(obj):
    return pyatspi.findAncestor(obj, lambda x: x and x.getRole() == pyatspi.ROLE_STATUS_BAR) is not None


def label_or_name(obj):
    for relation in safe(obj.getRelationSet, []):
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets():
            return relation.getTarget(0).name
    return obj.name


def text_of(obj):
    text = safe(obj.queryText)
    return text.getText(0, text.characterCount) if text else ""


def window_of(obj):
    """The name of the top-level window an object is in."""
    while obj is not None:
        parent = safe(lambda: obj.parent)
        if parent is None or safe(parent.getRole) == pyatspi.ROLE_APPLICATION:
            return safe(lambda: obj.name, "")
        obj = parent
    return ""


def orca_context(obj):
    """What Orca reads before a notice that appears without a focus change:
    the notice's top-level (the nearest dialog, frame, window or alert above
    it) when that is a dialog, with its name; nothing otherwise."""
    top = safe(lambda: obj.parent)
    while top is not None:
        role = safe(top.getRole)
        parent = safe(lambda: top.parent)
        if role in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_ALERT) \
                or parent is None or safe(parent.getRole) == pyatspi.ROLE_APPLICATION:
            return "%s dialog " % safe(lambda: top.name, "") if role == pyatspi.ROLE_DIALOG else ""
        top = parent
    return ""


def on_event(event):
    if event.type.startswith("object:property-change:accessible-"):
        renames[0] += 1
        renamed_in.append(window_of(event.source))
        if DEBUG:
            print("rename %s %s: %r -> %r [%s]" % (event.type[len("object:property-change:"):], safe(event.source.getRoleName),
                                              safe(lambda: event.source.name), event.any_data, window_of(event.source)))
        return
    source = event.source
    role = safe(source.getRole)
    # Orca takes a window for the active one on either of these, and drops a
    # focus event from a window that is not yet active.
    if event.type.startswith("window:activate") or (
            event.type.startswith("object:state-changed:active") and event.detail1
            and role in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW)):
        timeline.append(("window", safe(lambda: source.name, ""), safe(lambda: source.name, "")))
        return
    if event.type.startswith("object:state-changed:showing"):
        if event.detail1 and role == pyatspi.ROLE_NOTIFICATION:
            prefix = orca_context(source) + ("" if in_status_bar(source) else "notification ")
            spoken.append(("notice", prefix + safe(lambda: source.name, "")))
            timeline.append(("notice", spoken[-1][1], window_of(source)))
    elif event.type.startswith("object:state-changed:focused"):
        if event.detail1:
            what = safe(lambda: label_or_name(source), "")
            if role == pyatspi.ROLE_COMBO_BOX:
                what = "%s, %s, combo box" % (what, text_of(source))
            elif not what:
                what = "(unnamed %s)" % safe(source.getRoleName, "?")
            spoken.append(("focus", what))
            focus_roles.append((len(spoken) - 1, role))
            timeline.append(("focus", what, window_of(source)))
            described.append((what, safe(lambda: source.description, "")))


# The scenario is a generator stepped from the main loop: events arrive only
# while the loop runs, and libatspi is not for other threads.
def descendant(root, predicate):
    return lambda: pyatspi.findDescendant(root, lambda x: safe(lambda: predicate(x), False))


def count(kind, text, heard):
    return sum(1 for k, t in heard if k == kind and t == text)


def opens_spoken(open_it, what):
    """Opens a window and checks it is heard as Orca hears it: the window's
    activation, then a control in it taking the focus. A focus event before
    the activation is one Orca drops, or talks over with the window's title.
    Returns the window's name."""
    before, renamed = len(timeline), len(renamed_in)
    open_it()
    main = timeline_main[0]

    def heard():
        after = timeline[before:]
        for i, (kind, _, window) in enumerate(after):
            if kind == "window" and window != main:
                if any(k == "focus" and w == window for k, _, w in after[i + 1:]):
                    return window
        return None

    window = yield from until(heard, lambda: "%s: not heard as its window, then a control in it (heard %r)"
                              % (what, timeline[before:]), 15)
    # Renames of a window being built reach Orca with its activation and
    # focus; more than 50 waiting and it drops them.
    built = renamed_in[renamed:].count(window)
    if built > 10:
        raise Failed("%s: %d names changed in it as it opened" % (what, built))
    yield from settle(1.0)  # a late activation or a second focus would have come by now
    mine = [(k, t) for k, t, w in timeline[before:] if w == window]
    if mine[0][0] != "window":
        raise Failed("%s: the focus came before the window was active (heard %r)" % (what, mine))
    if mine[-1][0] != "focus":
        raise Failed("%s: the window was activated again after its focus (heard %r)" % (what, mine))
    return window


def scenario(language):
    words = TEXTS[language]
    desktop = pyatspi.Registry.getDesktop(0)
    app = yield from until(lambda: next(a for a in desktop if a and a.name in ("ambrel", "Ambrel")),
                           "Ambrel never appeared on the accessibility bus", 40)

    field = yield from until(descendant(app, lambda x: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                                        and x.name == words["field"]),
                             "no capture field named %r" % words["field"])
    field.queryComponent().grabFocus()
    yield from until(lambda: count("focus", words["field"], spoken), "the capture field never took focus")
    timeline_main[0] = window_of(field)
    field.queryEditableText().setTextContents("明天下午三点给客户发报价 8674")
    yield from until(lambda: text_of(field).endswith("8674"), "the capture field did not take the text")
    field_read_whole(field, "the capture field")
    field.queryEditableText().setTextContents("明天下午三点给客户发报价")

    submit = yield from until(descendant(app, lambda x: x.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                         and x.name == words["submit"]),
                              "no %r button" % words["submit"])
    before = len(spoken)
    submit.queryAction().doAction(0)
    status = yield from until(descendant(app, lambda x: x.getRole() == pyatspi.ROLE_STATUS_BAR
                                         and x.name and x.parent and field in list(x.parent)),
                              "no status line beside the capture field")
    yield from until(lambda: count("notice", words["outcome"], spoken[before:]),
                     lambda: "the capture's outcome %r was not spoken (the status line shows %r)"
                     % (words["outcome"], status.name))
    yield from settle(1.5)  # anything said twice would have arrived by now
    after = spoken[before:]
    if count("notice", words["outcome"], after) != 1:
        raise Failed("the outcome was spoken %d times" % count("notice", words["outcome"], after))
    if any(kind == "focus" for kind, _ in after):
        raise Failed("the focus moved when the outcome was spoken")

    yield from sidebar_ends_said(app, words, field)

    # An editor (the first "Edit “…”" button): Tab to its first labelled box, then Down.
    edit = yield from until(descendant(app, lambda x: x.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                       and x.name.startswith(words["edit"])),
                            "no edit button")
    yield from opens_spoken(lambda: edit.queryAction().doAction(0), "the task editor")
    dialog = yield from until(lambda: next(w for w in app if w.getRole() == pyatspi.ROLE_DIALOG),
                              "the editor did not open")
    yield from combo_values_heard_once(dialog, "the editor")

    # Back on the overview, a todo marked done.
    pyatspi.Registry.generateKeyboardEvent(0xff1b, None, pyatspi.KEY_SYM)  # Escape
    yield from until(lambda: not any(w.getRole() == pyatspi.ROLE_DIALOG for w in app), "the editor did not close")
    complete = yield from until(descendant(app, lambda x: x.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                           and x.name.startswith(words["complete"])
                                           and x.getState().contains(pyatspi.STATE_SHOWING)),
                                "no button marks a todo done")
    done = words["done"] % complete.name[len(words["complete"]):]
    before, renamed = len(spoken), renames[0]
    complete.queryAction().doAction(0)
    yield from until(lambda: count("notice", done, spoken[before:]),
                     lambda: "marking a todo done was not spoken as %r" % done)
    yield from settle(1.0)
    if renames[0] - renamed > 50:
        raise Failed("%d names changed around a todo marked done: Orca would drop what it should speak"
                     % (renames[0] - renamed))

    yield from editor_reads_fields_and_saves(app, words)
    yield from inbox_takes_new_capture(app, words)
    yield from candidate_editor_speaks(app, words)
    yield from search_opens_todo(app, words)
    yield from lists_heard_row_by_row(app, language)
    yield from edges_said(app, language)
    yield from settings_speak(app, words)


def sidebar_ends_said(app, words, back_to):
    """End and Home in the sidebar scroll the page beside it while the focus
    stays on its row: each is said once, as the page's end it reached. The
    focus then goes back to `back_to`, where the next steps expect it."""
    sidebar = yield from until(descendant(app, lambda x: x.getRole() == pyatspi.ROLE_LIST
                                          and x.name == words["sections"]), "no sidebar list")
    before = len(spoken)
    sidebar.queryComponent().grabFocus()
    yield from until(lambda: any(kind == "focus" for kind, _ in spoken[before:]), "the sidebar never took the focus")
    yield from settle(0.5)
    for code, name, said in ((0xff57, "End", words["page_bottom"]), (0xff50, "Home", words["page_top"])):
        before = len(spoken)
        pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_SYM)
        yield from until(lambda: count("notice", said, spoken[before:]),
                         lambda: "%s in the sidebar was not said as %r (heard %r)" % (name, said, spoken[before:]), 5)
        yield from settle(1.0)  # a second telling, or a focus, would have come by now
        if spoken[before:] != [("notice", said)]:
            raise Failed("%s in the sidebar was heard as %r, not once as %r" % (name, spoken[before:], said))
    before = len(spoken)
    back_to.queryComponent().grabFocus()
    yield from until(lambda: any(kind == "focus" for kind, _ in spoken[before:]), "the focus did not leave the sidebar")


def field_read_whole(field, what):
    """A field as Orca reads it on focus: the line at the caret, read by the
    runs of its attributes (scripts/screen_reader_steps.py), and each
    selection are whole, not a character short."""
    text = field.queryText()
    count = text.characterCount
    whole = text.getText(0, count)
    line = line_as_orca_reads(field)
    if count and line != whole:
        raise Failed("%s: its line on focus was read as %r, not %r" % (what, line, whole))
    for i in range(text.getNSelections()):
        start, end = text.getSelection(i)
        if (start, end) != (0, count):
            raise Failed("%s: its selection on focus is %r of %r: %r would be read"
                         % (what, (start, end), whole, text.getText(start, end)))


def editor_reads_fields_and_saves(app, words):
    """The todo editor opened from the keyboard: its title field read whole,
    every empty field read as empty; Save then says what it saved."""
    edit = yield from until(descendant(app, lambda x: x.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                       and x.name.startswith(words["edit"]) and showing(x)),
                            "no edit button")
    title = edit.name[len(words["edit"]):].rstrip("”")
    yield from opens_spoken(lambda: edit.queryAction().doAction(0), "the task editor, again")
    dialog = yield from until(lambda: next(w for w in app if w.getRole() == pyatspi.ROLE_DIALOG),
                              "the editor did not open")
    field = yield from until(lambda: pyatspi.findDescendant(dialog, lambda x: safe(
        lambda: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
        and x.getState().contains(pyatspi.STATE_FOCUSED), False)), "the editor opened with no field focused")
    field_read_whole(field, "the editor's title field")
    for each in pyatspi.findAllDescendants(dialog, lambda x: safe(
            lambda: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and showing(x)
            and x.getState().contains(pyatspi.STATE_EDITABLE), False)):
        if safe(lambda: each.queryText().characterCount) == 0:
            # The description reaches a field when it first takes the focus.
            each.queryComponent().grabFocus()
            yield from until(lambda: safe(lambda: each.getState().contains(pyatspi.STATE_FOCUSED)),
                             "an empty field of the editor never took the focus", 5)
            description = yield from until(lambda: each.description, lambda: "the empty field %r is read with no "
                                           "description" % label_or_name(each), 5)
            if not (description.startswith(words["empty"]) or description == words["empty_alone"]):
                raise Failed("the empty field %r is read as %r, not as empty" % (label_or_name(each), description))
    before = len(spoken)
    pyatspi.Registry.generateKeyboardEvent(0xff0d, None, pyatspi.KEY_SYM)  # Return: Save
    said = [form % title for form in words["saved"]]
    yield from until(lambda: any(k == "notice" and t in said for k, t in spoken[before:]),
                     lambda: "Save in the editor was not spoken as %r (heard %r)" % (said[0], spoken[before:]), 10)
    yield from settle(1.0)
    if sum(1 for k, t in spoken[before:] if k == "notice" and t in said) != 1:
        raise Failed("Save's result was spoken more than once: %r" % spoken[before:])


def combo_values_heard_once(dialog, what, last=False):
    """A labelled box in `dialog` (its first, or with `last` its last): on
    focus heard with its label and value; each value then heard once, on its
    own: after Down, as a notice (without the dialog's name and loose labels,
    which Orca reads before a notice in a dialog); after a pick in the popup,
    as the focus coming back to the box, with no notice besides."""
    boxes = yield from until(lambda: [b for b in pyatspi.findAllDescendants(
        dialog, lambda x: x.getRole() == pyatspi.ROLE_COMBO_BOX and x.getRelationSet()) if showing(b)] or None,
        "no labelled combo box in %s" % what)
    area = boxes[-1] if last else boxes[0]
    label = label_or_name(area)
    shown = text_of(area)
    if not label or not shown:
        raise Failed("%s: the box offers no label (%r) or no value (%r)" % (what, label, shown))
    area.queryComponent().grabFocus()
    expected = "%s, %s, combo box" % (label, shown)
    yield from until(lambda: count("focus", expected, spoken), "%s: the box was not heard as %r" % (what, expected))

    for key in (0xff54, 0xff52):  # Down, Up: one of them moves, at either end
        before = len(spoken)
        pyatspi.Registry.generateKeyboardEvent(key, None, pyatspi.KEY_SYM)
        yield from settle(1.0)
        if text_of(area) != shown:
            break
    notices = [t for k, t in spoken[before:] if k == "notice"]
    now = text_of(area)
    if notices != [now] or now == shown:
        raise Failed("%s: after an arrow key heard %r; the box shows %r (was %r)" % (what, notices, now, shown))

    # The popup opened, the next value picked with the keys.
    def open_popup():
        before = len(spoken)
        area.queryAction().doAction(0)  # show the popup
        yield from until(lambda: any(k == "focus" and not t.endswith(", combo box") for k, t in spoken[before:]),
                         lambda: "%s: the popup took no focus (heard %r)" % (what, spoken[before:]))

    yield from open_popup()
    for key in (0xff54, 0xff52):
        pyatspi.Registry.generateKeyboardEvent(key, None, pyatspi.KEY_SYM)
        yield from settle(0.5)
        before = len(spoken)
        pyatspi.Registry.generateKeyboardEvent(0xff0d, None, pyatspi.KEY_SYM)  # Return
        yield from until(lambda: any(k == "focus" and t.endswith(", combo box") for k, t in spoken[before:]),
                         lambda: "%s: the focus did not come back from the popup (heard %r)" % (what, spoken[before:]))
        yield from settle(1.0)
        if text_of(area) != now:
            break
        yield from open_popup()
    picked = text_of(area)
    heard = [(k, t) for k, t in spoken[before:] if k in ("notice", "focus")]
    if picked == now or heard != [("focus", "%s, %s, combo box" % (label, picked))]:
        raise Failed("%s: after a pick in the popup heard %r; the box shows %r (was %r)" % (what, heard, picked, now))


def showing(obj):
    return obj.getState().contains(pyatspi.STATE_SHOWING)


def inbox_takes_new_capture(app, words):
    """The inbox chosen from the sidebar with the keys, then a capture made."""
    # Each Down only once the last move was heard, so none lands beyond the inbox.
    yield from go_to_section(app, LANGUAGE[0], words["inbox"])
    field = yield from until(descendant(app, lambda x: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                                        and x.name == words["field"]), "no capture field")
    text = "收件箱打开时的新记录 %d" % int(time.time())
    field.queryEditableText().setTextContents(text)
    submit = yield from until(descendant(app, lambda x: x.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                         and x.name == words["submit"]), "no submit button")
    submit.queryAction().doAction(0)
    yield from until(descendant(app, lambda x: x.getRole() == pyatspi.ROLE_LIST_ITEM and x.name.startswith(text)
                                and showing(x)),
                     "the new capture has no shown row in the open inbox", 10)


def candidate_editor_speaks(app, words):
    """The new capture's first candidate opened in its editor, then closed."""
    edit = yield from until(descendant(app, lambda x: x.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                       and x.name.startswith(words["edit_candidate"]) and showing(x)),
                            "no button edits a capture's candidate")
    window = yield from opens_spoken(lambda: edit.queryAction().doAction(0), "the candidate editor")
    dialog = yield from until(lambda: next(w for w in app if w.name == window and showing(w)),
                              "the candidate editor did not open")
    field = yield from until(lambda: pyatspi.findDescendant(dialog, lambda x: safe(
        lambda: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and showing(x)
        and x.getState().contains(pyatspi.STATE_EDITABLE) and x.queryText().characterCount > 0, False)),
        "the candidate editor shows no field with text")
    field_read_whole(field, "the candidate editor's field %r" % label_or_name(field))
    yield from combo_values_heard_once(dialog, "the candidate editor", last=True)
    # Save: the focus comes back to the candidate's "Edit content…", not elsewhere.
    before = len(spoken)
    pyatspi.Registry.generateKeyboardEvent(0xff0d, None, pyatspi.KEY_SYM)  # Return
    yield from until(lambda: not any(w.getRole() == pyatspi.ROLE_DIALOG and showing(w) for w in app),
                     "the candidate editor did not close on Save")
    yield from until(lambda: any(k == "focus" for k, _ in spoken[before:]), "no focus after the candidate editor's Save")
    yield from settle(1.0)
    last = [t for k, t in spoken[before:] if k == "focus"][-1]
    if not last.startswith(words["edit_candidate"]):
        raise Failed("after Save in the candidate editor the focus was heard on %r, not %r"
                     % (last, words["edit_candidate"]))


def search_opens_todo(app, words):
    """A todo found by search, reached with Down and opened with Return: the
    opened todo is what is heard, in its own list."""
    field = yield from until(descendant(app, lambda x: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                                        and x.name == words["search"] and showing(x)), "no search field")
    field.queryComponent().grabFocus()
    yield from until(lambda: spoken and spoken[-1] == ("focus", words["search"]),
                     lambda: "the search field never took the focus (heard %r)" % spoken[-3:])
    # Typed as keys: the search follows what the user types.
    pyatspi.Registry.generateKeyboardEvent(0, "ai", pyatspi.KEY_STRING)
    results = yield from until(descendant(app, lambda x: x.getRole() == pyatspi.ROLE_LIST
                                          and x.name == words["results"] and showing(x)), "no search results")
    rows = yield from until(lambda: [(r.getRole(), r.name) for r in results] or None, "no hits")
    hits = [name for role, name in rows if role != pyatspi.ROLE_HEADING]
    heading = rows.index((pyatspi.ROLE_HEADING, words["todos"])) if (pyatspi.ROLE_HEADING, words["todos"]) in rows else -1
    if heading < 0 or heading + 1 >= len(rows):
        raise Failed("no todo among the hits for \"ai\": %r" % rows)
    title = rows[heading + 1][1]
    # A hit says whether its todo is done after its title; the opened row
    # starts with the title.
    opened = title.rsplit("，" if LANGUAGE[0] == "zh" else ", ", 1)[0]
    for _ in range(hits.index(title) + 1):
        before = len(spoken)
        pyatspi.Registry.generateKeyboardEvent(0xff54, None, pyatspi.KEY_SYM)  # Down
        yield from until(lambda: any(k == "focus" for k, _ in spoken[before:]), "Down in the hits moved nowhere", 5)
    # The count of hits is said once typing pauses, which may come after the
    # Down that reached the hit: the focus heard last is what counts.
    yield from until(lambda: [e for e in spoken if e[0] == "focus"][-1:] == [("focus", title)],
                     lambda: "the hit %r was not reached (heard %r)" % (title, spoken[-3:]))
    before = len(spoken)
    pyatspi.Registry.generateKeyboardEvent(0xff0d, None, pyatspi.KEY_SYM)  # Return
    yield from until(lambda: any(k == "focus" and t.startswith(opened) for k, t in spoken[before:]),
                     lambda: "Return on the hit %r was not heard as the todo (heard %r)" % (title, spoken[before:]))
    yield from settle(1.0)
    last = [t for k, t in spoken[before:] if k == "focus"][-1]
    if not last.startswith(opened):
        raise Failed("after the opened todo, the focus moved on to %r" % last)
    # Straight to the todo in its list: every other stop would be spoken over it.
    roles = dict(focus_roles)
    stops = [t for i, (k, t) in enumerate(spoken) if i >= before and k == "focus"
             and not t.startswith(opened) and roles.get(i) != pyatspi.ROLE_LIST]
    if stops:
        raise Failed("Return on the hit passed the focus by %r on the way to the todo" % stops)


def settings_speak(app, words):
    button = yield from until(descendant(app, lambda x: x.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON)
                                         and x.name == words["settings"]), "no settings button")
    yield from opens_spoken(lambda: button.queryAction().doAction(0), "Settings")
    window = yield from until(lambda: next(w for w in app if w.name == words["settings"] and showing(w)),
                              "Settings did not open")
    field = yield from until(descendant(window, lambda x: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                                        and label_or_name(x) == words["base_url"]), "no Base URL field")
    before = len(described)
    field.queryComponent().grabFocus()
    heard = (yield from until(lambda: next((d,) for n, d in described[before:] if n == words["base_url"]),
                              "the Base URL field never took the focus"))[0]
    if not heard.startswith(words["empty"]):
        raise Failed("the empty Base URL field was described as %r" % heard)

    test = yield from until(descendant(window, lambda x: x.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                       and x.name == words["test"]), "no Test connection button")
    before = len(spoken)
    test.queryAction().doAction(0)
    yield from until(lambda: any(k == "notice" for k, _ in spoken[before:]), "Test connection's result was not spoken")

    yield from combo_values_heard_once(window, "Settings", last=True)
    yield from agent_sync_heard(window)
    yield from engine_state_reached(window, LANGUAGE[0])

    browse = yield from until(descendant(window, lambda x: x.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                         and x.name == words["browse"]), "no button to browse agent tasks")
    yield from opens_spoken(lambda: browse.queryAction().doAction(0), "the agent sheet")
    sheet = yield from until(lambda: next(w for w in app if w.getRole() == pyatspi.ROLE_DIALOG and showing(w)),
                             "the agent sheet did not open")
    boxes = yield from until(lambda: [b for b in pyatspi.findAllDescendants(
        sheet, lambda x: x.getRole() == pyatspi.ROLE_CHECK_BOX) if showing(b)] or None,
        "the agent sheet shows no task to tick")
    unnamed = [b for b in boxes if not b.name]
    if unnamed:
        raise Failed("%d of %d check boxes in the agent sheet have no name" % (len(unnamed), len(boxes)))


def data_folder_notice_speaks(language, data_file):
    """A run on a data folder: another program leaves a data file that does
    not read, Ambrel keeps it aside, and the notice that says so is spoken
    once, with the focus left where it was, and its button carries it."""
    words = TEXTS[language]
    desktop = pyatspi.Registry.getDesktop(0)
    app = yield from until(lambda: next(a for a in desktop if a and a.name in ("ambrel", "Ambrel")),
                           "Ambrel never appeared on the accessibility bus", 40)
    field = yield from until(descendant(app, lambda x: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                                        and x.name == words["field"]),
                             "no capture field named %r" % words["field"])
    field.queryComponent().grabFocus()
    yield from until(lambda: count("focus", words["field"], spoken), "the capture field never took focus")
    # A capture makes sure the file exists, as a run that saved leaves it.
    field.queryEditableText().setTextContents("明天下午三点给客户发报价")
    submit = yield from until(descendant(app, lambda x: x.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                         and x.name == words["submit"]), "no %r button" % words["submit"])
    submit.queryAction().doAction(0)
    yield from until(lambda: os.path.exists(data_file), "Ambrel wrote no data file at %s" % data_file)
    yield from settle(3.0)  # the capture's own results are said by now
    field.queryComponent().grabFocus()
    yield from settle(0.5)
    before = len(spoken)
    damaged = data_file + ".other"
    with open(damaged, "w") as out:
        out.write('{"schemaVersion":4,"tasks":[')
    os.rename(damaged, data_file)
    notices = lambda: [t for k, t in spoken[before:] if k == "notice" and ".conflict-" in t]
    heard = (yield from until(notices, lambda: "the data folder's notice was not spoken (heard %r)"
                              % spoken[before:], 30))[0]
    yield from settle(1.5)
    if len(notices()) != 1:
        raise Failed("the data folder's notice was spoken %d times" % len(notices()))
    if any(k == "focus" for k, _ in spoken[before:]):
        raise Failed("the focus moved when the notice was spoken")
    button = yield from until(descendant(app, lambda x: x.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(x)
                                         and x.description and x.description in heard),
                              "no shown button carries the notice's text")
    if not button.description or button.description != heard.split("notification ")[-1]:
        raise Failed("the notice's button says %r, not the notice" % button.description)


AGENT_SYNC_TEXTS = {
    "zh": {"rescan": "重新扫描", "rescanned": "重新扫描完成：", "watcher": "文件夹监控："},
    "en": {"rescan": "Rescan", "rescanned": "Rescan finished: ", "watcher": "Folder watcher: "},
}


def agent_sync_heard(window):
    """Settings → Agent collaboration: Rescan says what it found, and the
    folder watcher's state is a control of its own, heard whole when it takes
    the focus."""
    words = AGENT_SYNC_TEXTS[LANGUAGE[0]]
    rescan = yield from until(descendant(window, lambda x: x.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                         and x.name == words["rescan"]), "no Rescan button")
    before = len(spoken)
    rescan.queryAction().doAction(0)
    yield from until(lambda: any(k == "notice" and words["rescanned"] in t for k, t in spoken[before:]),
                     "Rescan's result was not spoken")
    watcher = yield from until(descendant(window, lambda x: x.name.startswith(words["watcher"])),
                               "the folder watcher's state has no name of its own")
    if not watcher.getState().contains(pyatspi.STATE_FOCUSABLE):
        raise Failed("the folder watcher's state cannot take the focus")
    before = len(spoken)
    watcher.queryComponent().grabFocus()
    yield from until(lambda: count("focus", watcher.name, spoken[before:]),
                     lambda: "the folder watcher's state was not heard on focus (heard %r)" % spoken[before:])


def main():
    language = sys.argv[1] if len(sys.argv) > 1 else "zh"
    data_file = sys.argv[2] if len(sys.argv) > 2 else None
    LANGUAGE[0] = language
    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:showing",
                                           "window:activate", "object:state-changed:active",
                                           "object:state-changed:focused",
                                           "object:property-change:accessible-name",
                                           "object:property-change:accessible-description")
    error = run(data_folder_notice_speaks(language, data_file) if data_file else scenario(language), 100)
    print("heard, as a screen reader would:")
    for kind, text, window in timeline:
        print("  %s: %s  [%s]" % (kind, text, window))
    if error:
        print("screen reader check failed (%s): %s" % (language, error), flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main()
