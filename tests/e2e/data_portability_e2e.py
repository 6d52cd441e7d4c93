"""The data page: a guest with a task, a note with a picture and an event exports everything and
saves the zip through the file chooser, which starts in the documents folder; a file far larger than
any task export is refused with the limit named; then a CSV naming two lists is imported, and after
a restart both lists and their tasks are there."""

import csv
import io
import os
import stat
import zipfile

import harness
from harness import JourneyError, journey, main
from notes_support import CLOSE_SHEET, choose_picture_file, click_end_of, picture_file

EVENT_CLOSE = "Save and close. Long-press to close without saving."
IMPORT_ROWS = [("Buy milk", "Home"), ("Write report", "Work"), ("Call Ana", "work"),
               ("Fix the tap", "Home"), ("Book flights", "Work")]


def open_your_data(s, app):
    s.pointer.move_to(*app.find("push_button", "Account").center())
    s.pointer.press(1)
    s.pointer.release(1)
    app.click("push_button", "Your data")
    app.find("label", "Export everything")


def type_into_chooser(app, keys, title, path, file_type=None):
    """The chooser's location typed as a user would: Ctrl+L, the path, Return. `file_type`: the
    name the chooser gives the page's file type."""
    chooser = app.other_window(title)
    chooser.find("push_button", "Cancel")
    if file_type:
        chooser.find("combo_box", file_type)
    keys.press_keys("ctrl+l")
    keys.press_keys("ctrl+a")
    keys.type_text(path)
    harness._pump(1)  # the chooser reads the typed folder before it takes Return
    keys.press_keys("Return")
    chooser.gone()


def check_archive(path):
    if stat.S_IMODE(os.stat(path).st_mode) != 0o600:
        raise JourneyError(f"the saved export is mode {oct(os.stat(path).st_mode)}")
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        notes = [name for name in names if name.startswith("notes/")]
        if names[:5] != ["README.txt", "tasks.csv", "tasks.json", "events.csv", "events.json"]:
            raise JourneyError(f"the archive's entries: {names}")
        if len(notes) != 2 or not notes[0].endswith("/Plan.md") or \
                not notes[1].startswith(notes[0][:-3] + ".assets/1."):
            raise JourneyError(f"the note's entries: {notes}")
        cells = [row[1] for row in csv.reader(io.StringIO(archive.read("tasks.csv").decode()))]
        if "'=SUM(A1)" not in cells:
            raise JourneyError(f"the task cells: {cells}")
        if "Review" not in archive.read("events.csv").decode():
            raise JourneyError("the event is not in events.csv")
        markdown = archive.read(notes[0]).decode()
        if f"](Plan.assets/{notes[1].rsplit('/', 1)[1]})" not in markdown:
            raise JourneyError(f"Plan.md does not link its picture: {markdown!r}")
        if len(archive.read(notes[1])) < 100:
            raise JourneyError("the note's picture is empty")


def confirm_button(app, question):
    """The dialog's "Choose a file" (the page's button of that name lies behind the dialog): the
    one nearest the dialog's question."""
    buttons = app.find_all("push_button", "Choose a file")
    if len(buttons) != 2:
        raise JourneyError(f"{len(buttons)} buttons named Choose a file")
    qx, qy = question.center()

    def distance(button):
        x, y = button.center()
        return (x - qx) ** 2 + (y - qy) ** 2
    return min(buttons, key=distance)


@journey
def a_guest_exports_everything_and_imports_tasks(s):
    picture = picture_file(s, "plan.png")
    keys = s.keyboard
    papers = os.path.join(s.home, "Papers")
    os.makedirs(papers)
    with open(os.path.join(s.config_home, "user-dirs.dirs"), "w") as out:
        out.write('XDG_DOCUMENTS_DIR="$HOME/Papers"\n')
    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")

    app.click("push_button", "Tasks")
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type("=SUM(A1)")
    app.click("push_button", CLOSE_SHEET)
    app.find("list_item", "=SUM(A1)")

    app.click("push_button", "Notes")
    app.click("push_button", "New Note")
    app.find("text", "Note title").type("Plan")
    click_end_of(s, app.find("text", "Edit Note"))
    choose_picture_file(app, keys, picture)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    app.click("push_button", "Events")
    app.click("push_button", "New Event")
    app.find("text", "Event name").type("Review")
    app.click("push_button", EVENT_CLOSE)
    app.absent("text", "Event name")

    open_your_data(s, app)
    app.click("push_button", "Export")
    # A name alone: the file goes to the folder the chooser starts in.
    type_into_chooser(app, keys, "Export everything", "my-export.zip", "Zip archives")
    app.find("label", "Export saved")
    check_archive(os.path.join(papers, "my-export.zip"))

    huge = os.path.join(s.root, "huge.csv")
    with open(huge, "wb") as out:
        out.truncate(65 << 20)
    app.click("push_button", "Choose a file")
    type_into_chooser(app, keys, "Import from another app", huge, "Task files (CSV, JSON, text)")
    app.find("label", "That file is too big to import: the limit is 64 MB.")

    import_file = os.path.join(s.root, "tasks.csv")
    with open(import_file, "w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(["title", "list"])
        writer.writerows(IMPORT_ROWS)
    app.click("push_button", "Choose a file")
    type_into_chooser(app, keys, "Import from another app", import_file)
    question = app.find("label", "Import 5 tasks from Imported into a list of their own?")
    keep = app.find("check_box", "Keep the 2 lists from the file")
    if not keep.accessible.get_state_set().contains(harness._atspi.StateType.CHECKED):
        raise JourneyError("keeping the file's lists is not offered checked")
    confirm_button(app, question).click()
    app.find("label", "5 tasks imported")

    app = s.restart()
    app.resize(1500, 1000)
    app.click("push_button", "Tasks")
    for list_name, titles in (("Work", ["Write report", "Call Ana", "Book flights"]),
                              ("Home", ["Buy milk", "Fix the tap"])):
        app.click("push_button", list_name)
        for title in titles:
            app.find("list_item", title)


if __name__ == "__main__":
    main()
