"""The trash: a guest deletes a task and a note, finds both in the trash behind the account page,
brings the note back from the notes filter, erases the task for good, and after a restart the
trash is empty and the note is back in its list."""

import harness
from harness import JourneyError, journey, main
from row_support import in_row

CLOSE_SHEET = "Save and close. Long-press to close without saving."
TRASH_EMPTY = "Nothing has been deleted."


def choose_from_menu_of(s, app, row, position):
    """Right-clicks the row with the real pointer and activates the entry at `position` (from 1)
    of its context menu (a window of its own: the keyboard chooses)."""
    harness._pump(0.5)
    s.pointer.move_to(*row.center())
    s.pointer.press(3)
    s.pointer.release(3)
    app.choose_menu_entry(position)


def enabled(app, role, name):
    """Of the widgets so named, the one that answers: a dialog's over the page's behind it."""
    def answering():
        return [w for w in app.find_all(role, name)
                if w.accessible.get_state_set().contains(harness._atspi.StateType.SENSITIVE)]
    if not harness._wait(answering):
        raise JourneyError(f"no {role} '{name}' answers")
    return answering()[0]


def open_trash(s, app):
    s.pointer.move_to(*app.find("push_button", "Account").center())
    s.pointer.press(1)
    s.pointer.release(1)
    app.click("push_button", "Trash")


@journey
def a_guest_restores_a_note_and_erases_a_task_for_good(s):
    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")

    app.click("push_button", "Tasks")
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type("Old task")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    in_row(app, "Old task", "push_button", "More actions").click()
    app.choose_menu_entry(4)  # Mark as done, Background color, Move to list, Delete Task
    enabled(app, "push_button", "Delete Task").click()
    app.absent("list_item", "Old task")

    app.click("push_button", "Notes")
    app.click("push_button", "New Note")
    app.find("text", "Note title").type("Draft")
    app.find("text", "Edit Note").type("first thoughts")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    choose_from_menu_of(s, app, app.find("list_item", "Draft"), 3)  # ..., Delete Note
    app.click("push_button", "Delete Note")
    app.absent("list_item", "Draft")

    open_trash(s, app)
    app.find("list_item", "Draft")
    app.find("list_item", "Old task")
    app.find("toggle_button", "All")
    app.find("toggle_button", "Tasks 1")
    app.click("toggle_button", "Notes 1")
    app.absent("list_item", "Old task")

    in_row(app, "Draft", "push_button", "Restore").click()
    app.find("label", '"Draft" is back.')
    # Its module emptied, the filter went back to all modules.
    app.find("list_item", "Old task")
    app.absent("list_item", "Draft")

    in_row(app, "Old task", "push_button", "Delete forever").click()
    app.find("label", '"Old task" will be erased for good. This cannot be undone.')
    enabled(app, "push_button", "Delete forever").click()
    app.find("label", TRASH_EMPTY)
    app.absent("list_item", "Old task")

    app = s.restart()
    app.resize(1500, 1000)
    app.click("push_button", "Notes")
    app.find("list_item", "Draft")
    open_trash(s, app)
    app.find("label", TRASH_EMPTY)
    app.find("label", "Deleted items are kept for 6 months, then erased.")
    app.absent("push_button", "Empty")


if __name__ == "__main__":
    main()
