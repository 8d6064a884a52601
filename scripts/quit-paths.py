#!/usr/bin/python3
"""Every way out of a real Ambrel with an editor or a dialog open.

Started by scripts/check-quit-paths inside a private session bus with the
accessibility bus running. Each case starts Ambrel on an X screen of its own
(Xvfb with openbox, as on a desktop), on one data folder shared by the cases,
opens what the case needs through the accessibility objects, types through
XTest as a keyboard does, and then ends the run:

  * SIGTERM, SIGHUP and the X server ended with the todo editor or the
    candidate editor open (a title typed): the run ends through the normal quit (exit 0 for a
    signal, the display's own quit for the X server) well within the
    3-second emergency end, the edit does not reach the data file, and the
    next start says which edit was not kept, with the typed title, in a
    message box; with that box open, the same way out ends that run the
    same way;
  * Ctrl+Q inside either editor: asked, since the edit would be lost;
    Discard ends the run at once and the edit is not saved; with nothing
    typed, no question;
  * Ctrl+Q, SIGTERM and the X server ended with text in the capture field:
    nothing is asked, and the next start puts the text back in the field
    and says so.

The todo editor is opened as from the keyboard (Return on the current row
of the todo list), the candidate editor by its button's action.

Usage: quit-paths.py <ambrel program> <work folder> [<home>]
  <home>: a home to start from (its data/ and config/ are copied in), such
  as the one the start-up benchmark keeps with AMBREL_BENCH_KEEP_HOME, to
  time every way out on a large data file.
"""

import shutil

import json
import os
import signal
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi

from desktop_session import Failed, Screen, safe, until

PROGRAM, WORK = sys.argv[1], sys.argv[2]
SEED = sys.argv[3] if len(sys.argv) > 3 else None
HOME = os.path.join(WORK, "home")
DATA_FILE = os.path.join(HOME, "data", "Ambrel", "ambrel-v1.json")
# The emergency end comes at 3 s; the normal quit takes a fraction of that.
BOUND = 2.5

CAPTURE_FIELD = "快速记录"
SUBMIT = "AI整理"
CONFIRM = "确认保存"
EDIT_CANDIDATE = "编辑内容…"
TITLE = "标题"
DISCARD = "丢弃更改并退出"
# What the next start says of an edit not kept, by editor; the title as typed.
NOT_KEPT = {"todo": "待办“%s”的编辑还没有保存，没有保留；当时输入的标题是“%s”",
            "candidate": "候选项“%s”的编辑还没有保存，没有保留；当时输入的标题是“%s”"}
EDITORS = ("todo", "candidate")
# What the next start says on the status line of text it put back in the capture field.
DRAFT_BACK = "上次退出时输入框中的文字已放回输入框。"

XK_CONTROL_L = 0xFFE3
XK_Q = 0x71
XK_END = 0xFF57
XK_DOWN = 0xFF54
XK_RETURN = 0xFF0D
SIDEBAR = "栏目"
INBOX = "待整理"
ALL_TODOS = "全部待办"


def focused(obj):
    """Whether `obj` has the focus now, not as the cache last had it."""
    Atspi.Accessible.clear_cache(obj)
    return obj.getState().contains(pyatspi.STATE_FOCUSED)


