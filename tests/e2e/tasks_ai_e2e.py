"""The task assistant for a signed-in user, against a backend of its own: three tasks generated
from a goal through the tasks left menu's AI Tools, undone from the card, and the list is as it
was."""

from harness import JourneyError, journey, main

EMAIL = "ann@example.com"
TOKEN = "tok-ann"
GOAL = "Plan a weekend in Lisbon"
GENERATED = ["Book the flights", "Reserve a hotel in Alfama", "Pack the bags"]
CLOSE_SHEET = "Save and close. Long-press to close without saving."
GOAL_FIELD = "Describe a goal and let AI generate tasks for you."


def task_rows(app):
    return sorted(row.name for row in app.find_all("list_item") if row.name)


@journey
def signed_in_user_generates_three_tasks_from_a_goal_and_undoes_them(s):
    # Only the assistant answers; the rest of the server (sync, session check) is not there.
    s.start_backend([{
        "method": "POST",
        "path": "/api/ai/tasks/generate",
        "json": {"tasks": [{"text": text} for text in GENERATED]},
    }])
    s.sign_in_as_earlier_version(EMAIL, "Ann", TOKEN)
    app = s.start()
    app.resize(1500, 1000)
    # Signed in: straight to the main view, the account named in the left menu's header.
    app.click("push_button", "Tasks")
    app.find("label", "Ann")

    # A list with a task of its own.
    app.click("push_button", "Add list")
    app.find("text", "List name").type("Trip")
    app.click("push_button", "OK")
    app.click("push_button", "Trip")
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type("Renew the passport")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("list_item", "Renew the passport")
    before = task_rows(app)

    # Three tasks from a goal; they land in the list at once, with the keep-or-undo card.
    app.click("push_button", "AI Tools")
    app.click("push_button", "Generate tasks")
    app.find("text", GOAL_FIELD).type(GOAL)
    app.press("Return")
    for text in GENERATED:
        app.find("list_item", text)
    app.find("push_button", "Accept")

    # Undone: the list is as it was.
    app.click("push_button", "Undo")
    for text in GENERATED:
        app.absent("list_item", text)
    app.absent("push_button", "Accept")
    after = task_rows(app)
    if after != before:
        raise JourneyError(f"the list after the undo is {after}, it was {before}")

    # One request, with the goal, the list's name and the user's session.
    body = s.backend.stop_with_one_request("/api/ai/tasks/generate", TOKEN)
    if body.get("prompt") != GOAL or body.get("listName") != "Trip":
        raise JourneyError(f"the request body was {body}")


if __name__ == "__main__":
    main()
