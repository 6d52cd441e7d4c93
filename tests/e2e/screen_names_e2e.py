"""What a screen reader reads on every screen a guest or a signed-in user reaches: names and texts,
never a glyph of the icon font (the font's symbols lie in Unicode's private use area) nor the object
replacement character an icon's shape stands on, which read as noise."""

import harness
from harness import JourneyError, journey, main
from account_support import press_account, signed_in_routes
from row_support import beside
from shell_support import expect_page

CLOSE_SHEET = "Save and close. Long-press to close without saving."


class Reader:
    """Walks what the window shows and keeps every object that would read out a glyph."""

    def __init__(self, app):
        self.app = app
        self.found = []

    def read(self, screen):
        for role, name, node in self.app._all():
            said = [name]
            # An icon has no name of its own; a label reads its text.
            if role == "label":
                try:
                    said.append(harness.Widget(node, role).text)
                except Exception:  # Gone while read: the screen changed under us.
                    continue
            if any(harness.unreadable(text) for text in said):
                self.found.append(f"{screen}: {role} {ascii(name)} "
                                  f"(in {harness._describe(node.get_parent())})")

    def verdict(self):
        if self.found:
            raise JourneyError("icon glyphs reach assistive technology:\n  " +
                               "\n  ".join(self.found))


def escape_until_gone(app, role, name):
    app.press("Escape")
    if not harness._wait(lambda: not app.find_all(role, name), 3):
        app.press("Escape")  # the layer had not taken the keyboard yet
    app.absent(role, name)


def archive_a_list(app, reader):
    """A list archived: the tasks menu shows the section of archived lists, read closed and open."""
    app.click("push_button", "Add list")
    app.find("text", "List name").type("Trip")
    app.click("push_button", "OK")
    beside(app, "Trip", "List options").click()
    app.click("push_button", "Archive list")
    app.absent("push_button", "Trip")
    reader.read("the tasks menu with an archived list")
    app.click("push_button", "Archived (1)")
    app.find("label", "Trip")
    reader.read("the archived lists")
    # Its snack bar stays until answered, over the module bar: the list comes back.
    app.click("push_button", "Bring back")
    app.absent_starting("label", "“Trip” archived")


@journey
def no_screen_reads_out_an_icon_glyph(s):
    app = s.start()
    app.resize(1400, 1000)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    expect_page(app, "Tasks")
    reader = Reader(app)
    keys = s.keyboard

    # A dated task with a subtask; its row shows the due date with its icon.
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type("Pay rent tomorrow")
    app.find("text", "Add a subtask...").type("Find the invoice")
    app.click("push_button", "Add a subtask...")
    app.find("check_box", "Find the invoice")
    reader.read("a new task's sheet")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("list_item", "Pay rent")
    reader.read("the tasks page")

    # A template, listed in the template sheet with its row menu.
    app.click("push_button", "New Task")
    app.find("text", "Add a subtask...").type("Collect numbers")
    app.click("push_button", "Add a subtask...")
    app.find("check_box", "Collect numbers")
    app.click("push_button", "Templates")
    app.click("push_button", "Save this as a template")
    app.find("text", "Template name").type("Report")
    app.click("push_button", "Save")
    app.find("list_item", "Report")
    reader.read("the template sheet")
    app.click("push_button", "Close")
    app.absent("list_item", "Report")
    app.click("push_button", CLOSE_SHEET)
    app.click("push_button", "Discard changes")
    app.absent("push_button", CLOSE_SHEET)

    archive_a_list(app, reader)

    app.find("list_item", "Pay rent").click()
    app.find("check_box", "Find the invoice")
    reader.read("a task's sheet")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    app.click("push_button", "Notes")
    app.click("push_button", "New Note")
    app.find("text", "Note title").type("Recipes")
    reader.read("the note editor")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("list_item", "Recipes")
    reader.read("the notes page")

    app.click("push_button", "Documents")
    expect_page(app, "Documents")
    reader.read("the documents page")

    app.click("push_button", "Events")
    expect_page(app, "Events")
    reader.read("the events page")
    app.click("push_button", "New Event")
    app.find("text", "Event name").type("Team call")
    reader.read("the event sheet")
    app.click("push_button", CLOSE_SHEET)
    app.absent("text", "Event name")

    app.click("push_button", "Scratchpad")
    expect_page(app, "Scratchpad")
    reader.read("the scratchpad page")

    keys.press_keys("ctrl+t")
    app.find("page_tab", "Week")
    reader.read("the Today panel")
    app.click("page_tab", "Week")
    app.find("label", "Your week")
    reader.read("the Today panel's week")
    escape_until_gone(app, "page_tab", "Week")

    keys.press_keys("ctrl+f")
    app.find("entry", "Search everything").type("re")
    app.find("push_button", "Recipes")
    reader.read("search")
    escape_until_gone(app, "entry", "Search everything")

    keys.press_keys("ctrl+k")
    app.find("entry", "Type a command, or search")
    reader.read("the command palette")
    escape_until_gone(app, "entry", "Type a command, or search")

    keys.press_keys("ctrl+n")
    app.find("text", "What is on your mind?")
    reader.read("quick capture")
    escape_until_gone(app, "text", "What is on your mind?")

    keys.press_keys("ctrl+comma")
    app.find("push_button", "Theme Mode")
    reader.read("the settings")
    escape_until_gone(app, "push_button", "Theme Mode")

    press_account(s, app)
    app.find("push_button", "Trash")
    reader.read("the account page")
    app.click("push_button", "Trash")
    app.find("push_button", "Back")
    reader.read("the trash")
    app.click("push_button", "Back")
    app.click("push_button", "Help")
    app.find("toggle_button", "Getting started")
    reader.read("help")

    reader.verdict()


@journey(keyring=True)
def no_screen_of_a_signed_in_user_reads_out_an_icon_glyph(s):
    s.start_backend(signed_in_routes("ann@example.com", "Ann"))
    s.sign_in_as_earlier_version("ann@example.com", "Ann", "tok-ann")
    app = s.start()
    app.resize(1400, 1000)
    expect_page(app, "Tasks")
    reader = Reader(app)
    reader.read("the tasks page")
    archive_a_list(app, reader)
    for module in ("Notes", "Documents", "Events", "Scratchpad"):
        app.click("push_button", module)
        expect_page(app, module)
        reader.read(f"the {module.lower()} page")

    press_account(s, app)
    app.find("push_button", "Log Out")
    reader.read("the account page")
    app.click("push_button", "Security")
    app.find("label", "Password and account deletion")
    reader.read("the security page")

    reader.verdict()


if __name__ == "__main__":
    main()
