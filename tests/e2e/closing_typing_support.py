"""Nothing typed is lost when the application goes: with a new task, note or event being typed, or
an open task, note, event or document sheet holding an edited title, the window closed (no tray),
"Quit" chosen in the tray, or the end signal of a log-out keeps what closing the sheet would keep.
The application ends with status 0 each time; the store holds the text, and a restart shows it.
Split over two journeys by the way the application goes, each well inside the journeys' time
limit on a busy machine."""

import os

from documents_support import add_file, tap
from harness import JourneyError, _wait

CLOSE_SHEET = "Save and close. Long-press to close without saving."
TRAY_QUIT = "Quit"

# Per kind: the module, the add button, the title field, the box, and how a stored item is found.
KINDS = {
    "task": ("Tasks", "New Task", "What needs to be done?", "tasks"),
    "note": ("Notes", "New Note", "Note title", "notes"),
    "event": ("Events", "New Event", "Event name", "events_items"),
    "document": ("Documents", None, "Note title", "media_items"),
}

# What is typed when the application goes: a new item, or an edit in the sheet of a stored one.
CASES = [("task", "new"), ("task", "edit"), ("note", "new"), ("note", "edit"), ("event", "new"),
         ("event", "edit"), ("document", "edit")]


def stored_texts(s, box):
    """The latest value of every live record of the box, as text."""
    return [str(value) for value in s.stored_values(box).values()]


def open_stored(app, kind, title):
    """Opens the sheet of the stored item that carries `title`."""
    if kind == "event":
        app.find_starting("push_button", f"{title}, ").click()
    elif kind == "document":
        tap(app.session, app.find("list_item", title))
    else:
        app.click("list_item", title)


def type_title(app, kind, state, title, current):
    module, add, field, _ = KINDS[kind]
    app.click("push_button", module)
    if state == "new":
        app.click("push_button", add)
    else:
        open_stored(app, kind, current)
    app.find("text", field).type(title)


def leave(s, app, exit, known):
    """Ends the application `exit`'s way; `known`: the tray's items before this start."""
    if exit == "window closed":
        app.close_window()
        status = app.ended()
    elif exit == "tray":
        s.tray.item(after=known)
        s.tray.click(TRAY_QUIT)
        status = app.ended()
    else:
        app.stop()
        status = app.exit_status
    if status != 0:
        raise JourneyError(f"desktop_host ended with status {status} ({exit})")


def start(s):
    app = s.start()
    # Tall enough for every sheet without scrolling.
    app.resize(1600, 1000)
    return app


def start_as_guest_with_a_file(s):
    """A guest's first start, with a file ready to be picked as a document."""
    picked = os.path.join(s.root, "picked", "lease.txt")
    os.makedirs(os.path.dirname(picked))
    with open(picked, "w") as out:
        out.write("the lease")
    app = start(s)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    return app, picked


def typing_survives(s, exits):
    """Types each case and ends the application each of `exits`' ways, then checks a restart."""
    # One stored item of each kind, saved the ordinary way.
    app, picked = start_as_guest_with_a_file(s)
    current = {}
    for kind in ("task", "note", "event"):
        module, add, field, _ = KINDS[kind]
        app.click("push_button", module)
        if kind == "event":
            app.click("push_button", "Upcoming Events")
        app.click("push_button", add)
        current[kind] = f"Stored {kind}"
        app.find("text", field).type(current[kind])
        app.click("push_button", CLOSE_SHEET)
        app.absent("push_button", CLOSE_SHEET)
    app.click("push_button", "Documents")
    add_file(app, s.keyboard, picked)
    current["document"] = "lease.txt"
    app.stop()

    typed = {kind: [] for kind in KINDS}
    for exit in exits:
        if exit == "tray":
            s.start_tray_watcher()
        for kind, state in CASES:
            known = s.tray.registered() if s.tray else 0
            app = start(s)
            title = f"{kind} {state} before {exit}"
            type_title(app, kind, state, title, current[kind])
            leave(s, app, exit, known)
            box = KINDS[kind][3]
            if not any(title in text for text in stored_texts(s, box)):
                raise JourneyError(f"the {state} {kind} typed before '{exit}' was not kept")
            if state == "edit":
                current[kind] = title
            typed[kind].append(title)

    # After a restart every kept item is shown (the edited ones under their last title).
    if s.tray:
        s.tray.close()
        s.tray = None
    app = start(s)
    for kind in ("task", "note"):
        app.click("push_button", KINDS[kind][0])
        for title in typed[kind]:
            if "edit" not in title or title == current[kind]:
                app.find("list_item", title)
    app.click("push_button", "Events")
    for title in typed["event"]:
        if "edit" not in title or title == current["event"]:
            app.find_starting("push_button", f"{title}, ")
    app.click("push_button", "Documents")
    app.find("list_item", current["document"])
    app.stop()


