"""The calendar management dialog of the events module, in a build without Google set up."""

from harness import journey, main


@journey
def calendars_dialog_explains_what_cannot_be_linked(s):
    app = s.start()
    app.click("push_button", "Use locally")
    app.click("push_button", "Events")
    app.click("push_button", "Events options")
    app.click("menu_item", "Calendars")
    app.find("label", "Link Google calendars or add iCalendar feeds to show them here.")

    # This build carries no Google client id: the sign-in does not start.
    app.click("push_button", "Link Google Calendar")
    app.find("label", "Google Calendar is not set up in this version of the app.")

    # A feed address that is not https is refused by name, and nothing is linked.
    app.click("push_button", "Add iCalendar feed")
    app.find("text", "iCalendar URL").type("http://127.0.0.1/team.ics")
    app.press("Return")
    app.find("label", "The iCalendar address must start with https://.")
    app.find("label", "Link Google calendars or add iCalendar feeds to show them here.")


if __name__ == "__main__":
    main()
