"""The Today panel: a guest's overdue task, a task typed for 9 o'clock and a call with a meeting
link, shown on the Today tab in that order and on the Week tab with the week's numbers; a row
opens its task; the panel opens by itself at the first start of the day and only then."""

import datetime
import time

import harness
from harness import JourneyError, journey, main

CLOSE_SHEET = "Save and close. Long-press to close without saving."


def early_morning_zone():
    """A fixed-offset zone in which it is now between 04:00 and 05:00, so that 9 o'clock and the
    afternoon still lie ahead today, whenever the journey runs. Returns its name and offset."""
    hour = datetime.datetime.now(datetime.timezone.utc).hour
    offset = 4 - hour
    if offset < -12:
        offset += 24
    # The zone database names offsets with the opposite sign.
    return f"Etc/GMT{-offset:+d}", datetime.timezone(datetime.timedelta(hours=offset))


def add_task(app, text, shown_as):
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type(text)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("list_item", shown_as)


def top(widget):
    return widget.extents()[1]


def expect_selected_tab(app, shown, other):
    """The tab of the page shown reports itself selected, the other one not."""
    def selected(name):
        state = app.find("page_tab", name).accessible.get_state_set()
        return state.contains(harness._atspi.StateType.SELECTED)
    if not harness._wait(lambda: selected(shown) and not selected(other)):
        raise JourneyError(f"the tab {shown} is not the one reported selected "
                           f"({shown}: {selected(shown)}, {other}: {selected(other)})")


def press_today(s, app, button):
    """The top bar's Today button pressed with the desktop's real pointer, in its middle."""
    s.pointer.move_to(*min(app.find_all("push_button", "Today"), key=top).center())
    s.pointer.press(button)
    s.pointer.release(button)


@journey(today_on_start=True)
def a_guest_sees_today_and_the_week_and_the_panel_opens_once_a_day(s):
    zone, offset = early_morning_zone()
    s.env["TZ"] = zone
    yesterday = datetime.datetime.now(offset).date() - datetime.timedelta(days=1)

    app = s.start()
    app.resize(1500, 1050)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Tasks")
    add_task(app, "Dentist today at 9", "Dentist")
    add_task(app, f"Call the bank {yesterday.day} {yesterday:%B} {yesterday.year}", "Call the bank")

    # A call this afternoon with its meeting link.
    app.click("push_button", "Events")
    app.click("push_button", "Day view")  # new events there take a time
    app.click("push_button", "New Event")
    app.find("text", "Event name").type("Team call")
    app.find_starting("push_button", "Start: ").click()
    app.click("push_button", "OK")  # the day picker: today
    app.find("spin_button", "hour").type("14")
    app.find("spin_button", "minute").type("30")
    app.click("push_button", "OK")
    app.find("text", "Meeting URL").type("https://meet.example.com/team")
    app.click("push_button", CLOSE_SHEET)
    app.absent("text", "Event name")

    # The Today button: the overdue task first, then 09:00 Dentist, then the call with Join.
    press_today(s, app, 1)
    app.find("page_tab", "Week")
    expect_selected_tab(app, "Today", "Week")
    overdue = app.find("label", "Overdue")
    dentist = app.find("list_item", "09:00 Dentist")
    call = app.find("list_item", "14:30 Team call")
    if not top(overdue) < top(dentist) < top(call):
        raise JourneyError(f"not in agenda order: Overdue at {top(overdue)}, Dentist at "
                           f"{top(dentist)}, the call at {top(call)}")
    join = app.find("push_button", "Join")
    if not top(call) <= join.center()[1] <= top(call) + call.extents()[3]:
        raise JourneyError("Join is not on the call's row")

    app.press("Escape")
    app.absent("page_tab", "Week")

    # A right click on the button opens the Week tab: the week's numbers and the days ahead.
    press_today(s, app, 3)
    app.find("label", "Your week")
    expect_selected_tab(app, "Week", "Today")
    app.find("label", "1 overdue")
    app.find("list_item", "09:00 Dentist")
    # The other tab, clicked: its page shows and it is the selected one.
    app.click("page_tab", "Today")
    app.find("label", "Overdue")
    expect_selected_tab(app, "Today", "Week")
    app.press("Escape")
    app.absent("page_tab", "Week")

    # A row closes the panel and opens its task.
    min(app.find_all("push_button", "Today"), key=top).click()
    dentist = app.find("list_item", "09:00 Dentist")
    dentist.click()
    app.absent("page_tab", "Week")
    if app.find("text", "What needs to be done?").text != "Dentist":
        raise JourneyError("the row did not open the Dentist task")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    # The first start of the day shows the panel by itself; the next one does not.
    app = s.restart()
    app.find("page_tab", "Week")
    app.find("list_item", "09:00 Dentist")
    app.press("Escape")
    app.absent("page_tab", "Week")

    app = s.restart()
    app.find("push_button", "Today")
    time.sleep(3)
    app.absent("page_tab", "Week")


if __name__ == "__main__":
    main()
