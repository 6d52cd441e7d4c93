"""The account page of a signed-in user: the avatar opens it, the name is edited and a picture
chosen through the desktop's file chooser; with the server refusing every module's sync, a new
task waits for upload and the log-out says so; after a restart the name and the picture are
still there, and the log-out ends on the sign-in view."""

import os
import re

import harness
from harness import JourneyError, journey, main, wait_for
from account_support import press_account, signed_in_routes
from notes_support import choose_picture_file, picture_file

EMAIL = "ann@example.com"
TOKEN = "tok-ann"
CLOSE_SHEET = "Save and close. Long-press to close without saving."
UNSYNCED = re.compile(r"^(\d+) changes? on this device (has|have) not reached the server yet\.")


def backend_routes():
    """The profile exchange is answered; every module's sync fails as an unavailable server."""
    return signed_in_routes(EMAIL, "Ann")


def open_account(s, app):
    press_account(s, app)
    app.find("push_button", "Log Out")


def confirm_in(dialog):
    """The Log Out button inside the confirmation."""
    def search(node):
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is None:
                continue
            if child.get_role_name() == "push button" and child.get_name() == "Log Out":
                return child
            found = search(child)
            if found:
                return found
        return None
    found = search(dialog.accessible)
    if found is None:
        raise JourneyError("the log-out confirmation has no Log Out button")
    return harness.Widget(found, "the confirmation's Log Out")


def unsynced_warning(app):
    for label in app.find_all("label"):
        found = UNSYNCED.match(label.name or "")
        if found:
            return int(found.group(1))
    return None


@journey(keyring=True)
def a_signed_in_user_edits_the_account_and_logs_out(s):
    s.start_backend(backend_routes())
    s.sign_in_as_earlier_version(EMAIL, "Ann", TOKEN)
    app = s.start()
    app.resize(1500, 1000)
    open_account(s, app)
    app.find("label", "Ann")
    app.find("label", EMAIL)

    app.click("push_button", "Edit Name")
    app.find("text", "New Name").type("Ana Pop")
    app.click("push_button", "Save")
    app.find("label", "Name updated successfully")
    app.find("label", "Ana Pop")

    app.click("push_button", "Change avatar")
    choose_picture_file(app, s.keyboard, picture_file(s, "me.png"))
    app.find("label", "Avatar updated successfully")

    # Back to the tasks: a list and a task that the server cannot take.
    app.click("push_button", "Back")
    app.click("push_button", "Tasks")
    app.click("push_button", "Add list")
    app.find("text", "List name").type("Home")
    app.click("push_button", "OK")
    app.click("push_button", "Home")
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type("Pay the rent")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("list_item", "Pay the rent")

    open_account(s, app)
    app.click("push_button", "Log Out")
    app.find("label", "Are you sure you want to log out?")
    wait_for(lambda: unsynced_warning(app), "the log-out did not warn of unsynced changes")
    if unsynced_warning(app) < 2:
        raise JourneyError(f"only {unsynced_warning(app)} unsynced changes told: the list and "
                           "the task were made here")
    app.find("push_button", "Sync now")
    app.click("push_button", "Cancel")
    app.absent("label", "Are you sure you want to log out?")

    app = s.restart()
    app.resize(1500, 1000)
    open_account(s, app)
    app.find("label", "Ana Pop")
    stored = s.preferences().get("account_avatar_path", "")
    picture = os.path.join(s.data_home, "app.quorvel.linux", stored)
    if not stored or not os.path.isfile(picture):
        raise JourneyError(f"the picture was not kept: {stored!r}")

    app.click("push_button", "Log Out")
    # The confirmation's own Log Out, not the page's row of that name behind it.
    confirm_in(app.find("dialog", "Log Out")).click()
    app.find("push_button", "Sign In")
    app.absent("push_button", "Account")
    wait_for(lambda: not os.path.exists(picture), "the picture outlived the sign-out")
    app = s.restart()
    app.find("push_button", "Sign In")


if __name__ == "__main__":
    main()
