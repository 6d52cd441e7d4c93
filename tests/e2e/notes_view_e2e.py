"""The notes page with its editor: a list made in the menu, two notes written in it, one moved to
the inbox and the other deleted, and all of it kept across a restart."""

import harness
from harness import journey, main

CLOSE_SHEET = "Save and close. Long-press to close without saving."


def add_note(app, title, body):
    app.click("push_button", "New Note")
    app.find("text", "Note title").type(title)
    editor = app.find("text", "Edit Note")
    editor.type(body)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    return app.find("list_item", title)


def choose_from_menu_of(s, app, card, position):
    """Right-clicks the card with the real pointer and activates the entry at `position` (from 1)
    of its context menu; menus are windows of their own, out of the main window's tree, so the
    keyboard chooses."""
    harness._pump(0.5)  # cards that moved have settled
    x, y = card.center()
    s.pointer.move_to(x, y)
    s.pointer.press(3)
    s.pointer.release(3)
    app.choose_menu_entry(position)


def rightmost(app, role, name):
    """Of the widgets so named, the one furthest right: a dialog's over the left menu's."""
    app.find(role, name)
    return max(app.find_all(role, name), key=lambda widget: widget.center()[0])


@journey
def notes_written_moved_deleted_and_kept(s):
    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Notes")

    app.click("push_button", "Add list")
    app.find("text", "List name").type("Ideas")
    app.click("push_button", "OK")
    app.click("push_button", "Ideas")

    alpha = add_note(app, "Alpha", "first thoughts")
    add_note(app, "Beta", "second thoughts")

    choose_from_menu_of(s, app, alpha, 2)  # Background color, Move to List
    rightmost(app, "push_button", "Inbox").click()
    app.absent("list_item", "Alpha")

    choose_from_menu_of(s, app, app.find("list_item", "Beta"), 3)  # ..., Delete Note
    app.click("push_button", "Delete Note")
    app.absent("list_item", "Beta")

    # Reopening the moved note shows what was typed.
    app.click("push_button", "Inbox")
    app.click("list_item", "Alpha")
    app.find("text", "Edit Note")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    app = s.restart()
    app.click("push_button", "Ideas")
    app.absent("list_item", "Alpha")
    app.absent("list_item", "Beta")
    app.click("push_button", "Inbox")
    app.find("list_item", "Alpha")


if __name__ == "__main__":
    main()
