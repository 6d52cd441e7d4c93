"""A calendar feed: subscribed from the calendar management dialog, its events appear among the
upcoming ones, hiding the calendar takes them away, and after a restart the subscription and the
hidden state are still there."""

import datetime

import harness
from harness import JourneyError, journey, main

FEED_PATH = "/feeds/team.ics"


def feed_text(day):
    """A feed with one timed event on `day`, in UTC."""
    stamp = f"{day:%Y%m%d}"
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Journey//Feed//EN\r\n"
            "BEGIN:VEVENT\r\nUID:standup-1@journey\r\nDTSTAMP:20240101T000000Z\r\n"
            f"DTSTART:{stamp}T100000Z\r\nDTEND:{stamp}T103000Z\r\n"
            "SUMMARY:Team standup\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")




def open_calendars(s, app):
    """The options button, named "Calendars", → Calendars. The options popup wants a real click;
    menus are windows of their own, out of the main window's tree, so the keyboard chooses the
    entry."""
    x, y = app.find("push_button", "Calendars").center()
    s.pointer.move_to(x, y)
    s.pointer.press(1)
    s.pointer.release(1)
    app.choose_menu_entry(1)  # Calendars, Sync calendars
    app.find("label", "Calendars")


def close_calendars(app):
    app.click("push_button", "Close")
    app.absent("push_button", "Add iCalendar feed")


def is_on(switch):
    return switch.accessible.get_state_set().contains(harness._atspi.StateType.CHECKED)


def wait_switch(app, name, on):
    switch = app.find("toggle_button", name)
    if not harness._wait(lambda: is_on(switch) == on):
        raise JourneyError(f"the calendar switch '{name}' is not {'on' if on else 'off'}")
    return switch


@journey
def a_subscribed_feed_shows_hides_and_stays_across_a_restart(s):
    tomorrow = datetime.datetime.now(datetime.timezone.utc).date() + datetime.timedelta(days=1)
    s.start_backend([{"method": "GET", "path": FEED_PATH, "text": feed_text(tomorrow),
                      "content_type": "text/calendar"}])
    app = s.start()
    app.resize(1600, 1000)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Events")
    app.click("push_button", "Upcoming Events")

    open_calendars(s, app)
    app.click("push_button", "Add iCalendar feed")
    app.find("text", "Feed name").type("Team")
    # Enter in the address field subscribes.
    app.find("text", "iCalendar URL").type(s.backend.url.rstrip("/") + FEED_PATH).click()
    s.keyboard.press_keys("Return")
    wait_switch(app, "Team", True)
    app.find("label", "Read-only feed")
    close_calendars(app)
    app.find_starting("push_button", "Team standup, ")

    # Hidden: its events go.
    open_calendars(s, app)
    wait_switch(app, "Team", True).click()
    wait_switch(app, "Team", False)
    close_calendars(app)
    app.absent_starting("push_button", "Team standup, ")

    # After a restart the feed is still subscribed and still hidden; shown again, it is read.
    app = s.restart()
    app.resize(1600, 1000)
    app.click("push_button", "Upcoming Events")
    open_calendars(s, app)
    wait_switch(app, "Team", False)
    app.absent_starting("push_button", "Team standup, ")
    app.find("toggle_button", "Team").click()
    wait_switch(app, "Team", True)
    close_calendars(app)
    app.find_starting("push_button", "Team standup, ")

    fetched = [r for r in s.backend.stop() if r["path"] == FEED_PATH]
    assert fetched, "the feed was never fetched"


if __name__ == "__main__":
    main()
