"""The documents left menu as a guest: a folder added with "Add folder", a file in it tagged in its
sheet, the tag filter, then the folder renamed, given a picture, archived and brought back; after
a restart the folder is listed and keeps its picture."""

import os

from documents_support import add_file, tag_and_close, tap
from harness import journey, main
from row_support import beside


def row_options(app, folder_name):
    return beside(app, folder_name, "Folder options")


@journey
def a_guest_files_tags_filters_and_keeps_a_folder(s):
    folder = os.path.join(s.root, "picked")
    os.makedirs(folder, exist_ok=True)
    receipt = os.path.join(folder, "receipt.txt")
    with open(receipt, "w") as out:
        out.write("paid")

    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Documents")

    app.click("push_button", "Add folder")
    app.find("text", "Folder name").type("Taxes")
    app.click("push_button", "OK")
    app.find("label", "Taxes (0)")
    add_file(app, s.keyboard, receipt)
    tap(s, app.find("list_item", "receipt.txt"))
    tag_and_close(app, s.keyboard, "2025")

    app.click("push_button", "Tag View")
    app.find("label", "All Tags")
    app.click("check_box", "2025")
    app.click("push_button", "OK")
    app.find("label", "Tag View (1)")

    app.click("push_button", "All Docs")
    row_options(app, "Taxes").click()
    app.click("push_button", "Rename folder")
    app.find("text", "Folder name").type("Taxes 2025")
    app.click("push_button", "OK")
    row_options(app, "Taxes 2025").click()
    app.click("push_button", "List background")
    app.click("push_button", "Background 7")
    app.absent("push_button", "Background 7")
    row_options(app, "Taxes 2025").click()
    app.click("push_button", "Archive list")
    app.absent("push_button", "Taxes 2025")
    app.click("push_button", "Bring back")
    app.find("push_button", "Taxes 2025")

    app = s.restart()
    app.click("push_button", "Documents")
    app.click("push_button", "Taxes 2025")
    app.find("label", "Taxes 2025 (1)")
    row_options(app, "Taxes 2025").click()
    app.click("push_button", "List background")
    app.find("push_button", "Background 7")


if __name__ == "__main__":
    main()