# Per kind: the module, the add button, the field typed into instead of the title, and the box.
# A document is only ever edited: its title is cleared first.
UNTITLED = {
    "note": ("Notes", "New Note", "Edit Note", "notes"),
    "task": ("Tasks", "New Task", "Add notes...", "tasks"),
    "event": ("Events", "New Event", "Description", "events_items"),
    "document": ("Documents", None, "Add notes...", "media_items"),
}


def type_untitled(s, app, kind, text):
    """Opens a new item's sheet (a document's: with its title cleared) and types `text` into its
    other field, leaving the title empty: closing such a sheet would ask before discarding."""
    module, add, field, _ = UNTITLED[kind]
    app.click("push_button", module)
    if add:
        app.click("push_button", add)
    else:
        tap(s, app.find("list_item", "lease.txt"))
        app.find("text", "Note title").click()
        s.keyboard.press_keys("ctrl+a")
        s.keyboard.press_keys("BackSpace")
        if not _wait(lambda: app.find("text", "Note title").text == ""):
            raise JourneyError("the document's title was not cleared")
    box = app.find("text", field)
    box.click()
    s.keyboard.type_text(text)
    if not _wait(lambda: text in box.text):
        raise JourneyError(f"'{text}' did not reach the {kind}'s {field}")


def untitled_typing_survives(s, exits):
    """A new note with a body, a new task with notes, a new event with a description and a
    document with notes, each without a title, kept when the application goes each of `exits`'
    ways; a restart shows what was typed."""
    app, picked = start_as_guest_with_a_file(s)
    app.click("push_button", "Events")
    app.click("push_button", "Upcoming Events")
    app.click("push_button", "Documents")
    add_file(app, s.keyboard, picked)
    app.stop()

    typed = {}
    for exit in exits:
        if exit == "tray" and not s.tray:
            s.start_tray_watcher()
        for kind in UNTITLED:
            known = s.tray.registered() if s.tray else 0
            app = start(s)
            text = f"{kind} typed without a title before {exit}"
            type_untitled(s, app, kind, text)
            leave(s, app, exit, known)
            if not any(text in stored for stored in stored_texts(s, UNTITLED[kind][3])):
                raise JourneyError(f"the untitled {kind} typed before '{exit}' was not kept")
            typed.setdefault(kind, []).append(text)

    # After a restart each kept text is there to be read: the untitled note, task and event
    # listed without a title, the document under its file's name.
    if s.tray:
        s.tray.close()
        s.tray = None
    app = start(s)
    for kind, texts in typed.items():
        module, _, field, _ = UNTITLED[kind]
        app.click("push_button", module)
        if kind in ("note", "task"):
            items = _wait(lambda: app.find_all("list_item", ""))
        elif kind == "event":
            items = [app.find_starting("push_button", "Untitled, ")]
        else:
            items = [app.find("list_item", "lease.txt")]
        if not items:
            raise JourneyError(f"no untitled {kind} is listed after a restart")
        tap(s, items[0])
        shown = app.find("text", field).text
        if not any(text in shown for text in texts):
            raise JourneyError(f"the untitled {kind} shows '{shown}' after a restart")
        app.press("Escape")
        app.absent("text", field)
    app.stop()
