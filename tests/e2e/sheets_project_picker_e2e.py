"""The project picker, opened from the project view of the left menu: create, rename, choose,
delete; the text prompt and the confirmation it opens on top of itself."""

import harness
from harness import JourneyError, journey, main

HINT = "Project name"


def click_on_top(app, role, name, count):
    """Clicks the one of `count` same-named widgets that belongs to the dialog on top."""
    if not harness._wait(lambda: len(app.find_all(role, name)) == count):
        raise JourneyError(f"expected {count} {role} '{name}', "
                           f"found {len(app.find_all(role, name))}")
    # The dialog opened last is walked first.
    app.find_all(role, name)[0].click()


def name_project(app, name):
    field = app.find("text", HINT)
    field.type(name)
    click_on_top(app, "push_button", "OK", 2)
    app.absent("text", HINT)


@journey
def a_project_is_created_renamed_chosen_and_deleted(s):
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Project view")
    app.find("label", "No projects yet")

    app.click("push_button", "Add project")
    name_project(app, "Garden")
    app.find("radio_button", "Garden")
    app.absent("label", "No projects yet")

    app.click("push_button", "Edit project")
    assert app.find("text", HINT).text == "Garden"
    name_project(app, "Backyard")
    app.find("radio_button", "Backyard")
    app.absent("radio_button", "Garden")

    # The new project is the picker's choice: OK makes it the project view.
    app.click("push_button", "OK")
    app.absent("radio_button", "Backyard")
    app.find("push_button", "Backyard")

    # Kept across a restart.
    app = s.restart()
    app.click("push_button", "Project view")
    app.find("radio_button", "Backyard")
    app.click("push_button", "Delete project")
    app.find("label", "Delete this project? Items using it will keep their content but lose "
                      "the project assignment.")
    click_on_top(app, "push_button", "OK", 2)
    app.absent("radio_button", "Backyard")
    app.find("label", "No projects yet")
    # The confirmation's own Cancel stays on screen until it has gone.
    click_on_top(app, "push_button", "Cancel", 1)
    app.absent("radio_button", "All projects")
    app.find("push_button", "Project view")


if __name__ == "__main__":
    main()