class Run:
    """One Ambrel run on the shared home, on `screen`."""

    def __init__(self, screen):
        self.screen = screen
        for folder in ("config", "data", "cache", "state", "runtime"):
            os.makedirs(os.path.join(HOME, folder), mode=0o700, exist_ok=True)
        env = dict(os.environ, HOME=HOME, DISPLAY=screen.display, QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=os.path.join(HOME, "config"), XDG_DATA_HOME=os.path.join(HOME, "data"),
                   XDG_CACHE_HOME=os.path.join(HOME, "cache"), XDG_STATE_HOME=os.path.join(HOME, "state"),
                   XDG_RUNTIME_DIR=os.path.join(HOME, "runtime"), AMBREL_LANGUAGE="zh-Hans", TZ="UTC",
                   LC_ALL="C.UTF-8", PATH="/usr/bin:/bin", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1", ASAN_OPTIONS="detect_leaks=0")
        self.log = open(os.path.join(WORK, "ambrel.log"), "a+")
        self.log.write("---- start\n")
        self.log.flush()
        self.start_of_log = self.log.tell()
        self.process = subprocess.Popen([PROGRAM], env=env, stdout=self.log, stderr=self.log)
        desktop = pyatspi.Registry.getDesktop(0)
        pid = self.process.pid
        self.app = until(lambda: next(a for a in desktop if a and a.get_process_id() == pid),
                         "Ambrel never appeared on the accessibility bus", 90)
        self.find(lambda x: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and x.name == CAPTURE_FIELD,
                  "no capture field", 90)

    def find(self, predicate, what, seconds=30):
        return until(lambda: pyatspi.findDescendant(self.app, lambda x: safe(lambda: predicate(x), False)),
                     what, seconds)

    def button(self, name, what, starts=False, seconds=30):
        def match(x):
            if x.getRole() != pyatspi.ROLE_PUSH_BUTTON or not x.getState().contains(pyatspi.STATE_SHOWING):
                return False
            return x.name.startswith(name) if starts else x.name == name
        return self.find(match, what, seconds)

    def buttons(self):
        """The names of the shown buttons, to say what was there instead."""
        found = []
        pyatspi.findAllDescendants(self.app, lambda x: safe(lambda: x.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                                             and x.getState().contains(pyatspi.STATE_SHOWING)
                                                             and found.append(x.name), False))
        return found

    def go_to(self, section):
        """Moves the sidebar's current row to `section` with Down, from the top."""
        sidebar = self.find(lambda x: x.getRole() == pyatspi.ROLE_LIST and x.name == SIDEBAR, "no sidebar")
        sidebar.queryComponent().grabFocus()

        def current():
            for row in sidebar:
                Atspi.Accessible.clear_cache(row)
                if safe(lambda: row.getState().contains(pyatspi.STATE_FOCUSED), False):
                    return row.name.split("，")[0]
            return None

        until(current, "the sidebar took no focus")
        for _ in range(15):
            at = current()
            if at == section:
                return
            self.screen.keyboard.press(XK_DOWN)
            until(lambda: current() and current() != at, "Down moved nowhere in the sidebar", 10)
        raise Failed("the sidebar never reached %r" % section)

    def dialog(self):
        return safe(lambda: next(w for w in self.app if w.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)
                                 and w.getState().contains(pyatspi.STATE_SHOWING)))

    def said(self, text):
        """A shown label of a dialog holding `text`."""
        window = self.dialog()
        return window and pyatspi.findDescendant(
            window, lambda x: safe(lambda: x.getRole() == pyatspi.ROLE_LABEL and text in x.name, False))

    def status_says(self, text):
        """The capture field's status line holds `text`."""
        return self.find(lambda x: x.getRole() == pyatspi.ROLE_STATUS_BAR and text in x.name,
                         "the status line never said %r" % text)

    def focus_in_dialog(self):
        window = self.dialog()
        found = []
        if window:
            pyatspi.findAllDescendants(window, lambda x: safe(lambda: focused(x) and found.append(
                (x.getRoleName(), x.name)), False))
        return window and window.name, found

    def title_field(self, editor):
        """The open editor's title field (not another window's)."""
        window = until(self.dialog, "%s is not open" % editor)
        return until(lambda: pyatspi.findDescendant(window, lambda x: safe(
            lambda: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and x.name == TITLE, False)),
            "%s has no title field" % editor)

    def took_keyboard(self, editor):
        """The editor took the keyboard when it opened: its window is the
        active one and a control of it has the focus, with nothing asked."""
        until(lambda: self.focus_in_dialog()[1],
              lambda: "the %s took no keyboard focus when it opened (active: %r)" % (editor, [
                  w.name for w in self.app if safe(lambda: w.getState().contains(pyatspi.STATE_ACTIVE))]), 10)

    def type_title(self, editor, typed):
        """Puts the focus in the editor's title field and types at its end."""
        field = self.title_field(editor)
        self.took_keyboard(editor)
        # Where the user clicks: the candidate editor starts on its type box.
        field.queryComponent().grabFocus()
        until(lambda: focused(field), lambda: "the title field took no focus (focused: %r)" % (self.focus_in_dialog(),))
        before = field.queryText().getText(0, -1)
        self.screen.keyboard.press(XK_END)
        self.screen.keyboard.type(typed)
        until(lambda: field.queryText().getText(0, -1) == before + typed,
              lambda: "the title field holds %r" % safe(lambda: field.queryText().getText(0, -1)))
        return before

    def open_editor(self, which):
        if which == "candidate":
            self.go_to(INBOX)
            self.button(EDIT_CANDIDATE, lambda: "no button opens the candidate editor (shown: %r)" % self.buttons(),
                        starts=True).queryAction().doAction(0)
        else:
            self.go_to(ALL_TODOS)
            todos = self.find(lambda x: x.getRole() == pyatspi.ROLE_LIST and x.name == ALL_TODOS
                              and x.childCount > 0, "no todo list")
            todos.queryComponent().grabFocus()
            until(lambda: any(safe(lambda: focused(row), False) for row in todos), "no todo row took the focus")
            self.screen.keyboard.press(XK_RETURN)
        until(self.dialog, "the %s editor did not open" % which)

    def ended_within(self, seconds):
        start = time.monotonic()
        try:
            self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failed("still running a minute on")
        took = time.monotonic() - start
        if took > seconds:
            raise Failed("ended only after %.2f s" % took)
        return took

    def output(self):
        self.log.flush()
        self.log.seek(self.start_of_log)
        return self.log.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def prepare():
    """A data file with a todo and a capture waiting for review: two captures
    split by the on-device rules, the first confirmed."""
    if SEED:
        for folder in ("data", "config"):
            shutil.copytree(os.path.join(SEED, folder), os.path.join(HOME, folder), dirs_exist_ok=True)
    screen = Screen()
    try:
        run = Run(screen)
        for text in ("明天下午三点给客户发报价", "周五上午十点去银行办卡"):
            field = run.find(lambda x: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                             and x.name == CAPTURE_FIELD, "no capture field")
            field.queryEditableText().setTextContents(text)
            run.button(SUBMIT, "no submit button").queryAction().doAction(0)
            until(lambda: text in open(DATA_FILE, encoding="utf-8").read()
                  and "needs_review" in open(DATA_FILE, encoding="utf-8").read(),
                  "the capture %r was not split" % text)
        run.go_to(INBOX)
        run.button(CONFIRM, lambda: "nothing to confirm (shown: %r)" % run.buttons(), starts=True).queryAction().doAction(0)
        until(lambda: todo_titles(), "the confirmed capture made no todo")
        run.process.send_signal(signal.SIGTERM)
        run.ended_within(BOUND)
    finally:
        screen.end()


