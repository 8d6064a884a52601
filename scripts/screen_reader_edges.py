"""Every key at an edge says the edge or moves, as scripts/screen-reader-listener.py
hears it: Page Down and Page Up in the records and on the overview move by a
page or say the end; End and Home in the inbox move to its last and first
capture or say the end; Up from the overview's first control and Down from its
last say so instead of leaving the page; Down past the only search result
says so; Home after End in the search results moves to the first hit (past
the group's heading). Said is the notice «已是第一条» / "This is the first
one" or «已是最后一条» / "This is the last one", with the focus left where it
was; moved is one focus elsewhere, with nothing said.

And Settings' state of the local Codex («本机 Codex：未找到 Codex») is reached
with Tab and read whole with its label.
"""

import pyatspi
from gi.repository import Atspi

from screen_reader_lists import WORDS, FocusLog, choose_section, fresh_name, key, shown, showing, tab_into
from screen_reader_steps import Failed, safe, settle, until

UP, DOWN, HOME, END, PAGE_UP, PAGE_DOWN, TAB, BACKSPACE = 0xff52, 0xff54, 0xff50, 0xff57, 0xff55, 0xff56, 0xff09, 0xff08

EDGES = {
    "zh": {"first": "已是第一条", "last": "已是最后一条", "overview": "总览",
           "codex": "本机 Codex：", "codex_switch": "使用本机 Codex（ChatGPT 订阅）"},
    "en": {"first": "This is the first one", "last": "This is the last one", "overview": "Overview",
           "codex": "Local Codex: ", "codex_switch": "Use local Codex (ChatGPT subscription)"},
}


class Heard(FocusLog):
    """The focus events, as FocusLog has them, and the notices shown."""

    def __init__(self):
        super().__init__()
        self.notices = []

    def __call__(self, event):
        if event.type.startswith("object:state-changed:showing"):
            if event.detail1 and safe(event.source.getRole) == pyatspi.ROLE_NOTIFICATION:
                self.notices.append(safe(lambda: event.source.name, ""))
            return
        super().__call__(event)


LISTENED = ("object:state-changed:focused", "object:state-changed:showing", "window:activate",
            "object:property-change:accessible-name")


def key_heard(heard, code, what, said=None):
    """Presses `code`: with `said`, heard once as that notice with the focus
    staying; without, heard as one focus elsewhere with nothing said. The
    name heard last."""
    focus, notices = len(heard.events), len(heard.notices)
    at = heard.events[-1][1] if heard.events else None
    key(code)
    if said:
        yield from until(lambda: heard.notices[notices:], lambda: "%s was heard as nothing (focus: %r)"
                         % (what, heard.told(focus)), 5)
        yield from settle(0.6)  # a focus, or the notice again, would have come by now
        if heard.notices[notices:] != [said] or heard.events[focus:]:
            raise Failed("%s was heard as %r and the focus as %r, not once as %r"
                         % (what, heard.notices[notices:], heard.told(focus), said))
        return at
    yield from until(lambda: heard.events[focus:], lambda: "%s moved nowhere (said: %r)"
                     % (what, heard.notices[notices:]), 5)
    yield from settle(0.6)
    if heard.notices[notices:] or heard.events[-1][1] == at:
        raise Failed("%s was heard as %r, saying %r: not a move" % (what, heard.told(focus), heard.notices[notices:]))
    return heard.events[-1][1]


def fresh_shown(app, predicate):
    """The shown control `predicate` picks, its state asked afresh. The
    walk steps over objects that are gone (rows a lazy list let go of as
    the page keys moved through it), where pyatspi's own walk stops."""
    def found():
        stack = [app]
        while stack:
            node = stack.pop()
            for i in reversed(range(safe(lambda: node.childCount, 0) or 0)):
                child = safe(lambda: node.getChildAtIndex(i))
                if child is None:
                    continue
                if safe(lambda: predicate(child), False):
                    Atspi.Accessible.clear_cache(child)
                    if showing(child):
                        return child
                stack.append(child)
        return None
    return found


def lead_in(code):
    """A key that leads to an edge, which it may already be at."""
    key(code)
    yield from settle(0.8)


def searched(heard, app, words, field, query):
    """Searches for `query` as typed (the search follows what is typed, and
    Backspace is a key any text can end with); the hits' names."""
    focus = len(heard.events)
    field.queryComponent().grabFocus()
    yield from until(lambda: heard.since(focus) or safe(lambda: field.getState().contains(pyatspi.STATE_FOCUSED)),
                     "the search field never took the focus", 5)
    field.queryEditableText().setTextContents(query + " ")
    key(BACKSPACE)
    results = yield from until(fresh_shown(app, lambda x: x.getRole() == pyatspi.ROLE_LIST
                                           and x.name == words["results"]), "no search results for %r" % query)
    # The search reads its records a part at a time, and says their count
    # once typing pauses: both are done by now.
    yield from settle(1.5)
    return [fresh_name(r) for r in results if safe(r.getRole) == pyatspi.ROLE_LIST_ITEM]


