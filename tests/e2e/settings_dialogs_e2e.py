"""The settings dialogs: a guest opens them from the account page and with Ctrl+comma, lowers the
layout width, picks the dark theme from the keyboard, makes the + button open quick capture and
switches to German, and finds the layout, theme and language after a restart."""

import harness
from harness import JourneyError, catalog_texts, journey, main
from account_support import press_account
from shell_support import expect_page

HANDLE = "Menu width"


def checked(widget):
    return widget.accessible.get_state_set().contains(harness._atspi.StateType.CHECKED)


def wait_for(what, condition):
    if not harness._wait(condition):
        raise JourneyError(f"{what} did not happen")


@journey
def layout_theme_and_language_survive_a_restart(s):
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    expect_page(app, "Tasks")
    keys = s.keyboard

    # The account page's options row opens the same list; Escape closes it.
    press_account(s, app)
    app.click("push_button", "Options")
    app.find("push_button", "Theme Mode")
    keys.press_keys("Escape")
    app.absent("push_button", "Theme Mode")
    app.click("push_button", "Back")
    expect_page(app, "Tasks")

    # Docked from 600 px on: a 650 px window keeps the menu, and the dialog follows the width.
    keys.press_keys("ctrl+comma")
    app.click("push_button", "Layout")
    app.click("radio_button", "600 px wide")
    assert checked(app.find("radio_button", "600 px wide"))
    assert app.resize(650, 760) == (650, 760)
    app.find("label", "Current window width: 650 px")
    app.find("separator", HANDLE)
    app.click("push_button", "Close")
    app.absent("radio_button", "600 px wide")
    harness._pump(0.5)
    app.find("separator", HANDLE)

    # Keys only: the list opens on its first row, the theme dialog on the marked row (the last);
    # Tab goes round to Light, Cream, Dark.
    keys.press_keys("ctrl+comma")
    app.find("push_button", "Theme Mode")
    keys.press_keys("Return")
    assert checked(app.find("radio_button", "Auto (system)"))
    for _ in range(3):
        keys.press_keys("Tab")
    keys.press_keys("space")
    app.absent("radio_button", "Dark")
    wait_for("the dark theme stored", lambda: s.preferences().get("theme_mode") == "dark")

    # A tap on the + button opens quick capture from now on; Cancel keeps the choice.
    keys.press_keys("ctrl+comma")
    app.click("push_button", "The + button")
    app.click("radio_button", "Tap opens quick capture")
    app.click("push_button", "Cancel")
    app.absent("radio_button", "Tap opens quick capture")
    app.click("push_button", "New Task")
    app.find("text", "What is on your mind?")
    keys.press_keys("Escape")
    app.absent("text", "What is on your mind?")

    keys.press_keys("ctrl+comma")
    app.click("push_button", "Language")
    app.click("radio_button", "Deutsch")
    app.find("push_button", "Aufgaben")
    app.absent("radio_button", "Deutsch")

    harness._pump(0.8)
    stored = s.preferences()
    assert stored.get("app_language") == "de", stored
    assert stored.get("desktop_layout_breakpoint") == 600, stored
    assert stored.get("add_button_gesture") == 1, stored

    german = catalog_texts("de")
    app = s.restart()
    app.find("push_button", "Aufgaben")
    wait_for("the stored window size", lambda: app.size() == (650, 760))
    app.find("separator", german["leftMenuResizeHandle"])
    keys.press_keys("ctrl+comma")
    app.click("push_button", german["themeMode"])
    assert checked(app.find("radio_button", german["dark"]))


if __name__ == "__main__":
    main()
