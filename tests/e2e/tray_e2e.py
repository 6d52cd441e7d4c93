"""Close to tray: with a tray on the desktop, closing the window hides it; a left click on the
icon or the menu's entry brings it back in front, where it was, as large and as maximized as it
was; the menu follows the language and quits; a second start raises the running window and ends;
without a tray, closing the window ends the application."""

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


def placement(s):
    return s.preferences().get("desktop_window_placement")


def comes_back(app, tray, geometry, how):
    """Closes the window to the tray, shows it again `how` and checks it is where it was."""
    app.close_window()
    app.hidden()
    how()
    app.find("push_button", "Tasks")
    if not app.maximized():
        wait_for(lambda: app.geometry() == geometry,
                 f"the window back at {geometry} (it is at {app.geometry()})")


def restart(s, tray):
    """The next start, once its icon is in the tray: a window closed before that ends it."""
    known = tray.registered()
    app = s.restart()
    tray.item(after=known)
    return app


def window_comes_back_where_it_was(s):
    tray = s.start_tray_watcher()
    app = start_as_guest(s)
    tray.item()

    app.resize(1100, 760)
    app.move(210, 160)
    wait_for(lambda: placement(s) == "210,160,1100,760,0", f"the placement stored ({placement(s)})")
    shown = app.geometry()

    comes_back(app, tray, shown, tray.activate)
    comes_back(app, tray, shown, lambda: tray.click("Open Quorvel"))
    # Maximized: it comes back maximized, and the stored bounds are still those of before, not
    # where the window manager would have put a new window.
    app.set_maximized(True)
    wait_for(lambda: placement(s) == "210,160,1100,760,1", f"the maximized flag ({placement(s)})")
    comes_back(app, tray, shown, tray.activate)
    wait_for(app.maximized, "the window maximized again")

    # The next start too; restored, the window takes its bounds again.
    app = restart(s, tray)
    wait_for(app.maximized, "the window maximized after a restart")
    app.set_maximized(False)
    wait_for(lambda: app.geometry() == shown, f"the window restored to {shown}")
    wait_for(lambda: placement(s) == "210,160,1100,760,0", f"the flag cleared ({placement(s)})")
    comes_back(app, tray, shown, tray.activate)
    app = restart(s, tray)
    wait_for(lambda: app.geometry() == shown, f"the window at {shown} after a restart")


@journey
def the_window_comes_back_from_the_tray_where_it_was(s):
    window_comes_back_where_it_was(s)


@journey
def the_window_with_its_own_title_bar_comes_back_from_the_tray_where_it_was(s):
    # A GNOME desktop: the application draws its own title bar.
    s.env["XDG_CURRENT_DESKTOP"] = "GNOME"
    window_comes_back_where_it_was(s)


if __name__ == "__main__":
    main()