def todo_titles():
    with open(DATA_FILE, encoding="utf-8") as data:
        return sorted(task["title"] for task in json.load(data).get("tasks", []))


def end_by(run, screen, how):
    """Ends `run` by `how` ("SIGTERM", "SIGHUP" or "display": its X server
    ended) and checks it took the normal quit in time; gives the time."""
    if how == "display":
        screen.keyboard.close()
        screen.server.terminate()
        took = run.ended_within(BOUND)
        if "the display went; quitting" not in run.output():
            raise Failed("not through the display's own quit: %s" % run.output()[-2000:])
        return took
    run.process.send_signal(signal.SIGTERM if how == "SIGTERM" else signal.SIGHUP)
    took = run.ended_within(BOUND)
    if run.process.returncode != 0:
        raise Failed("exit code %d" % run.process.returncode)
    return took


def editor_case(which, how, typed):
    """Ends a run with the `which` editor open and `typed` typed into its
    title by `how`; gives what the next start must say."""
    screen = Screen()
    try:
        run = Run(screen)
        try:
            run.open_editor(which)
            before = run.type_title(which + " editor", typed)
            titles = todo_titles()
            took = end_by(run, screen, how)
        finally:
            run.stop()
        if todo_titles() != titles:
            raise Failed("the unsaved edit reached the data file")
        print("  %s with the %s editor open: ended in %.2f s" % (how, which, took), flush=True)
        return NOT_KEPT[which] % (before, before + typed)
    finally:
        screen.end()


def box_case(how, expected):
    """The next start says the edit that was not kept, typed title and all,
    in a message box; with that box up, `how` ends the run through the
    normal quit all the same."""
    screen = Screen()
    try:
        run = Run(screen)
        try:
            until(lambda: run.said(expected), "the next start did not say %r" % expected)
            took = end_by(run, screen, how)
        finally:
            run.stop()
        print("  %s with a message box open: ended in %.2f s" % (how, took), flush=True)
    finally:
        screen.end()


