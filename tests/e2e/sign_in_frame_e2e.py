"""The sign-in view under a desktop that wants the application's own title bar."""

import harness
from harness import JourneyError, journey, main


def strip_spot(app):
    """A point of the title row's empty stretch, well left of the caption buttons, once the window
    stands still: a busy machine may still be placing it."""
    from main_view_e2e import origin  # imported late: its journeys are not this file's
    last = None
    for _ in range(20):
        harness._pump(0.25)
        now = (origin(app), app.find("push_button", "Close").extents())
        if now == last:
            break
        last = now

    def spot():
        x, y, width, height = app.find("push_button", "Close").extents()
        left, top = origin(app)
        return (left + 200, y + height // 2) if top <= y < top + 56 else None
    found = harness._wait(spot)
    if not found:
        raise JourneyError("the title row did not follow the window")
    return found


@journey
def sign_in_view_has_one_title_row_that_maximizes_and_closes(s):
    from main_view_e2e import double_click_until, maximized, wait_for  # late: see strip_spot
    s.env["XDG_CURRENT_DESKTOP"] = "GNOME"
    app = s.start()
    app.find("push_button", "Start without an account")
    # One title row: the application's, with the desktop's lone close button; the host's bar
    # (with its own close button) is gone.
    app.find("push_button", "Close")
    harness._pump(0.5)
    closes = app.find_all("push_button", "Close")
    assert len(closes) == 1, f"{len(closes)} close buttons: two title rows"

    # A double click on the row's empty stretch maximizes the window.
    double_click_until(lambda: strip_spot(app), lambda: maximized(s, app))
    wait_for("the window filling the screen", lambda: maximized(s, app))
    harness._pump(0.8)  # the placement is kept once the window has been still

    app = s.restart()
    app.find("push_button", "Start without an account")
    wait_for("the window maximized again", lambda: maximized(s, app))
    assert len(app.find_all("push_button", "Close")) == 1

    # Close ends the application with status 0.
    app.find("push_button", "Close").click()
    try:
        app.exit_status = app.process.wait(harness.TIMEOUT)
    except Exception:
        raise JourneyError("the application did not end after Close")
    if app.exit_status != 0:
        raise JourneyError(f"the application ended with status {app.exit_status}")


if __name__ == "__main__":
    main()
