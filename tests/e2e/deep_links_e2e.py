"""Deep links: started with the capture link, a guest lands in quick capture and saves a task; a
second start with the Today link (any case of the host) ends at once and the running window shows
the Today panel; a link of another host changes nothing; after a restart the task is there."""

import harness
from harness import JourneyError, journey, main

HINT = "What is on your mind?"


@journey
def links_open_capture_and_today_in_the_running_window(s):
    app = s.start("quorvel://widget/capture")
    app.resize(1500, 1050)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")

    # The link the application was started with waits for the main view, then opens capture.
    field = app.find("text", HINT)
    field.type("Buy milk")
    app.click("toggle_button", "Tasks")
    app.click("push_button", "Save")
    app.find("label", "Saved to Tasks.")
    app.absent("text", HINT)
    app.find("list_item", "Buy milk")

    # A second start with the Today link hands it to the running window, minimized meanwhile.
    app.iconify()
    status = s.launch_again("quorvel://WIDGET/today")
    if status != 0:
        raise JourneyError(f"the second desktop_host ended with status {status}")
    app.find("page_tab", "Week")
    if not harness._wait(lambda: not app.iconified(), timeout=5):
        raise JourneyError("the window stayed minimized")
    app.press("Escape")
    app.absent("page_tab", "Week")

    # Another host is no link of the application: nothing opens.
    status = s.launch_again("quorvel://other/capture")
    if status != 0:
        raise JourneyError(f"the third desktop_host ended with status {status}")
    harness._pump(1.5)
    app.absent("text", HINT, timeout=0)
    app.absent("page_tab", "Week", timeout=0)

    app = s.restart()
    app.click("push_button", "Tasks")
    app.find("list_item", "Buy milk")
    app.absent("text", HINT, timeout=0)


if __name__ == "__main__":
    main()
