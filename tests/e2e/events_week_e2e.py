"""The week view: a guest adds an event with the add button and finds it in the week and in the
month (the drawn grids hand their events to the accessibility tree), moves a week on and back,
and finds it again after a restart."""

import datetime

import harness
from harness import JourneyError, journey, main

CLOSE = "Save and close. Long-press to close without saving."


def long_date(day):
    """The English weekday, month, day and year of `day`, as the day headers and cells are named."""
    return f"{day:%A}, {day:%B} {day.day}, {day.year}"


def focused(widget):
    return widget.accessible.get_state_set().contains(harness._atspi.StateType.FOCUSED)


def tab_to(s, app, role, name, limit=60):
    """Presses Tab on the real keyboard until the widget has the focus, as a keyboard user would."""
    for _ in range(limit):
        if any(focused(w) for w in app.find_all(role, name)):
            return
        s.keyboard.press_keys("Tab")
        harness._pump(0.15)
    raise JourneyError(f"{limit} presses of Tab did not reach {role} '{name}'")


def inside(inner, outer):
    x, y, w, h = inner.extents()
    ox, oy, ow, oh = outer.extents()
    return ox <= x and x + w <= ox + ow and oy <= y and y + h <= oy + oh


@journey
def a_guest_adds_an_event_in_the_week_and_finds_it_in_the_month(s):
    today = datetime.date.today()
    app = s.start()
    app.resize(1600, 1000)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Events")
    app.click("push_button", "Week view")

    # The add button of the week view offers 09:00-10:00 today.
    app.click("push_button", "New Event")
    app.find("label", "New Event")
    app.find("text", "Event name").type("Standup")
    app.click("push_button", CLOSE)
    app.absent("text", "Event name")

    # Drawn in today's column, where the pointer finds it too.
    block = app.find("push_button", "Standup")
    column = app.find("table_column_header", long_date(today))
    bx, _, bw, _ = block.extents()
    cx, _, cw, _ = column.extents()
    if not (cx <= bx and bx + bw <= cx + cw):
        raise JourneyError(f"the block {block.extents()} is not under today {column.extents()}")
    s.pointer.move_to(*block.center())
    s.pointer.press()
    s.pointer.release()
    app.find("label", "Edit Event")
    app.click("push_button", CLOSE)
    app.absent("label", "Edit Event")

    # A week on it is gone; back, it is there again.
    app.click("push_button", "Next page")
    app.absent("push_button", "Standup")
    app.click("push_button", "Previous page")
    app.find("push_button", "Standup")

    # The month shows it as a chip in today's cell.
    app.click("push_button", "Month view")
    chip = app.find("push_button", "Standup")
    cell = app.find_starting("table_cell", long_date(today))  # then how many events it holds
    if not inside(chip, cell):
        raise JourneyError(f"the chip {chip.extents()} is not in today's cell {cell.extents()}")
    # The keyboard reaches the drawn chip and opens it.
    tab_to(s, app, "push_button", "Standup")
    s.keyboard.press_keys("Return")
    app.find("label", "Edit Event")
    app.click("push_button", CLOSE)
    app.absent("label", "Edit Event")
    app.click("push_button", "Week view")
    app.find("push_button", "Standup")

    # The week view and the event are kept.
    app = s.restart()
    app.find("table_column_header", long_date(today))
    app.find("push_button", "Standup").click()
    app.find("label", "Edit Event")
    app.click("push_button", CLOSE)
    app.click("push_button", "Month view")
    app.find("push_button", "Standup")


if __name__ == "__main__":
    main()
