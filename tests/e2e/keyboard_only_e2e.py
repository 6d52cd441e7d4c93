"""Keyboard only: a guest reaches every control with Tab and works it with Return and Space. A task
typed with its date, an event with a new tag in a chosen colour and a note with a bold word are
saved and found again after a restart."""

import datetime

import harness
from harness import JourneyError, journey, main

TASK = "Pay rent"
EVENT = "Harbour walk"
TAG = "Outdoors"
GREEN = 0xFF4CAF50
NOTE = "Packing list"
BOLD = "warm coat"
BODY = f"Bring a {BOLD} and boots."


def focused(widget):
    return widget.accessible.get_state_set().contains(harness._atspi.StateType.FOCUSED)


def expect_focus(widget, what):
    if not harness._wait(lambda: focused(widget)):
        raise JourneyError(f"{what}: the focus is not in {widget.description}")


def tab_to(app, keys, role, name, limit=80, backwards=False):
    """Presses Tab (Shift+Tab) until the widget of that role and name has the keyboard focus."""
    for _ in range(limit):
        found = [w for w in app.find_all(role, name) if focused(w)]
        if found:
            return found[0]
        keys.press_keys("shift+Tab" if backwards else "Tab")
        harness._pump(0.05)
    shown = [f"{w.description}" for w in app.find_all(role)]
    raise JourneyError(f"Tab never reached {role} '{name}' in {limit} steps; "
                       f"of that role shown: {shown}")


def activate(app, keys, role, name, key="Return"):
    tab_to(app, keys, role, name)
    keys.press_keys(key)


def start_keyboard_only(s):
    app = s.start()
    app.resize(1500, 1050)
    activate(app, s.keyboard, "push_button", "Start without an account")
    # The question opens with the focus in it.
    activate(app, s.keyboard, "push_button", "Use locally")
    app.find("push_button", "Tasks")
    return app


@journey
def a_keyboard_user_adds_a_task_with_a_typed_date(s):
    keys = s.keyboard
    app = start_keyboard_only(s)
    activate(app, keys, "push_button", "Tasks")
    activate(app, keys, "push_button", "New Task")
    title = app.find("text", "What needs to be done?")
    expect_focus(title, "a new task")
    keys.type_text(f"{TASK} tomorrow at 5pm")
    # Return in the title saves the task with the date taken out of it.
    keys.press_keys("Return")
    app.absent("text", "What needs to be done?")
    app.find("list_item", TASK)

    app = s.restart()
    row = app.find("list_item", TASK)
    frames = [frame for frame in s.vurn_dump("tasks") if TASK in str(frame)]
    # Field 4 of a task is its due date.
    due = frames[-1]["value"]["fields"].get("4", {}) if frames else {}
    if due.get("type") != "dateTime":
        raise JourneyError(f"the task was stored without its due date: {frames[-1:]}")
    when = datetime.datetime.fromtimestamp(due["value"] / 1000)
    tomorrow = datetime.date.today() + datetime.timedelta(days=1)
    if (when.date(), when.hour, when.minute) != (tomorrow, 17, 0):
        raise JourneyError(f"the task is due {when}, not tomorrow at 17:00")
    assert row.name == TASK, row.name


@journey
def a_keyboard_user_adds_an_event_with_a_tag_in_a_chosen_colour(s):
    keys = s.keyboard
    app = start_keyboard_only(s)
    activate(app, keys, "push_button", "Events")
    activate(app, keys, "push_button", "New Event")
    name = app.find("text", "Event name")
    expect_focus(name, "a new event")
    keys.type_text(EVENT)

    # The tags: a new tag in green, made and ticked in the tag dialog.
    activate(app, keys, "push_button", "Select")
    app.find("label", "Tags")
    activate(app, keys, "toggle_button", "New tag: Blue", key="space")
    activate(app, keys, "push_button", "Green", key="space")
    app.find("toggle_button", "New tag: Green")
    tab_to(app, keys, "text", "New tag")
    keys.type_text(TAG + "\n")
    app.find("check_box", TAG)
    activate(app, keys, "push_button", "OK")
    app.find("label", TAG)

    # Return in the name field saves the event.
    tab_to(app, keys, "text", "Event name", backwards=True)
    keys.press_keys("Return")
    app.absent("text", "Event name")

    app = s.restart()
    tags = [str(frame) for frame in s.vurn_dump("events_tags") if TAG in str(frame)]
    if not tags or str(GREEN) not in tags[-1]:
        raise JourneyError(f"the tag was not stored in green ({GREEN}): {tags[-1:]}")
    events = [str(frame) for frame in s.vurn_dump("events_items") if EVENT in str(frame)]
    if not events:
        raise JourneyError("the event was not stored")


@journey
def a_keyboard_user_writes_a_note_with_a_bold_word(s):
    keys = s.keyboard
    app = start_keyboard_only(s)
    activate(app, keys, "push_button", "Notes")
    activate(app, keys, "push_button", "New Note")
    title = app.find("text", "Note title")
    expect_focus(title, "a new note")
    keys.type_text(NOTE)
    editor = tab_to(app, keys, "text", "Edit Note")
    keys.type_text(BODY[:BODY.index(BOLD)])
    keys.press_keys("ctrl+b")
    keys.type_text(BOLD)
    keys.press_keys("ctrl+b")
    keys.type_text(BODY[BODY.index(BOLD) + len(BOLD):])
    # Escape closes the sheet, which saves the new note.
    keys.press_keys("Escape")
    app.absent("text", "Edit Note")
    app.find("list_item", NOTE)

    app = s.restart()
    activate(app, keys, "push_button", "Notes")
    activate(app, keys, "list_item", NOTE)
    editor = app.find("text", "Edit Note")
    if not harness._wait(lambda: editor.text.startswith(BODY)):
        raise JourneyError(f"the note reads {editor.text!r}")
    start = editor.text.index(BOLD)
    attributes, run_start, run_end = editor.text_attributes(start)
    if attributes.get("weight") != "700" or run_start > start or run_end < start + len(BOLD):
        raise JourneyError(f"'{BOLD}' is not bold: {attributes} over {run_start}..{run_end}")
    keys.press_keys("Escape")
    app.absent("text", "Edit Note")


if __name__ == "__main__":
    main()
