"""The app lock with the desktop's secret service: a guest's PIN stored as the application keeps it
(PBKDF2 in the keyring, the switch in the preferences); the lock screen at start takes it on the
real keyboard, says "Wrong PIN" to a wrong one, locks again after a restart, and its forgotten-PIN
sign-out ends on the sign-in view with the lock and the guest's task gone."""

import json

from app_lock_support import PIN, TASK, add_task, expect_locked, guest_kept, turn_lock_on
from harness import JourneyError, journey, main


@journey(keyring=True)
def the_lock_screen_takes_the_pin_and_its_sign_out_removes_lock_and_data(s):
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.find("push_button", "Tasks")
    guest_kept(s)
    app.stop()
    turn_lock_on(s, PIN)

    app = s.start()
    app.resize(1500, 1050)
    expect_locked(app)
    # The pad has the keyboard focus: digits typed anywhere go into it.
    s.keyboard.type_text("111")
    app.find("label", "3 / 6")
    s.keyboard.type_text("111")
    app.find("label", "Wrong PIN")
    app.find("label", "0 / 6")
    s.keyboard.type_text(PIN)
    app.absent("label", "Quorvel is locked")

    add_task(app)
    for value in s.preferences().values():
        if PIN in json.dumps(value):
            raise JourneyError("the PIN is in the preferences")

    # Locked again after a restart; the forgotten PIN's way out is the sign-out.
    app = s.restart()
    expect_locked(app)
    app.click("push_button", "Forgot PIN?")
    app.find("label", "Signing out removes the app lock and the data stored on this device. "
                      "Everything synced to your account stays safe and comes back when you sign "
                      "in again.")
    app.click("push_button", "Cancel")
    app.find("label", "0 / 6")
    app.click("push_button", "Forgot PIN?")
    app.click("push_button", "Sign out")
    app.find("push_button", "Start without an account")
    app.absent("label", "Quorvel is locked")
    if s.preferences().get("app_lock_enabled"):
        raise JourneyError("the lock is still on after the sign-out")

    # No lock and no task after another restart.
    app = s.restart()
    app.find("push_button", "Start without an account")
    if app.find_all("label", "Quorvel is locked"):
        raise JourneyError("the lock came back after the sign-out")
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Tasks")
    app.find("push_button", "New Task")
    app.absent("list_item", TASK)


if __name__ == "__main__":
    main()
