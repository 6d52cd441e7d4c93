"""The app lock over a keyring that loads locked, as after an automatic log-in or a restarted
keyring daemon: a search there finds nothing, so the application asks the desktop to open the
keyring before it takes the PIN for absent. The prompt dismissed, the lock screen stays, says the
PIN cannot be read and shows none of the records; Try again asks once more, and once the keyring
is open the PIN unlocks as before."""

from app_lock_support import PIN, TASK, expect_locked, keyring_prompt, locked_guest_with_a_task
from harness import JourneyError, journey, main

UNREADABLE = ("Your PIN could not be read from this device's secure storage, so it cannot be "
              "checked right now. Unlock the storage and try again, or sign out and sign in again.")


@journey(keyring=True)
def a_keyring_loaded_locked_keeps_the_lock_shut_until_it_is_opened(s):
    locked_guest_with_a_task(s)
    s.restart_keyring_locked()

    app = s.start()
    # The desktop asks for the keyring's password; the user says no.
    keyring_prompt(s)
    s.keyboard.press_keys("Escape")
    keyring_prompt(s, shown=False)
    expect_locked(app)
    app.find("label", UNREADABLE)
    if app.find_all("list_item", TASK):
        raise JourneyError("the records are listed behind a lock whose PIN could not be read")
    if not s.preferences().get("app_lock_enabled"):
        raise JourneyError("the lock was turned off")

    # Try again asks once more; the password opens the keyring and the PIN unlocks.
    app.click("push_button", "Try again")
    keyring_prompt(s)
    s.keyboard.type_text(s.KEYRING_PASSWORD + "\n")
    keyring_prompt(s, shown=False)
    app.absent("push_button", "Try again")
    app.absent("label", UNREADABLE)
    s.keyboard.type_text(PIN)
    app.absent("label", "Quorvel is locked")
    app.find("list_item", TASK)


if __name__ == "__main__":
    main()
