"""The task sheet: a form saved as a template, the template filling a new task, a link from that
task to another one, and all of it kept across a restart."""

import harness
from harness import journey, main

CLOSE_SHEET = "Save and close. Long-press to close without saving."


@journey
def guest_task_from_a_template_with_a_link_is_kept(s):
    app = s.start()
    app.resize(1500, 1050)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Tasks")

    # The task the link will point to.
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type("Gather numbers")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("list_item", "Gather numbers")

    # A form with a subtask only, saved as the template "Report"; the form itself has no title,
    # so closing it offers to discard it.
    app.click("push_button", "New Task")
    app.find("text", "Add a subtask...").type("Collect numbers")
    app.click("push_button", "Add a subtask...")
    app.find("check_box", "Collect numbers")
    app.click("push_button", "Templates")
    app.click("push_button", "Save this as a template")
    app.find("text", "Template name").type("Report")
    app.click("push_button", "Save")
    app.find("list_item", "Report")
    app.click("push_button", "Close")
    app.absent("list_item", "Report")
    app.click("push_button", CLOSE_SHEET)
    app.click("push_button", "Discard changes")
    app.absent("push_button", CLOSE_SHEET)

    # A new task filled from the template keeps its typed title and gains the subtask.
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type("Monthly report")
    app.click("push_button", "Templates")
    app.click("push_button", "Report")
    app.find("check_box", "Collect numbers")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    # Reopened: linked to the first task through the picker.
    app.find("list_item", "Monthly report").click()
    app.click("push_button", "Add link")
    app.find("text", "Search everything").type("gather")
    app.click("push_button", "Gather numbers")
    app.find("push_button", "Remove link")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    app = s.restart()
    app.resize(1500, 1050)
    app.click("push_button", "Tasks")
    app.find("list_item", "Monthly report").click()
    app.find("check_box", "Collect numbers")
    app.find("list_item", "Gather numbers")
    app.find("push_button", "Remove link")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.click("push_button", "New Task")
    app.click("push_button", "Templates")
    app.find("list_item", "Report")


if __name__ == "__main__":
    main()