def edges_said(app, language):
    words, edges = WORDS[language], EDGES[language]
    heard = Heard()
    pyatspi.Registry.registerEventListener(heard, *LISTENED)
    try:
        # The records: a page down moves; at the end it says so, and so does
        # a page up at the top.
        yield from choose_section(heard, app, words, words["records"])
        frame = yield from until(shown(app, lambda x: x.getRole() in (pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL)
                                       and fresh_name(x) == words["records"]), "the records are not shown", 5)
        yield from tab_into(heard, frame, pyatspi.ROLE_LIST_ITEM, "the records")
        yield from key_heard(heard, PAGE_DOWN, "Page Down in the records")
        yield from lead_in(END)
        yield from key_heard(heard, PAGE_DOWN, "Page Down on the last record", edges["last"])
        yield from key_heard(heard, HOME, "Home in the records")
        yield from key_heard(heard, PAGE_UP, "Page Up on the first record", edges["first"])

        # The inbox: End and Home move to the last and first capture, and
        # say the edge when the focus is there already.
        yield from choose_section(heard, app, words, words["inbox"])
        inbox = yield from until(shown(app, lambda x: x.getRole() in (pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL)
                                       and fresh_name(x) == words["inbox"]), "the inbox is not shown", 5)
        yield from tab_into(heard, inbox, pyatspi.ROLE_LIST_ITEM, "the inbox")
        yield from key_heard(heard, END, "End in the inbox")
        yield from key_heard(heard, END, "End on the last capture", edges["last"])
        yield from key_heard(heard, HOME, "Home in the inbox")
        yield from key_heard(heard, HOME, "Home on the first capture", edges["first"])

        # Search results: Home after End; Down past the only hit. (Before
        # the overview, which folds the search field away once scrolled.)
        # Its showing state is asked afresh, as the window changed under it.
        field = yield from until(fresh_shown(app, lambda x: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                                             and x.name == words["search"]), "no search field")
        hits = yield from searched(heard, app, words, field, words["query"])
        if len(hits) < 3:
            raise Failed("the search for %r found only %r" % (words["query"], hits))
        yield from key_heard(heard, DOWN, "Down from the search field")
        yield from key_heard(heard, END, "End in the search results")
        first = yield from key_heard(heard, HOME, "Home after End in the search results")
        if first != hits[0]:
            raise Failed("Home after End in the search results was heard on %r, not the first hit %r" % (first, hits[0]))
        # A hit's title (its name up to the first comma), which only that hit holds.
        for query in [h.split("，")[0].split(", ")[0] for h in hits][:8]:
            only = yield from searched(heard, app, words, field, query)
            if len(only) == 1:
                yield from key_heard(heard, DOWN, "Down from the search field")
                yield from key_heard(heard, DOWN, "Down past the only search result", edges["last"])
                break
        else:
            raise Failed("no hit of %r was found alone by its title" % hits)
        field.queryEditableText().setTextContents("")

        # The overview, entered with Tab from the sidebar: its ends are said,
        # not left for the sidebar or the capture field.
        yield from choose_section(heard, app, words, edges["overview"])
        focus = len(heard.events)
        key(TAB)
        yield from until(lambda: heard.since(focus), "Tab from the sidebar moved nowhere", 5)
        yield from settle(0.4)
        yield from lead_in(HOME)  # on its first control already, or moved there
        yield from key_heard(heard, UP, "Up from the overview's first control", edges["first"])
        yield from key_heard(heard, PAGE_DOWN, "Page Down on the overview")
        yield from lead_in(END)
        yield from key_heard(heard, PAGE_DOWN, "Page Down on the overview's last control", edges["last"])
        yield from key_heard(heard, DOWN, "Down from the overview's last control", edges["last"])
        yield from lead_in(HOME)  # the search field unfolds again
    finally:
        pyatspi.Registry.deregisterEventListener(heard, *LISTENED)


def engine_state_reached(window, language):
    """In Settings: Tab from the local Codex switch reaches that engine's
    state, read with its label («本机 Codex：未找到 Codex»)."""
    edges = EDGES[language]
    heard = FocusLog()
    listened = ("object:state-changed:focused",)
    pyatspi.Registry.registerEventListener(heard, *listened)
    try:
        switch = yield from until(lambda: pyatspi.findDescendant(window, lambda x: safe(
            lambda: x.getRole() == pyatspi.ROLE_CHECK_BOX and x.name == edges["codex_switch"], False)),
            "no switch %r in Settings" % edges["codex_switch"])
        switch.queryComponent().grabFocus()
        yield from until(lambda: heard.events, "the local Codex switch never took the focus", 5)
        for _ in range(4):
            focus = len(heard.events)
            key(TAB)
            yield from until(lambda: heard.since(focus), "Tab from the local Codex switch moved nowhere", 5)
            yield from settle(0.3)
            name = heard.events[-1][1]
            if name.startswith(edges["codex"]) and len(name) > len(edges["codex"]):
                return
        raise Failed("Tab from the local Codex switch never reached its state (heard %r)" % heard.told(0))
    finally:
        pyatspi.Registry.deregisterEventListener(heard, *listened)