def quit_key_case(which, typed):
    """Ctrl+Q inside the `which` editor: with a typed title it asks, and
    Discard ends the run at once without the edit; with nothing typed it
    quits."""
    screen = Screen()
    try:
        run = Run(screen)
        try:
            run.open_editor(which)
            data = open(DATA_FILE, encoding="utf-8").read()
            if typed:
                run.type_title(which + " editor", typed)
            else:
                title = run.title_field("the %s editor" % which)
                run.took_keyboard("%s editor" % which)
                title.queryComponent().grabFocus()
                until(lambda: focused(title), "the title field took no focus")
            screen.keyboard.chord(XK_CONTROL_L, XK_Q)
            if typed:
                run.button(DISCARD, "Ctrl+Q in the editor asked nothing").queryAction().doAction(0)
            took = run.ended_within(BOUND)
            if run.process.returncode != 0:
                raise Failed("exit code %d" % run.process.returncode)
        finally:
            run.stop()
        if open(DATA_FILE, encoding="utf-8").read() != data:
            raise Failed("the discarded edit reached the data file")
        print("  Ctrl+Q in the %s editor, %s: ended in %.2f s"
              % (which, "asked, discarded" if typed else "nothing typed", took), flush=True)
    finally:
        screen.end()


def capture_field(run):
    return run.find(lambda x: x.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and x.name == CAPTURE_FIELD,
                    "no capture field")


def draft_case(how, typed):
    """Text left in the capture field at a quit by `how` ("Ctrl+Q", a signal
    or "display") is not lost: the run ends without a question, and the next
    start puts it back in the field and says so."""
    screen = Screen()
    try:
        run = Run(screen)
        try:
            field = capture_field(run)
            field.queryComponent().grabFocus()
            until(lambda: focused(field), "the capture field took no focus")
            run.screen.keyboard.type(typed)
            until(lambda: field.queryText().getText(0, -1) == typed,
                  lambda: "the capture field holds %r" % safe(lambda: field.queryText().getText(0, -1)))
            if how == "Ctrl+Q":
                screen.keyboard.chord(XK_CONTROL_L, XK_Q)
                took = run.ended_within(BOUND)
                if run.process.returncode != 0:
                    raise Failed("exit code %d" % run.process.returncode)
            else:
                took = end_by(run, screen, how)
        finally:
            run.stop()
    finally:
        screen.end()
    screen = Screen()
    try:
        run = Run(screen)
        try:
            field = capture_field(run)
            until(lambda: field.queryText().getText(0, -1) == typed,
                  lambda: "the next start's capture field holds %r" % safe(lambda: field.queryText().getText(0, -1)))
            # Said on the status line: news, with no dialog to dismiss.
            run.status_says(DRAFT_BACK)
            if run.dialog():
                raise Failed("the next start opened a dialog: %r" % safe(lambda: run.dialog().name))
            # Emptied, so that the next case starts with an empty field.
            field.queryEditableText().setTextContents("")
            until(lambda: field.queryText().getText(0, -1) == "", "the capture field was not emptied")
            end_by(run, screen, "SIGTERM")
        finally:
            run.stop()
        print("  %s with text in the capture field: ended in %.2f s, the text back at the next start"
              % (how, took), flush=True)
    finally:
        screen.end()


def main():
    outcomes = []

    def case(name, call, *args):
        try:
            value = call(*args)
            outcomes.append(True)
            return value
        except Failed as failure:
            outcomes.append(False)
            print("FAIL %s: %s" % (name, failure), flush=True)
            return None

    try:
        prepare()
    except Failed as failure:
        print("could not prepare the data: %s" % failure)
        sys.exit(1)
    number = 0
    for how in ("SIGTERM", "SIGHUP", "display"):
        for which in EDITORS:
            number += 1
            expected = case("%s with the %s editor" % (how, which), editor_case, which, how, "x%d" % number)
            if expected:
                case("%s with the message box that says it" % how, box_case, how, expected)
    for which in EDITORS:
        case("Ctrl+Q in the %s editor with a typed title" % which, quit_key_case, which, "q")
        case("Ctrl+Q in the %s editor with nothing typed" % which, quit_key_case, which, "")
    for how, typed in (("Ctrl+Q", "draft one"), ("SIGTERM", "draft two"), ("display", "draft three")):
        case("%s with text in the capture field" % how, draft_case, how, typed)
    failed = outcomes.count(False)
    print("%d passed, %d failed" % (len(outcomes) - failed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
