"""Shortcuts and the command palette: a guest switches modules and the left menu from the
keyboard, finds a note and a module through the palette with keys only, and finds the module
chosen there current again after a restart."""

from harness import journey, main
from shell_support import expect_page

CLOSE_SHEET = "Save and close. Long-press to close without saving."
HANDLE = "Menu width"
PALETTE = "Type a command, or search"


@journey
def guest_reaches_a_note_and_a_module_from_the_keyboard(s):
    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")

    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type("Call Ana")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.click("push_button", "Notes")
    app.click("push_button", "Add list")
    app.find("text", "List name").type("Kitchen")
    app.click("push_button", "OK")
    app.click("push_button", "Kitchen")
    app.click("push_button", "New Note")
    app.find("text", "Note title").type("Recipes")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("list_item", "Recipes")

    keys = s.keyboard
    keys.press_keys("ctrl+3")
    expect_page(app, "Documents")
    keys.press_keys("ctrl+b")
    app.absent("separator", HANDLE)
    keys.press_keys("ctrl+b")
    app.find("separator", HANDLE)

    keys.press_keys("ctrl+k")
    app.find("entry", PALETTE)
    keys.type_text("rec")
    app.find("label", "Results")
    app.find("list_item", "Recipes")
    keys.press_keys("Down")
    keys.press_keys("Return")
    app.absent("entry", PALETTE)
    expect_page(app, "Notes")
    title = app.find("text", "Note title")
    assert title.text == "Recipes"

    # Typed into the title field, the module shortcut is the field's. The field is clicked with
    # the pointer: its accessible action is Enter, which closes the sheet.
    s.pointer.move_to(*title.center())
    s.pointer.press()
    s.pointer.release()
    keys.press_keys("ctrl+1")
    expect_page(app, "Notes")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    keys.press_keys("ctrl+k")
    app.find("entry", PALETTE)
    keys.type_text("tasks")
    app.find("list_item", "Tasks")
    keys.press_keys("Down")
    keys.press_keys("Return")
    app.absent("entry", PALETTE)
    expect_page(app, "Tasks")

    app = s.restart()
    expect_page(app, "Tasks")


if __name__ == "__main__":
    main()
