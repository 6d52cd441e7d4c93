"""The documents page as a guest: a PDF and two pictures added through the file chooser, a folder
made in the add menu, the PDF moved into it with its menu, the folder opened and left, the grid
layout chosen and one card dragged onto another; after a restart the layout, the order and the
folder are as they were."""

import os

import harness
from harness import journey, main
from documents_support import add_file
from notes_support import write_png

PDF = "%PDF-1.4\n" + "x" * 2980 + "\n%%EOF\n"  # 3000 bytes: "2.9 KB"


def picked_files(s):
    folder = os.path.join(s.root, "picked")
    os.makedirs(folder, exist_ok=True)
    pdf = os.path.join(folder, "report.pdf")
    with open(pdf, "w") as out:
        out.write(PDF)
    first = os.path.join(folder, "first.png")
    second = os.path.join(folder, "second.png")
    write_png(first)
    write_png(second, 40, 36)
    return pdf, first, second


def rightmost(app, role, name):
    """Of the widgets so named, the one furthest right: a dialog's over the page's."""
    app.find(role, name)
    return max(app.find_all(role, name), key=lambda widget: widget.center()[0])


def reading_order(app, names):
    found = [(w.extents()[1], w.extents()[0], w.name) for w in app.find_all("list_item")
             if w.name in names]
    return [name for _, _, name in sorted(found)]


def handle_in(app, card):
    x, y, width, height = card.extents()
    for handle in app.find_all("push_button", "Drag to reorder"):
        hx, hy = handle.center()
        if x <= hx < x + width and y <= hy < y + height:
            return handle
    raise harness.JourneyError(f"no drag handle in the card {card.name}")


@journey
def guest_adds_files_files_one_in_a_folder_and_reorders_the_grid(s):
    pdf, first, second = picked_files(s)
    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Documents")
    app.find("label", "This list is empty. Use the plus button to add.")

    for path in (pdf, first, second):
        add_file(app, s.keyboard, path)
    app.find("label", "report.pdf")
    app.find("label", "2.9 KB")
    assert reading_order(app, ["report.pdf", "first.png", "second.png"]) == [
        "report.pdf", "first.png", "second.png"], reading_order(app, ["report.pdf"])

    # A folder from the add menu.
    app.click("push_button", "Add Document")
    app.click("push_button", "Folder")
    app.find("text", "Folder name").type("Reports")
    app.click("push_button", "OK")
    app.find("push_button", "Reports")

    # The PDF moved into it with its menu: Open, Move, ...
    x, y = app.find("list_item", "report.pdf").center()
    harness._pump(0.5)
    s.pointer.move_to(x, y)
    s.pointer.press(3)
    s.pointer.release(3)
    app.choose_menu_entry(2)
    app.find("label", "Move")
    rightmost(app, "push_button", "Reports").click()
    app.absent("list_item", "report.pdf")
    app.find_starting("push_button", "Reports")

    app.click("push_button", "Reports")
    app.find("list_item", "report.pdf")
    app.absent("list_item", "first.png")
    app.click("push_button", "Back to Inbox")
    app.absent("list_item", "report.pdf")
    app.find("list_item", "first.png")

    # The grid, and the second picture's card dragged onto the first.
    app.click("push_button", "Documents options")
    app.choose_menu_entry(2)  # Sort, View mode
    app.choose_menu_entry(5)  # Files, List, Tiles, Cards, Grid
    harness._pump(1)
    first_card = app.find("list_item", "first.png")
    second_card = app.find("list_item", "second.png")
    s.pointer.drag(handle_in(app, second_card).center(), first_card.center())
    names = ["first.png", "second.png"]
    if not harness._wait(lambda: reading_order(app, names) == ["second.png", "first.png"]):
        raise harness.JourneyError(f"the drop did not reorder: {reading_order(app, names)}")

    app = s.restart()
    app.click("push_button", "Documents")
    app.find("list_item", "first.png")
    assert reading_order(app, names) == ["second.png", "first.png"], reading_order(app, names)
    handle_in(app, app.find("list_item", "first.png"))  # cards: the grid is still chosen
    app.absent("list_item", "report.pdf")
    app.click("push_button", "Reports")
    app.find("list_item", "report.pdf")


if __name__ == "__main__":
    main()
