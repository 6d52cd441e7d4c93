"""Generating from a scratchpad page: a guest writes two lines and draws on a page named Shop,
turns it into tasks from the left menu's Generate and deletes the page when offered; after a
restart the tasks and the drawing's document are there and a new default page is current."""

from harness import journey, main
from notes_support import CLOSE_SHEET
from scratchpad_support import CANVAS, add_text, draw_line


def press_beside(app, name, neighbour):
    """The button named `name` in the row of `neighbour` (the dialog's, not a card's behind it)."""
    x, y = app.find("push_button", neighbour).center()
    row = [b for b in app.find_all("push_button", name) if abs(b.center()[1] - y) < 8]
    assert row, f"no {name} beside {neighbour}"
    min(row, key=lambda b: abs(b.center()[0] - x)).click()


def tasks_and_document_are_there(app):
    app.click("push_button", "Tasks")
    app.find("list_item", "milk")
    app.find("list_item", "eggs")
    app.click("push_button", "Documents")
    app.find("list_item", "eggs.png")


@journey
def guest_turns_a_page_into_tasks_and_a_drawing_document(s):
    app = s.start()
    app.resize(1500, 1050)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Scratchpad")

    # The page named Shop through its menu.
    app.click("push_button", "Show menu")
    app.choose_menu_entry(1)
    app.find("text", "Scratchpad name").type("Shop")
    app.click("push_button", "OK")
    app.find("toggle_button", "Shop")

    # Two lines of text, then a drawing.
    add_text(s, app, ["- milk", "[x] eggs"])
    app.click("push_button", "Add content")
    app.click("push_button", "Draw")
    draw_line(s, app, 0.5)
    app.click("push_button", CLOSE_SHEET)
    app.absent("canvas", CANVAS)
    app.find("panel", "Draw")

    # Generate: tasks, the drawing as a document named after the last task, then the offer.
    app.click("push_button", "Generate")
    app.click("push_button", "Create tasks")
    app.find("label", "Created 2 tasks and 1 document.")
    app.find("label", "Delete this scratchpad?")
    press_beside(app, "Delete", "Keep it")
    app.absent("label", "Delete this scratchpad?")
    app.absent("toggle_button", "Shop")
    tasks_and_document_are_there(app)

    app = s.restart()
    app.resize(1500, 1050)
    tasks_and_document_are_there(app)
    app.click("push_button", "Scratchpad")
    app.absent("toggle_button", "Shop")
    app.find_starting("toggle_button", "Scratchpad 20")
    app.find("label", "Jot down anything...")


if __name__ == "__main__":
    main()
