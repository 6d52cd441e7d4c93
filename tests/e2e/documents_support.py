"""What the documents journeys share."""

import os

import harness

CLOSE_SHEET = "Save and close. Long-press to close without saving."


def add_file(app, keys, path):
    """The add button, "Select File", then the path typed into the file chooser."""
    app.click("push_button", "Add Document")
    app.click("push_button", "Select File")
    chooser = app.other_window("Select File")
    chooser.find("push_button", "Cancel")
    keys.press_keys("ctrl+l")
    chooser.find("text", None)
    keys.type_text(path)
    harness._pump(1)  # the chooser reads the typed folder before it takes Return
    keys.press_keys("Return")
    chooser.gone()
    app.find("list_item", os.path.basename(path))


def tap(s, widget):
    """A click with the pointer, as a person taps a document."""
    harness._pump(0.3)
    x, y = widget.center()
    s.pointer.move_to(x, y)
    s.pointer.press()
    s.pointer.release()


def tag_and_close(app, keys, name):
    """In an open sheet without tags: a new tag by that name, then the sheet saved and closed."""
    app.click("push_button", "Tags: 0")
    app.click("push_button", "New tag")
    app.find("text", "Tag name").type(name)
    keys.press_keys("Return")
    app.absent("text", "Tag name")
    app.click("push_button", "OK")
    app.find("push_button", "Tags: 1")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
