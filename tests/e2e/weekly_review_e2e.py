"""The weekly review on a Sunday evening: the Today panel offers it; the page walks a guest's
overdue task, undated task and a project without items, rescheduling both tasks; once done the
offer is gone, also after a restart at the same Sunday, and the tasks keep their new dates."""

import datetime
from zoneinfo import ZoneInfo

import harness
from harness import JourneyError, journey, main

ZONE = "Europe/Berlin"
CLOSE_SHEET = "Save and close. Long-press to close without saving."
# The field of a stored task that holds its due date.
DUE_DATE = "4"


def add_task(app, text, shown_as):
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type(text)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("list_item", shown_as)


def open_today(app):
    app.find("push_button", "Today")  # the top bar's, and the tasks page's once it is drawn
    min(app.find_all("push_button", "Today"), key=lambda w: w.extents()[1]).click()
    app.find("page_tab", "Week")


def progress(app):
    bar = app.find("progress_bar", "Weekly review")
    return harness._atspi.Value.get_current_value(bar.accessible)


def due_dates(s):
    """The due date of each stored task by its text, in the journey's zone."""
    dates = {}
    for frame in s.vurn_dump("tasks"):
        fields = frame["value"]["fields"] if not frame.get("deleted") else {}
        text = next((f["value"] for f in fields.values() if f.get("value") in
                     ("Call the bank", "Paint the fence")), None)
        if text:
            dates[text] = fields.get(DUE_DATE, {}).get("value")
    return {text: millis and datetime.datetime.fromtimestamp(millis / 1000, ZoneInfo(ZONE))
            for text, millis in dates.items()}


@journey(clock="2026-12-13 17:00:00")
def a_guest_reviews_the_week_on_sunday_evening(s):
    s.env["TZ"] = ZONE
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")

    # A project without items: made in the picker, which is then left without choosing it.
    app.click("push_button", "Project view")
    app.click("push_button", "Add project")
    app.find("text", "Project name").type("Garden")
    app.find_all("push_button", "OK")[0].click()
    app.find("radio_button", "Garden")
    app.press("Escape")
    app.absent("radio_button", "Garden")

    app.click("push_button", "Tasks")
    add_task(app, "Call the bank 10 December 2026", "Call the bank")
    add_task(app, "Paint the fence", "Paint the fence")

    open_today(app)
    app.click("push_button", "Review your week")
    app.find("label", "Overdue")
    if abs(progress(app) - 0.25) > 1e-6:
        raise JourneyError(f"the first section shows {progress(app)} of the bar, not 1/4")
    app.find("list_item", "Call the bank")
    app.absent("page_tab", "Week")  # the panel waits under the page

    # Today, pressed with the real pointer: the row goes and the keyboard moves on to Next.
    today = app.find("push_button", "Today")
    s.pointer.move_to(*today.center())
    s.pointer.press()
    s.pointer.release()
    app.absent("list_item", "Call the bank")
    app.find("label", "Nothing overdue. Good week.")
    s.keyboard.press_keys("Return")

    app.find("label", "No date")
    app.find("list_item", "Paint the fence")
    app.click("push_button", "Next week")
    app.absent("list_item", "Paint the fence")
    app.click("push_button", "Next")
    app.find("label", "Quiet projects")
    app.find("list_item", "Garden")
    app.click("push_button", "Next")
    app.find("label", "No scratchpad pages left sitting.")
    if abs(progress(app) - 1.0) > 1e-6:
        raise JourneyError(f"the last section shows {progress(app)} of the bar")
    app.click("push_button", "Done")

    # Back on the panel, which offers the review no more, once the page has gone.
    app.absent("push_button", "Done")
    app.find("page_tab", "Week")
    app.absent("push_button", "Review your week")
    app.press("Escape")
    # On a loaded machine the press can come before the panel has the keyboard back; a person
    # presses again.
    if not harness._wait(lambda: not app.find_all("page_tab", "Week"), 3):
        app.press("Escape")
    app.absent("page_tab", "Week")

    app = s.restart()
    open_today(app)
    harness._pump(1)
    app.absent("push_button", "Review your week")
    dates = due_dates(s)
    expected = {"Call the bank": datetime.datetime(2026, 12, 13, 23, 59),
                "Paint the fence": datetime.datetime(2026, 12, 20, 23, 59)}
    for text, when in expected.items():
        got = dates.get(text)
        if got is None or got.replace(tzinfo=None) != when:
            raise JourneyError(f"{text} is due {got}, not {when}")


if __name__ == "__main__":
    main()
