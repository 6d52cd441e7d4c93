"""The rows of the list layout: a click on a row's check box completes the task and opens nothing,
a second one reopens it, and only a click on the row's body opens the task's sheet."""

import time

import harness
from harness import journey, main

CLOSE_SHEET = "Save and close. Long-press to close without saving."


def click_with_pointer(s, widget):
    """A left click in the widget's middle with the desktop's real pointer."""
    x, y = widget.center()
    s.pointer.move_to(x, y)
    s.pointer.press()
    s.pointer.release()


def no_sheet_for_a_while(app):
    """The sheet would open within a frame or two; give it a generous moment, then look."""
    time.sleep(1.0)
    if app.find_all("push_button", CLOSE_SHEET):
        raise harness.JourneyError("a click on a row's control opened the task's sheet")


@journey
def guest_ticks_a_task_in_the_list_and_no_sheet_opens(s):
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Tasks")
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type("Water the plants")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("list_item", "Water the plants")

    # Ticked: done, and nothing else.
    click_with_pointer(s, app.find("check_box", "Mark as Done"))
    app.find("check_box", "Unmark as Done")
    no_sheet_for_a_while(app)
    # Two seconds on, the row moves to the completed ones: click it where it then stays.
    app.find("label", "Completed")
    time.sleep(0.5)

    # Unticked: open again, still no sheet.
    click_with_pointer(s, app.find("check_box", "Unmark as Done"))
    app.find("check_box", "Mark as Done")
    no_sheet_for_a_while(app)

    # The row's body is what opens the task.
    click_with_pointer(s, app.find("list_item", "Water the plants"))
    app.find("push_button", CLOSE_SHEET)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    app = s.restart()
    app.find("list_item", "Water the plants")
    app.find("check_box", "Mark as Done")


if __name__ == "__main__":
    main()
