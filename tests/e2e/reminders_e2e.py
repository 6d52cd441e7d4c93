"""A signed-in user's task reminder reaches the desktop's notification service at its minute, with
the body escaped for a server that reads markup; a click on it brings the minimized window
forward with the task open, and after a restart it is not shown again."""

import time

from harness import JourneyError, _pump, _wait, journey, main

EMAIL = "ann@example.com"
TITLE = "Rent < 900 & bills"
NOTES = "Due <b>Friday</b> & not later"
CLOSE_SHEET = "Save and close. Long-press to close without saving."


def next_minute():
    """The local time of the next whole minute, leaving at least 20 s to set the reminder, and
    never past midnight (the date picker offers today)."""
    while True:
        now = time.localtime()
        if now.tm_sec < 40 and not (now.tm_hour == 23 and now.tm_min == 59):
            return time.localtime(time.time() + 60)
        _pump(1)


@journey(keyring=True)
def a_task_reminder_is_shown_clicked_and_not_shown_again(s):
    server = s.start_notification_server()
    s.start_backend([])  # no server data: sync fails quietly, the session stays
    s.sign_in_as_earlier_version(EMAIL, "Ann", "tok-ann")
    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Tasks")
    app.find("label", "Ann")

    # A list of the user's own (the server had none), and the task in it.
    app.click("push_button", "Add list")
    app.find("text", "List name").type("Home")
    app.click("push_button", "OK")
    app.click("push_button", "Home")
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type(TITLE)
    app.find("text", "Add notes...").type(NOTES)
    due = next_minute()
    app.click("push_button", "Add Notification")
    app.click("push_button", "OK")  # the day: today
    app.find("spin_button", "hour").type(str(due.tm_hour))
    app.find("spin_button", "minute").type(str(due.tm_min))
    app.click("push_button", "OK")
    app.absent("spin_button", "hour")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("list_item", TITLE)
    app.iconify()

    call = server.wait_for_calls(1, 70)[0]
    if call["summary"] != TITLE:
        raise JourneyError(f"the notification's summary is {call['summary']!r}")
    if call["body"] != "Due &lt;b&gt;Friday&lt;/b&gt; &amp; not later":
        raise JourneyError(f"the body was not escaped for markup: {call['body']!r}")
    if call["app_name"] != "Quorvel" or call["actions"] != ["default", "Open notification"]:
        raise JourneyError(f"unexpected notification: {call}")
    # `due` keeps the seconds of the moment it was taken; the reminder is for the minute's start.
    if time.time() < time.mktime(due) - due.tm_sec:
        raise JourneyError("the reminder came before its minute")

    # The click brings the window forward with the task's sheet open.
    server.click(call["id"])
    if not _wait(lambda: not app.iconified()):
        raise JourneyError("the window did not come forward")
    app.find("push_button", CLOSE_SHEET)
    if app.find("text", "What needs to be done?").text != TITLE:
        raise JourneyError("the sheet that opened is not the task's")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    # Marked for the user, so neither this run nor the next one shows it again.
    key = f"notification_delivered_reminders:{EMAIL}"
    _wait(lambda: s.preferences().get(key))
    marks = s.preferences().get(key, [])
    if len(marks) != 1 or not marks[0].startswith("task-reminder:"):
        raise JourneyError(f"the delivered marks are {marks}")
    app = s.restart()
    app.find("list_item", TITLE)
    _pump(5)
    if len(server.calls) != 1:
        raise JourneyError(f"the reminder was shown again: {server.calls[1:]}")


if __name__ == "__main__":
    main()
