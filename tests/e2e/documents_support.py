"""What the documents journeys share."""

import os

import harness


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
