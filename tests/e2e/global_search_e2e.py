"""The search panel: a task and a note found from the notes menu's search, the note's module
first; a hit opens the note; once the note no longer says the word, a search after a restart
finds only the task."""

import harness
from harness import journey, main

CLOSE_SHEET = "Save and close. Long-press to close without saving."
PROMPT = "Type to search tasks, notes, documents, events and scratchpads."
BODY = "Remember to bring the passport renewal form to the office"


def open_search(app):
    """The notes menu's search entry; the panel opens with the query field focused."""
    app.click("push_button", "Search")
    return app.find("entry", "Search everything")


def top_of(app, role, name):
    return app.find(role, name).extents()[1]


def hit_below(app, heading, name):
    """The panel's row of that name: the first one under the module's heading (the list behind
    the panel shows the same titles)."""
    top = top_of(app, "label", heading)
    rows = [w for w in app.find_all("push_button", name) if w.center()[1] > top]
    if not rows:
        raise harness.JourneyError(f"no hit '{name}' under {heading}")
    return min(rows, key=lambda w: w.center()[1])


@journey
def guest_searches_everything_and_opens_a_note(s):
    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")

    app.click("push_button", "Tasks")
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type("Renew passport")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    app.click("push_button", "Notes")
    app.click("push_button", "Add list")
    app.find("text", "List name").type("Trips")
    app.click("push_button", "OK")
    app.click("push_button", "Trips")
    app.click("push_button", "New Note")
    app.find("text", "Note title").type("Trip")
    app.find("text", "Edit Note").type(BODY)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("list_item", "Trip")

    query = open_search(app)
    app.find("push_button", "Not synced yet. Tap to sync now")
    query.type("p")
    app.find("label", PROMPT)
    query.type("passport")
    app.absent("label", PROMPT)
    # Notes first: the panel was opened from the notes menu. The sections are laid out after the
    # hits arrive, so their places are read once they have settled.
    harness.wait_for(lambda: top_of(app, "label", "NOTES") < top_of(app, "label", "TASKS"),
                     "the notes section above the tasks section")
    trip = hit_below(app, "NOTES", "Trip")
    assert hit_below(app, "TASKS", "Renew passport").center()[1] > trip.center()[1]
    app.find("label", BODY)

    trip.click()
    app.absent("label", "NOTES")
    editor = app.find("text", "Edit Note")
    assert "passport" in editor.text
    editor.type("Remember the renewal form")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    app = s.restart()
    app.click("push_button", "Notes")
    query = open_search(app)
    query.type("passport")
    app.find("label", "TASKS")
    app.find("push_button", "Renew passport")
    app.absent("label", "NOTES")
    app.find("push_button", "Not synced yet. Tap to sync now")


if __name__ == "__main__":
    main()
