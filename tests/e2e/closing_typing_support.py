"""Nothing typed is lost when the application goes: with a new task, note or event being typed, or
an open task, note, event or document sheet holding an edited title, the window closed (no tray),
"Quit" chosen in the tray, or the end signal of a log-out keeps what closing the sheet would keep.
The application ends with status 0 each time; the store holds the text, and a restart shows it.
Split over two journeys by the way the application goes, each well inside the journeys' time
limit on a busy machine."""

import os

from documents_support import add_file, tap
from harness import JourneyError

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


def typing_survives(s, exits):
    """Types each case and ends the application each of `exits`' ways, then checks a restart."""
    picked = os.path.join(s.root, "picked", "lease.txt")
    os.makedirs(os.path.dirname(picked))
    with open(picked, "w") as out:
        out.write("the lease")

    # One stored item of each kind, saved the ordinary way.
    app = start(s)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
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
