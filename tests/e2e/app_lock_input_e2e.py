"""The app lock and what the user was doing when it engaged: a row's menu left open closes when
the idle lock comes (its entries no longer act on the hidden list) and the PIN pad takes the keys
at once; back from a minimise, the field that was being typed in has its text and caret as they
were, with nothing selected that the next key would replace."""

import harness
from app_lock_support import CLOSE_SHEET, PIN, TASK, expect_locked, locked_guest_with_a_task
from harness import JourneyError, _wait, journey, main

TITLE = "What needs to be done?"


def focused(widget):
    return widget.accessible.get_state_set().contains(harness._atspi.StateType.FOCUSED)


def unlock(s, app):
    expect_locked(app)
    s.keyboard.type_text(PIN)
    app.absent("label", "Quorvel is locked")


@journey(keyring=True)
def the_idle_lock_closes_a_rows_menu_and_the_pad_takes_the_pin(s):
    locked_guest_with_a_task(s)
    # A short idle lock, so that the journey need not sit still for a quarter of an hour.
    s.env["QUORVEL_APP_LOCK_IDLE_SECONDS"] = "12"

    app = s.start()
    unlock(s, app)
    row = app.find("list_item", TASK)
    x, y = row.center()
    s.pointer.move_to(x, y)
    s.pointer.press(3)
    s.pointer.release(3)
    if not _wait(lambda: "Mark as Done" in app.showing_menu_items()):
        raise JourneyError(f"the row's menu did not open; entries: {app.showing_menu_items()}")

    # Nothing is touched: the lock engages over the open menu, which closes.
    app.find("label", "Quorvel is locked")
    if not _wait(lambda: not app.showing_menu_items()):
        raise JourneyError(f"a menu is still open over the lock: {app.showing_menu_items()}")
    # Return would have chosen the menu's first entry; the keys go to the pad.
    s.keyboard.press_keys("Return")
    s.keyboard.type_text(PIN[:3])
    app.find("label", "3 / 6")
    s.keyboard.type_text(PIN[3:])
    app.absent("label", "Quorvel is locked")
    # The task is still open: nothing of the menu acted.
    app.find("check_box", "Mark as Done")


@journey(keyring=True)
def back_from_a_minimise_the_text_and_its_caret_are_as_they_were(s):
    locked_guest_with_a_task(s)

    app = s.start()
    unlock(s, app)
    app.click("push_button", "New Task")
    # The sheet opens with the focus in its title.
    title = app.find("text", TITLE)
    s.keyboard.type_text("Feed the cat")
    for _ in range(3):
        s.keyboard.press_keys("Left")
    if not _wait(lambda: title.text == "Feed the cat"):
        raise JourneyError(f"the title reads '{title.text}'")

    app.iconify()
    app.restore()
    # Back within the minute: no PIN, the field has the focus again, the caret before "cat".
    if not _wait(lambda: focused(title)):
        raise JourneyError("the title did not get the focus back")
    s.keyboard.type_text("black ")
    if not _wait(lambda: title.text == "Feed the black cat"):
        raise JourneyError(f"the title reads '{title.text}' after the return")
    app.click("push_button", CLOSE_SHEET)
    app.find("list_item", "Feed the black cat")


if __name__ == "__main__":
    main()
