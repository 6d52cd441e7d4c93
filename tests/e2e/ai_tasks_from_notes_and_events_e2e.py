"""The notes and events AI tools turn a note's action items and an event's preparation into tasks
through one flow: the user chooses the task list (the Inbox first, made when it is missing), the
tasks appear there with the keep-or-undo card, Undo takes back exactly them and leaves the Inbox;
the tasks kept are there after a restart."""

import json
import os

import harness
from harness import JourneyError, journey, main

EMAIL = "ann@example.com"
TOKEN = "tok-ann"
STAMP = "2024-01-01T00:00:00.000Z"
SYNC_CURSOR = "2024-01-01T00:00:01.000Z"
CLOSE_SHEET = "Save and close. Long-press to close without saving."
NOTE_TITLE = "Kick-off"
NOTE_BODY = "Send the agenda. Book the room. Order lunch for six."
EVENT_NAME = "Board meeting"
FROM_NOTE = ["Send the agenda", "Book the room", "Order lunch"]
FROM_EVENT = ["Print the slides", "Read the minutes", "Charge the laptop"]
CARD = "AI added 3 tasks. Accept to keep them or Undo to remove them."
LISTS = ("Inbox", "Work", "Home")


def drafts(texts):
    # The first with two subtasks.
    tasks = [{"text": text, "notes": ""} for text in texts]
    tasks[0]["subtasks"] = [{"text": "Draft it"}, {"text": "Send it"}]
    return {"tasks": tasks}


def backend_routes():
    def stamps():
        return {"created_at": STAMP, "updated_at": STAMP, "deleted_at": None, "version": 1}
    empty = {"cursor": SYNC_CURSOR, "synced_at": SYNC_CURSOR}
    tasks = dict(empty)
    tasks["lists"] = [{"id": "list-work", "name": "Work", "sort_order": 0, **stamps()},
                      {"id": "list-home", "name": "Home", "sort_order": 1, **stamps()}]
    tasks["tasks"] = []
    routes = [
        {"method": "GET", "path": "/api/auth/me", "json": {"email": EMAIL, "name": "Ann"}},
        {"method": "POST", "path": "/api/sync/tasks", "json": tasks},
        {"method": "POST", "path": "/api/ai/tasks/from-note", "json": drafts(FROM_NOTE)},
        {"method": "POST", "path": "/api/ai/tasks/from-event", "json": drafts(FROM_EVENT)},
        {"method": "POST", "path": "/notifications/reminders/pull", "json": {"cursor": SYNC_CURSOR}},
    ]
    for module in ("notes", "events", "calendar-links", "profile", "documents", "scratchpad"):
        routes.append({"method": "POST", "path": f"/api/sync/{module}", "json": empty})
    return routes


def list_choice(app):
    """The rows of the "Which list?" dialog, top to bottom (the left menu may carry buttons of the
    same names: the dialog's lie right of them)."""
    app.find("label", "Which list?")
    harness._pump(0.5)
    rows = [w for w in app.find_all("push_button") if w.name in LISTS]
    column = max(w.center()[0] for w in rows)
    rows = sorted((w for w in rows if abs(w.center()[0] - column) < 40), key=lambda w: w.center()[1])
    return rows


def choose_list(app, name, expected):
    rows = list_choice(app)
    names = [w.name for w in rows]
    if names != expected:
        raise JourneyError(f"the list choice offers {names}, expected {expected}")
    rows[names.index(name)].click()
    app.absent("label", "Which list?")


def task_texts(app):
    """The task rows shown (the left menu's lists are rows too)."""
    return sorted(row.name for row in app.find_all("list_item") if row.name and row.name not in LISTS)


def open_inbox(app):
    app.click("push_button", "Tasks")
    app.find("push_button", "Work")
    harness._pump(0.5)
    min(app.find_all("push_button", "Inbox"), key=lambda w: w.center()[0]).click()


def keep_today_panel_closed(s):
    """The event of today would open the Today panel at the restart; this journey does not look
    at it (the seeded preferences are the journey's own, so the harness leaves them)."""
    path = os.path.join(s.data_home, harness.APP_ID, "preferences.json")
    with open(path) as f:
        preferences = json.load(f)
    preferences["show_today_on_first_run"] = False
    with open(path, "w") as out:
        json.dump(preferences, out)


@journey(keyring=True)
def action_items_and_event_preparation_become_tasks_in_the_chosen_list(s):
    s.start_backend(backend_routes())
    s.sign_in_as_earlier_version(EMAIL, "Ann", TOKEN)
    keep_today_panel_closed(s)
    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Tasks")
    app.find("push_button", "Work")
    app.find("push_button", "Home")
    app.absent("push_button", "Inbox")

    # A note with three action items.
    app.click("push_button", "Notes")
    app.click("push_button", "New Note")
    app.find("text", "Note title").type(NOTE_TITLE)
    app.find("text", "Edit Note").type(NOTE_BODY)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("list_item", NOTE_TITLE)

    # Its action items, into a new Inbox offered first; on the card, then undone.
    app.click("push_button", "AI Tools")
    app.click("push_button", "Action items to tasks")
    harness._pump(0.5)
    max(app.find_all("push_button", NOTE_TITLE), key=lambda w: w.center()[0]).click()
    choose_list(app, "Inbox", ["Inbox", "Work", "Home"])
    app.find("label", CARD)
    open_inbox(app)
    for text in FROM_NOTE:
        app.find("list_item", text)
    app.click("push_button", "Undo")
    for text in FROM_NOTE:
        app.absent("list_item", text)
    app.absent("push_button", "Accept")
    if task_texts(app):
        raise JourneyError(f"the Inbox holds {task_texts(app)} after the undo")
    app.find("push_button", "Work")

    # An event today: its preparation goes to the Inbox, now an existing list, and is kept.
    app.click("push_button", "Events")
    app.click("push_button", "New Event")
    app.find("text", "Event name").type(EVENT_NAME)
    app.click("push_button", CLOSE_SHEET)
    app.absent("text", "Event name")
    app.click("push_button", "AI Tools")
    app.click("push_button", "Preparation tasks")
    choose_list(app, "Inbox", ["Inbox", "Work", "Home"])
    app.find("label", CARD)
    app.click("push_button", "Accept")
    app.absent("push_button", "Accept")

    # After a restart the kept tasks are in the Inbox, the undone ones nowhere.
    app = s.restart()
    open_inbox(app)
    for text in FROM_EVENT:
        app.find("list_item", text)
    if task_texts(app) != sorted(FROM_EVENT):
        raise JourneyError(f"the Inbox holds {task_texts(app)}")

    # Both requests named the Inbox and carried the user's session.
    sent = s.backend.stop()
    for path in ("/api/ai/tasks/from-note", "/api/ai/tasks/from-event"):
        asked = [r for r in sent if r["path"] == path]
        if len(asked) != 1:
            raise JourneyError(f"{len(asked)} requests to {path}, expected one")
        body = json.loads(asked[0]["body"])
        if body.get("listName") != "Inbox":
            raise JourneyError(f"{path} was asked with {body}")
        if asked[0]["headers"].get("Authorization") != f"Bearer {TOKEN}":
            raise JourneyError(f"{path} was asked without the user's session")
    note_body = json.loads([r for r in sent if r["path"] == "/api/ai/tasks/from-note"][0]["body"])
    if note_body.get("title") != NOTE_TITLE or "Order lunch" not in note_body.get("content", ""):
        raise JourneyError(f"the note was sent as {note_body}")


if __name__ == "__main__":
    main()
