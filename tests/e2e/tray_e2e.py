"""Close to tray: with a tray on the desktop, closing the window hides it and the tray's menu
brings it back or quits; a second start raises the running window and ends; without a tray,
closing the window ends the application."""

from harness import JourneyError, journey, main


@journey
def the_window_lives_in_the_tray_until_quit(s):
    tray = s.start_tray_watcher()
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.find("push_button", "Tasks")

    # The icon carries the product's name and a menu of open, a separator and quit.
    tray.item()
    if tray.item_property("Title") != "Quorvel":
        raise JourneyError(f"the tray item is titled {tray.item_property('Title')!r}")
    labels = [label for _, label in tray.menu()]
    if labels != ["Open Quorvel", "-", "Quit"]:
        raise JourneyError(f"the tray menu reads {labels}")

    # Closing hides the window; the application runs on and the tray brings it back.
    app.close_window()
    app.hidden()
    tray.click("Open Quorvel")
    app.find("push_button", "Tasks")

    # A second start hands over to the running application, which shows its window, and ends.
    app.close_window()
    app.hidden()
    status = s.launch_again()
    if status != 0:
        raise JourneyError(f"the second desktop_host ended with status {status}")
    app.find("push_button", "Tasks")

    # Quit from the tray ends the application as a signal to end does.
    tray.click("Quit")
    if app.ended() != 0:
        raise JourneyError(f"quitting from the tray ended with status {app.exit_status}")

    # No tray any more: the guest session is still there, and closing the window ends it.
    tray.close()
    s.tray = None
    app = s.start()
    app.find("push_button", "Tasks")
    app.close_window()
    if app.ended() != 0:
        raise JourneyError(f"closing without a tray ended with status {app.exit_status}")


if __name__ == "__main__":
    main()
