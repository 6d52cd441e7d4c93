"""Reminders and shared-list notices the server keeps for a signed-in user reach the desktop's
notification service after the start-up sync, once each: a click on the reminder opens its task,
and after a restart the same answer shows nothing again while the pull goes on from the cursor it
was given."""

import datetime
import json

from harness import JourneyError, _pump, journey, main, wait_for

EMAIL = "ann@example.com"
SESSION_USER = {"email": EMAIL, "name": "Ann"}
TOKEN = "tok-ann"
STAMP = "2024-01-01T00:00:00.000Z"
SYNC_CURSOR = "2024-01-01T00:00:01.000Z"
PULL = "/notifications/reminders/pull"
CURSOR_KEY = f"notification_remote_reminder_cursor:{EMAIL}"
MARKS_KEY = f"notification_delivered_reminders:{EMAIL}"
TASK_TEXT = "Water the plants"
NOTICE_BODY = "Ben added 2 tasks to Groceries"
CLOSE_SHEET = "Save and close. Long-press to close without saving."


def iso(moment):
    """UTC ISO-8601 with milliseconds, as the application stores times."""
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}Z"


# Within the 30 days a delivered mark counts.
NOW = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
DUE = NOW - datetime.timedelta(hours=1)
FIRST_CURSOR = NOW
NEXT_CURSOR = NOW + datetime.timedelta(minutes=1)


def stamps():
    return {"created_at": STAMP, "updated_at": STAMP, "deleted_at": None, "version": 1}


def pull_reply(cursor):
    return {
        "cursor": iso(cursor),
        "notifications": [
            # No "id": the application builds the one its local timer would use.
            {"task_id": "task-plants", "scheduled_for": iso(DUE), "title": TASK_TEXT,
             "body": "The ferns too", "source": "push"},
            # Unreadable: skipped, the rest is still shown and the cursor still moves on.
            {"id": "r-broken", "task_id": "task-plants", "title": "Never shown"},
        ],
        "shared_actions": [
            {"id": "notice-1", "occurred_at": iso(DUE), "body": NOTICE_BODY,
             "list_name": "Groceries", "item_count": "2"},
        ],
    }


def backend_routes(cursor):
    empty = {"cursor": SYNC_CURSOR, "synced_at": SYNC_CURSOR}
    tasks = dict(empty)
    tasks["lists"] = [{"id": "list-home", "name": "Home", **stamps()}]
    tasks["tasks"] = [{"id": "task-plants", "list_id": "list-home", "text": TASK_TEXT, **stamps()}]
    routes = [
        {"method": "GET", "path": "/api/auth/me", "json": SESSION_USER},
        {"method": "POST", "path": "/api/sync/tasks", "json": tasks},
        {"method": "POST", "path": PULL, "json": pull_reply(cursor)},
    ]
    for module in ("notes", "events", "calendar-links", "profile", "documents", "scratchpad"):
        routes.append({"method": "POST", "path": f"/api/sync/{module}", "json": empty})
    return routes


def pulls(requests):
    found = [r for r in requests if r["path"] == PULL]
    for request in found:
        if request["method"] != "POST" or request["headers"].get("Authorization") != f"Bearer {TOKEN}":
            raise JourneyError(f"a pull without the user's session: {request}")
    return [json.loads(r["body"]) for r in found]


@journey(keyring=True)
def server_reminders_are_shown_once_and_open_their_task(s):
    server = s.start_notification_server()
    s.start_backend(backend_routes(FIRST_CURSOR))
    s.sign_in_as_earlier_version(EMAIL, "Ann", TOKEN)
    app = s.start()
    app.resize(1500, 1000)

    # The start-up sync pulls: the reminder, then the notice (titled with the product's name).
    reminder, notice = server.wait_for_calls(2, 60)[:2]
    if reminder["summary"] != TASK_TEXT or reminder["body"] != "The ferns too":
        raise JourneyError(f"the reminder was shown as {reminder}")
    if notice["summary"] != "Quorvel" or notice["body"] != NOTICE_BODY:
        raise JourneyError(f"the notice was shown as {notice}")
    if reminder["app_name"] != "Quorvel" or reminder["actions"] != ["default", "Open notification"]:
        raise JourneyError(f"unexpected notification: {reminder}")
    wait_for(lambda: s.preferences().get(CURSOR_KEY) == iso(FIRST_CURSOR), "storing the cursor")
    marks = sorted(mark.split("|")[0] for mark in s.preferences().get(MARKS_KEY, []))
    due = DUE.strftime("%Y-%m-%dT%H:%M:%S.000Z")
    if marks != ["notice-1", f"task-reminder:task-plants:{due}"]:
        raise JourneyError(f"the delivered marks are {marks}")

    # A click on the reminder opens its task.
    server.click(reminder["id"])
    app.find("push_button", CLOSE_SHEET)
    if app.find("text", "What needs to be done?").text != TASK_TEXT:
        raise JourneyError("the sheet that opened is not the reminder's task")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    _pump(2)
    shown = len(server.calls)
    if shown != 2:
        raise JourneyError(f"shown again before the restart: {server.calls[2:]}")

    first_run = pulls(s.backend.stop())
    if not first_run or first_run[0] != {"cursor": None, "client_id": first_run[0]["client_id"],
                                         "platform": "linux"}:
        raise JourneyError(f"the first pull sent {first_run[:1]}")
    client_id = first_run[0]["client_id"]
    if list(first_run[0]) != ["cursor", "client_id", "platform"] or not client_id:
        raise JourneyError(f"the first pull sent {first_run[0]}")
    for later in first_run[1:]:
        if later != {"cursor": iso(FIRST_CURSOR), "client_id": client_id, "platform": "linux"}:
            raise JourneyError(f"a later pull sent {later}")

    # Restart: the server answers the same reminders and notice, with a newer cursor.
    s.start_backend(backend_routes(NEXT_CURSOR))
    app = s.restart()
    wait_for(lambda: s.preferences().get(CURSOR_KEY) == iso(NEXT_CURSOR), "the pull after the restart",
             timeout=60)
    _pump(2)
    if len(server.calls) != 2:
        raise JourneyError(f"shown again after the restart: {server.calls[2:]}")
    second_run = pulls(s.backend.stop())
    if not second_run or second_run[0] != {"cursor": iso(FIRST_CURSOR), "client_id": client_id,
                                           "platform": "linux"}:
        raise JourneyError(f"the pull after the restart sent {second_run[:1]}")


if __name__ == "__main__":
    main()
