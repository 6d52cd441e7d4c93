"""The app lock over a keyring that is locked while the application runs, as a desktop does on
its own screen lock: a PIN entered brings the desktop's prompt for the keyring once, however many
secrets the attempt writes. Dismissed, the attempt cannot be saved: the lock screen says so, no
further prompt comes (digits typed next stay on the lock screen), and Try again asks once more."""

import gi

from app_lock_support import PIN, TASK, expect_locked, keyring_prompt, locked_guest_with_a_task
from harness import JourneyError, _pump, journey, main

NOT_SAVED = ("Wrong PIN. This attempt could not be saved in this device's secure storage, which "
             "is locked. Choose Try again to unlock it.")
WRONG = "135791"


def lock_keyring():
    """Locks the default collection as the desktop's screen lock does, without a prompt."""
    gi.require_version("Secret", "1")
    from gi.repository import Secret
    service = Secret.Service.get_sync(Secret.ServiceFlags.LOAD_COLLECTIONS, None)
    collection = Secret.Collection.for_alias_sync(service, Secret.COLLECTION_DEFAULT,
                                                  Secret.CollectionFlags.NONE, None)
    count, _ = service.lock_sync([collection], None)
    if count != 1:
        raise JourneyError("the keyring could not be locked")


@journey(keyring=True)
def a_keyring_locked_meanwhile_prompts_once_per_attempt(s):
    locked_guest_with_a_task(s)
    app = s.start()
    expect_locked(app)
    lock_keyring()

    # A wrong PIN: one prompt, dismissed; the attempt is told as not saved, and no prompt follows.
    s.keyboard.type_text(WRONG)
    keyring_prompt(s)
    s.keyboard.press_keys("Escape")
    keyring_prompt(s, shown=False)
    app.find("label", NOT_SAVED)
    _pump(1)
    keyring_prompt(s, shown=False)

    # Try again asks once more; the password opens the keyring, and the PIN unlocks.
    app.click("push_button", "Try again")
    keyring_prompt(s)
    s.keyboard.type_text(s.KEYRING_PASSWORD + "\n")
    keyring_prompt(s, shown=False)
    app.absent("label", NOT_SAVED)
    app.absent("push_button", "Try again")
    s.keyboard.type_text(PIN)
    app.absent("label", "Quorvel is locked")
    app.find("list_item", TASK)
    _pump(1)
    keyring_prompt(s, shown=False)


if __name__ == "__main__":
    main()
