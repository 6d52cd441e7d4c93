"""Quick capture: opened by a right click on the tasks add button, a line with a date becomes a
task due then, two lines in a row become notes, a line with a day becomes an event at 09:00, and
all of it is there after a restart."""

import datetime

import harness
from harness import JourneyError, journey, main

HINT = "What is on your mind?"


def focused(widget):
    return widget.accessible.get_state_set().contains(harness._atspi.StateType.FOCUSED)


def open_capture(s, app):
    """The add button's capture gesture: a right click with the real pointer."""
    x, y = app.find("push_button", "New Task").center()
    s.pointer.move_to(x, y)
    s.pointer.press(3)
    s.pointer.release(3)
    return app.find("text", HINT)


def frames_of(s, box, text):
    return [frame for frame in s.vurn_dump(box) if text in str(frame)]


def field_time(frame, number):
    value = frame["value"]["fields"].get(str(number), {})
    if value.get("type") != "dateTime":
        raise JourneyError(f"field {number} is not a date-time: {frame}")
    return datetime.datetime.fromtimestamp(value["value"] / 1000)


@journey
def guest_captures_a_task_two_notes_and_an_event(s):
    app = s.start()
    app.resize(1500, 1050)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Tasks")

    # A task: the date phrase shows under the field and is taken out of the title.
    open_capture(s, app).type("Call Ana tomorrow at 5pm")
    app.find("label", "tomorrow at 5pm")
    app.click("push_button", "Save")
    app.find("label", "Saved to Tasks.")
    app.absent("text", HINT)
    app.find("list_item", "Call Ana")

    # Two notes in a row: the sheet stays, its field empty and focused after each.
    field = open_capture(s, app)
    app.click("toggle_button", "Notes")
    app.click("check_box", "Multiple add")
    # The click left the focus on the check box: back into the field to type.
    field.click()
    for line in ("Pack the bags", "Water the plants"):
        field.type(line)
        app.absent("label", "Saved to Notes.")
        app.press("Return")
        app.find("label", "Saved to Notes.")
        if not harness._wait(lambda: field.text == "" and focused(field)):
            raise JourneyError(f"after '{line}' the field holds '{field.text}', "
                               f"focused: {focused(field)}")

    # An event in the same sheet: the events choice takes a line with a day.
    field.type("Lunch friday")
    app.click("toggle_button", "Events")
    app.click("push_button", "Save")
    app.find("label", "Saved to Events.")
    app.press("Escape")
    app.absent("text", HINT)

    app = s.restart()
    app.click("push_button", "Tasks")
    app.find("list_item", "Call Ana")
    task = frames_of(s, "tasks", "Call Ana")
    due = field_time(task[-1], 4)  # field 4 of a task: its due date
    tomorrow = datetime.date.today() + datetime.timedelta(days=1)
    if (due.date(), due.hour, due.minute) != (tomorrow, 17, 0):
        raise JourneyError(f"the task is due {due}, not tomorrow at 17:00")

    # Both notes in the first (only) notes list: field 1 of a note is its list.
    lists = [frame["value"]["fields"]["0"]["value"] for frame in s.vurn_dump("note_lists")]
    for title in ("Pack the bags", "Water the plants"):
        note = frames_of(s, "notes", title)
        if not note:
            raise JourneyError(f"the note '{title}' was not stored")
        list_id = note[-1]["value"]["fields"]["1"]["value"]
        if not lists or list_id != lists[0]:
            raise JourneyError(f"the note '{title}' is in {list_id}, not in {lists[:1]}")

    event = frames_of(s, "events_items", "Lunch")
    if not event:
        raise JourneyError("the event was not stored")
    start, end = field_time(event[-1], 4), field_time(event[-1], 5)
    days_ahead = (start.date() - datetime.date.today()).days
    if start.weekday() != 4 or not 0 <= days_ahead <= 7 or (start.hour, start.minute) != (9, 0):
        raise JourneyError(f"the event starts {start}, not on the coming Friday at 09:00")
    if end - start != datetime.timedelta(hours=1):
        raise JourneyError(f"the event ends {end}, not an hour after it starts")


if __name__ == "__main__":
    main()
