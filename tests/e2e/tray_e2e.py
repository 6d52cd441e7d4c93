"""Close to tray: with a tray on the desktop, closing the window hides it; a left click on the
icon or the menu's entry brings it back in front; the menu follows the language and quits; a
second start raises the running window and ends; without a tray, closing the window ends the
application."""

from harness import JourneyError, catalog_texts, journey, main, wait_for


def start_as_guest(s):
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.find("push_button", "Tasks")
    return app


@journey
def the_window_lives_in_the_tray_until_quit(s):
    tray = s.start_tray_watcher()
    app = start_as_guest(s)

    # The icon carries the product's name and a menu of open, a separator and quit.
    tray.item()
    if tray.item_property("Title") != "Quorvel":
        raise JourneyError(f"the tray item is titled {tray.item_property('Title')!r}")
    if tray.item_property("ItemIsMenu"):
        raise JourneyError("the tray item is a menu only: a left click would not show the window")
    labels = [label for _, label in tray.menu()]
    if labels != ["Open Quorvel", "-", "Quit"]:
        raise JourneyError(f"the tray menu reads {labels}")

    # Closing hides the window; the application runs on and a left click on the icon brings it
    # back, in front with the keyboard's focus.
    app.close_window()
    app.hidden()
    tray.activate()
    app.find("push_button", "Tasks")
    wait_for(app.active, "the window shown from the tray getting the focus")

    # The menu's entry (what a right click opens) does the same.
    app.close_window()
    app.hidden()
    tray.click("Open Quorvel")
    app.find("push_button", "Tasks")
    wait_for(app.active, "the window opened from the tray menu getting the focus")

    # Another language relabels the menu; its entries keep their meaning.
    german = catalog_texts("de")
    s.keyboard.press_keys("ctrl+comma")
    app.click("push_button", "Language")
    app.click("radio_button", "Deutsch")
    app.find("push_button", "Aufgaben")
    wait_for(lambda: [label for _, label in tray.menu()] ==
             [german["trayMenuOpen"], "-", german["trayMenuQuit"]], "the tray menu in German")

    # A second start hands over to the running application, which shows its window, and ends.
    app.close_window()
    app.hidden()
    status = s.launch_again()
    if status != 0:
        raise JourneyError(f"the second desktop_host ended with status {status}")
    app.find("push_button", "Aufgaben")

    # Quit from the tray ends the application as a signal to end does.
    tray.click(german["trayMenuQuit"])
    if app.ended() != 0:
        raise JourneyError(f"quitting from the tray ended with status {app.exit_status}")

    # No tray any more: the guest session is still there, and closing the window ends it.
    tray.close()
    s.tray = None
    app = s.start()
    app.find("push_button", "Aufgaben")
    app.close_window()
    if app.ended() != 0:
        raise JourneyError(f"closing without a tray ended with status {app.exit_status}")


if __name__ == "__main__":
    main()
