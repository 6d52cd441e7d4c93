"""The tasks page: a task typed with its date, reopened for subtasks and a reminder, completed by
a swipe, shown on the board, and all of it kept across a restart; tasks reordered by dragging
their handles with the real pointer, and the order kept on the board across a restart."""

import harness
from harness import journey, main

CLOSE_SHEET = "Save and close. Long-press to close without saving."


def swipe_left(s, widget, fraction, rest=0.3):
    """Presses in the widget's middle with the real pointer, moves left by `fraction` of its
    width, rests `rest` seconds and releases."""
    x, y = widget.center()
    s.pointer.drag((x, y), (x - widget.extents()[2] * fraction, y), steps=12, hold=0.05,
                   settle=rest)



def open_tasks(s):
    app = s.start()
    # Tall enough for every field of the task sheet without scrolling it.
    app.resize(1500, 1050)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Tasks")
    return app


def add_task(app, text):
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type(text)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    return app.find("list_item", text)


def top_to_bottom(app, role, names):
    """The names among the showing widgets of that role, from the top of the screen down."""
    found = [(w.extents()[1], w.name) for w in app.find_all(role) if w.name in names]
    return [name for _, name in sorted(found)]


def handle_of(app, row):
    """The drag handle inside a row (handles are named alike; the row's area tells them apart)."""
    _, top, _, height = row.extents()
    for handle in app.find_all("push_button", "Drag to reorder"):
        if top <= handle.center()[1] < top + height:
            return handle
    raise harness.JourneyError(f"no drag handle in the row {row.name}")


def choose_board(app):
    # Menus are windows of their own, out of the main window's tree: the keyboard chooses.
    app.click("push_button", "List options")
    app.choose_menu_entry(2)  # Sort, View mode
    app.choose_menu_entry(5)  # List, Tiles, Cards, Grid, Board
    app.find("panel", "Done")


@journey
def guest_reorders_tasks_by_drag_and_keeps_the_order_on_the_board(s):
    app = open_tasks(s)
    names = ["Water the plants", "Pay the rent", "Pack the bags"]
    for name in names:
        add_task(app, name)
    first, second, third = top_to_bottom(app, "list_item", names)

    # The last row's handle dragged onto the first row puts it on top.
    s.pointer.drag(handle_of(app, app.find("list_item", third)).center(),
                 app.find("list_item", first).center())
    ordered = [third, first, second]
    if not harness._wait(lambda: top_to_bottom(app, "list_item", names) == ordered):
        raise harness.JourneyError(
            f"the drop did not reorder: {top_to_bottom(app, 'list_item', names)}")

    # The middle one swiped left is done; the others keep their order.
    swipe_left(s, app.find("list_item", first), 0.6)
    app.find("check_box", "Unmark as Done")

    choose_board(app)
    app = s.restart()
    app.find("panel", "Done")
    harness._wait(lambda: len(top_to_bottom(app, "list_item", names)) == 3)
    cards = top_to_bottom(app, "list_item", [third, second])
    assert cards == [third, second], cards
    app.find("check_box", "Unmark as Done")


@journey
def guest_task_with_subtasks_is_swiped_done_and_kept_on_the_board(s):
    app = open_tasks(s)

    # A new task through the add button; the typed date becomes its due date.
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type("Call Ana tomorrow at 5pm")
    app.find("push_button", "Ignore the suggested date")  # the suggestion chip's dismiss button
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    row = app.find("list_item", "Call Ana")

    # Reopened: two subtasks and a reminder.
    row.click()
    for subtask in ("Buy flowers", "Book a table"):
        app.find("text", "Add a subtask...").type(subtask)
        app.click("push_button", "Add a subtask...")
        app.find("check_box", subtask)
    app.click("push_button", "Add Notification")
    app.click("push_button", "OK")  # the day
    app.find("spin_button", "hour")
    harness._wait(lambda: len(app.find_all("push_button", "OK")) == 1)
    app.click("push_button", "OK")  # the time
    app.absent("spin_button", "hour")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    # A short swipe held still before the release springs back; a long one completes it.
    swipe_left(s, app.find("list_item", "Call Ana"), 0.2, rest=1.5)
    harness._pump(0.5)
    app.find("check_box", "Mark as Done")
    app.absent("check_box", "Unmark as Done")
    swipe_left(s, app.find("list_item", "Call Ana"), 0.6)
    app.find("check_box", "Unmark as Done")

    # The board layout, through the options of the top bar.
    choose_board(app)

    app = s.restart()
    app.find("panel", "Done")
    app.find("panel", "Doing")
    app.find("list_item", "Call Ana")
    app.find("check_box", "Unmark as Done")
    # The card lists its subtasks (a click there ticks one); its title opens the task.
    app.find("check_box", "Buy flowers")
    app.find("check_box", "Book a table")
    app.find("label", "Call Ana").click()
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    # Held for a moment, the card goes with the pointer onto Doing, which reopens the task.
    s.pointer.drag(app.find("label", "Call Ana").center(), app.find("panel", "Doing").center(),
                   hold=0.8)
    app.find("check_box", "Mark as Done")


if __name__ == "__main__":
    main()
