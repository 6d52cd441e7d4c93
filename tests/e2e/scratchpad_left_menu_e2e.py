"""The scratchpad's left menu: a guest's default page renamed through its menu, kept when its
deletion is cancelled from the context menu, linked from a task through the link picker, and all
of it kept across a restart."""

import harness
from harness import journey, main

CLOSE_SHEET = "Save and close. Long-press to close without saving."


def is_lit(page):
    """The current page's entry is pressed for assistive technology."""
    states = page.accessible.get_state_set()
    return states.contains(harness._atspi.StateType.CHECKED) or \
        states.contains(harness._atspi.StateType.PRESSED)


def open_scratchpad(app):
    app.click("push_button", "Scratchpad")
    return app


@journey
def guest_renames_keeps_and_links_a_scratchpad_page(s):
    app = s.start()
    app.resize(1500, 1050)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    open_scratchpad(app)

    # One page, named after the moment it was made, and current.
    page = app.find_starting("toggle_button", "Scratchpad 20")
    pages = [w for w in app.find_all("toggle_button") if (w.name or "").startswith("Scratchpad")]
    assert len(pages) == 1, [w.name for w in pages]
    assert is_lit(page), "the only page is not lit"

    # Renamed through its menu button.
    app.click("push_button", "Show menu")
    app.choose_menu_entry(1)
    app.find("text", "Scratchpad name").type("Groceries")
    app.click("push_button", "OK")
    groceries = app.find("toggle_button", "Groceries")
    assert is_lit(groceries)

    # A right click offers Delete; Cancel keeps the page.
    s.pointer.move_to(*groceries.center())
    s.pointer.press(3)
    s.pointer.release(3)
    app.choose_menu_entry(3)  # Rename, Generate, Delete
    app.find("label", 'Delete the scratchpad page "Groceries"?')
    app.click("push_button", "Cancel")
    app.absent("label", 'Delete the scratchpad page "Groceries"?')
    app.find("toggle_button", "Groceries")

    # A task links to the page through the picker.
    app.click("push_button", "Tasks")
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type("Buy milk")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("list_item", "Buy milk").click()
    app.click("push_button", "Add link")
    app.find("text", "Search everything").type("groc")
    app.click("push_button", "Groceries")
    app.find("list_item", "Groceries")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    app = s.restart()
    app.resize(1500, 1050)
    open_scratchpad(app)
    kept = app.find("toggle_button", "Groceries")
    assert is_lit(kept), "the renamed page is no longer current"
    app.absent_starting("toggle_button", "Scratchpad 20")
    app.click("push_button", "Tasks")
    app.find("list_item", "Buy milk").click()
    app.find("list_item", "Groceries")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)


if __name__ == "__main__":
    main()
