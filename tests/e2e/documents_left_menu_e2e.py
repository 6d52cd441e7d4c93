"""The documents left menu as a guest: a folder added with "Add folder", a file in it tagged in its
sheet, the tag filter, then the folder renamed, given a picture, archived and brought back; after
a restart the menu's Search finds the file by its name, its Today opens the Today panel, and the
folder is listed and keeps its picture. In the smallest window the tag filter's buttons stay
inside it. Signed in, against a backend of its own: a
synced document's description generated through AI Tools and applied before its notes."""

import os

from documents_support import CLOSE_SHEET, add_file, tag_and_close, tap
import harness
from harness import JourneyError, journey, main, wait_for
from row_support import beside


def row_options(app, folder_name):
    return beside(app, folder_name, "Folder options")


def page_colour(s, app):
    """The mean colour of the lower right of the window, where the page's background shows."""
    from gi.repository import GdkPixbuf
    harness._pump(0.5)
    shot = os.path.join(s.root, "page.png")
    s.screenshot(shot)
    picture = GdkPixbuf.Pixbuf.new_from_file(shot)
    pixels, stride, channels = picture.get_pixels(), picture.get_rowstride(), picture.get_n_channels()
    x, y, width, height = app.window().extents()
    sums, count = [0, 0, 0], 0
    for py in range(y + height * 6 // 10, y + height * 9 // 10, 7):
        for px in range(x + width // 2, x + width * 9 // 10, 7):
            at = py * stride + px * channels
            for i in range(3):
                sums[i] += pixels[at + i]
            count += 1
    return [value / count for value in sums]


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

    app.click("push_button", "Tags")
    app.find("label", "All Tags")
    app.click("toggle_button", "2025")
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
    # The menu's Search finds the file by its name, documents first; Today opens its panel.
    app.click("push_button", "Search")
    app.find("entry", "Search everything").type("receipt")
    # The results fill in while the search runs: look again until the file is under the heading.
    def file_hits():
        heading = app.find("label", "DOCUMENTS").extents()[1]
        return [w for w in app.find_all("push_button", "receipt.txt") if w.center()[1] > heading]
    wait_for(file_hits, "the search finding the file by its name")
    file_hits()[0].click()
    app.absent("label", "DOCUMENTS")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    max(app.find_all("push_button", "Today"), key=lambda w: w.center()[1]).click()
    app.find("page_tab", "Week")
    app.press("Escape")
    app.absent("page_tab", "Week")
    app.click("push_button", "All Docs")
    app.find("label", "All Documents (1)")
    plain = page_colour(s, app)
    app.click("push_button", "Taxes 2025")
    app.find("label", "Taxes 2025 (1)")
    # The picture is decoded on a worker: it may come a few frames after the title.
    pictured = [plain]

    def picture_shown():
        pictured[0] = page_colour(s, app)
        return max(abs(a - b) for a, b in zip(plain, pictured[0])) >= 8

    if not harness._wait(picture_shown):
        raise JourneyError(f"no picture behind the folder's page: {plain} and {pictured[0]}")
    row_options(app, "Taxes 2025").click()
    app.click("push_button", "List background")
    app.find("push_button", "Background 7")


@journey
def the_tag_filter_fits_the_smallest_window(s):
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    if app.resize(500, 500) != (500, 500):
        raise JourneyError(f"the window took {app.size()} instead of 500 x 500")
    app.click("push_button", "Documents")
    if not app.find_all("push_button", "Tags"):
        app.click("push_button", "Show or hide the menu")
    app.click("push_button", "Tags")
    app.find("label", "All Tags")
    left, top, width, height = app.window().extents()
    # The close button and Cancel share a name; OK ends the row.
    for button in app.find_all("push_button", "Cancel") + app.find_all("push_button", "OK"):
        x, y, w, h = button.extents()
        if x < left or y < top or x + w > left + width or y + h > top + height:
            raise JourneyError(f"{button.description} lies at {(x, y, w, h)}, outside the window "
                               f"at {(left, top, width, height)}")
    app.click("push_button", "OK")
    app.absent("label", "All Tags")


EMAIL = "ann@example.com"
TOKEN = "tok-ann"
STAMP = "2024-01-01T00:00:00.000Z"
CURSOR = "2024-01-01T00:00:01.000Z"
DESCRIPTION = "An invoice for the May rent, paid in full."
NOTES = "Keep for the tax return"
TEXT = "Invoice 42. Rent May. Paid."


def signed_in_routes():
    stamps = {"created_at": STAMP, "updated_at": STAMP, "deleted_at": None, "version": 1}
    empty = {"cursor": CURSOR, "synced_at": CURSOR}
    bill = {"id": "doc-bill", "list_id": "list-home", "folder_id": None, "title": "Rent bill",
            "file_path": "user/documents/rent.pdf", "file_name": "rent.pdf",
            "file_extension": "pdf", "mime_type": "application/pdf", "file_type": "document",
            "file_size": 1200, "notes": NOTES, "extracted_text": TEXT, **stamps}
    routes = [
        {"method": "GET", "path": "/api/auth/me", "json": {"email": EMAIL, "name": "Ann"}},
        {"method": "POST", "path": "/api/sync/documents", "once": True,
         "json": {**empty, "lists": [{"id": "list-home", "name": "Home", **stamps}],
                  "items": [bill]}},
        {"method": "POST", "path": "/api/sync/documents", "json": empty},
        {"method": "POST", "path": "/api/ai/documents/describe",
         "json": {"description": DESCRIPTION}},
    ]
    for module in ("tasks", "notes", "events", "calendar-links", "profile", "scratchpad"):
        routes.append({"method": "POST", "path": f"/api/sync/{module}", "json": empty})
    return routes


@journey
def a_signed_in_user_puts_a_generated_description_before_the_notes(s):
    s.start_backend(signed_in_routes())
    s.sign_in_as_earlier_version(EMAIL, "Ann", TOKEN)
    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Documents")
    app.click("push_button", "Home")
    app.find("list_item", "Rent bill")

    app.click("push_button", "AI Tools")
    app.click("push_button", "Generate Description")
    app.find("entry", "Search documents...").type("RENT.PDF")
    app.click("push_button", "Rent bill")
    app.find("label", DESCRIPTION)
    app.click("push_button", "Apply")
    app.find("label", "Description generated successfully")
    app.absent("push_button", "Generate Description")

    tap(s, app.find("list_item", "Rent bill"))
    notes = app.find("text", "Add notes...")
    wait_for(lambda: notes.text == f"{DESCRIPTION}\n\n{NOTES}", "the description before the notes")
    # The sheet asks for the file, which this backend does not serve: a person closes the
    # failure's dialog, which lies over the sheet, before closing the sheet.
    app.find("label", "Download failed")
    app.click("push_button", "Close")
    app.absent("label", "Download failed")
    app.click("push_button", CLOSE_SHEET)

    body = s.backend.stop_with_one_request("/api/ai/documents/describe", TOKEN)
    if body.get("text") != TEXT or body.get("fileName") != "rent.pdf":
        raise JourneyError(f"the request body was {body}")


if __name__ == "__main__":
    main()
