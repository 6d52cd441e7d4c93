"""The events module: its views, moving between periods, and the view kept across restarts."""

import datetime

from harness import journey, main


def week_title(day):
    """The English header of the week of `day`, weeks from Monday."""
    first = day - datetime.timedelta(days=day.weekday())
    last = first + datetime.timedelta(days=6)
    if (first.year, first.month) == (last.year, last.month):
        return f"{first:%B} {first.day}-{last.day} {first.year}"
    if first.year == last.year:
        return f"{first:%b} {first.day} - {last:%b} {last.day} {first.year}"
    return f"{first:%b} {first.day}, {first.year} - {last:%b} {last.day}, {last.year}"


@journey
def events_views_and_periods_survive_a_restart(s):
    today = datetime.date.today()
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Events")
    # The month view is the first view, on today's month.
    app.find("label", f"{today:%B} {today.year}")

    app.click("push_button", "Week view")
    app.find("label", week_title(today))
    app.click("push_button", "Next page")
    app.find("label", week_title(today + datetime.timedelta(days=7)))
    app.click("push_button", "Previous page")
    app.click("push_button", "Previous page")
    app.find("label", week_title(today - datetime.timedelta(days=7)))
    # The period's Today, in the row of the period arrows (the top bar has a Today of its own).
    arrow_y = app.find("push_button", "Next page").center()[1]
    min(app.find_all("push_button", "Today"), key=lambda b: abs(b.center()[1] - arrow_y)).click()
    app.find("label", week_title(today))

    app.click("push_button", "Today's events")
    app.find("label", "Today")
    app.absent("push_button", "Next page")
    app.click("push_button", "Year view")
    app.find("label", str(today.year))

    # The view mode is kept; the module too.
    app = s.restart()
    app.find("label", str(today.year))
    app.click("push_button", "Next page")
    app.find("label", str(today.year + 1))


if __name__ == "__main__":
    main()
