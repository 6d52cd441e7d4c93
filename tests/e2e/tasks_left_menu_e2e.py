"""The tasks left menu: a list added through the prompt, given a background picture, archived and
brought back from the snack bar, and kept across a restart."""

from harness import journey, main
from row_support import beside


def row_options(app, list_name):
    return beside(app, list_name, "List options")


@journey
def guest_list_gets_a_picture_is_archived_brought_back_and_kept(s):
    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Tasks")

    app.click("push_button", "Add list")
    app.find("text", "List name").type("Trip")
    app.click("push_button", "OK")
    app.click("push_button", "Trip")

    row_options(app, "Trip").click()
    app.click("push_button", "List background")
    app.click("push_button", "Background 7")
    app.absent("push_button", "Background 7")

    row_options(app, "Trip").click()
    app.click("push_button", "Archive list")
    app.absent("push_button", "Trip")
    app.click("push_button", "Bring back")
    app.find("push_button", "Trip")

    app = s.restart()
    app.click("push_button", "Trip")
    row_options(app, "Trip").click()
    app.click("push_button", "List background")
    app.find("push_button", "Background 7")


if __name__ == "__main__":
    main()
