"""What the app lock's journeys share: a guest's PIN kept as the application keeps it, and the
lock screen's first look."""

import base64
import hashlib
import json
import os
import secrets

import gi

from harness import APP_ID, JourneyError, _wait

PIN = "246810"
SCHEMA = "app.quorvel.linux.Secret"
CLOSE_SHEET = "Save and close. Long-press to close without saving."
TASK = "Water the plants"


def store_secret(key, value):
    """Writes a secret as the application's secure store does: one item per key in the default
    collection of the session's secret service."""
    gi.require_version("Secret", "1")
    from gi.repository import Secret
    schema = Secret.Schema.new(SCHEMA, Secret.SchemaFlags.NONE,
                               {"key": Secret.SchemaAttributeType.STRING})
    if not Secret.password_store_sync(schema, {"key": key}, Secret.COLLECTION_DEFAULT,
                                      f"Quorvel: {key}", value, None):
        raise JourneyError(f"the keyring did not store {key}")


def turn_lock_on(s, pin):
    """The lock as turning it on leaves it: the PIN's key, salt and count in the keyring, the
    switch in the preferences."""
    salt = secrets.token_bytes(16)
    key = hashlib.pbkdf2_hmac("sha256", pin.encode(), salt, 100000, 32)
    store_secret("app_lock_pin_salt", base64.b64encode(salt).decode())
    store_secret("app_lock_pin_hash", base64.b64encode(key).decode())
    store_secret("app_lock_pin_iterations", "100000")
    path = os.path.join(s.data_home, APP_ID, "preferences.json")
    with open(path) as f:
        preferences = json.load(f)
    preferences["app_lock_enabled"] = True
    with open(path, "w") as out:
        json.dump(preferences, out)


def expect_locked(app):
    app.find("label", "Quorvel is locked")
    app.find("label", "0 / 6")
    # The content is not there for assistive technology, nor for the pointer.
    if app.find_all("push_button", "Tasks"):
        raise JourneyError("the module bar is reachable behind the lock screen")


def guest_kept(s):
    """Waits until the guest's session is kept for the next start (its switch written after the
    secrets of an earlier session are gone)."""
    if not _wait(lambda: s.preferences().get("auth_guest_mode")):
        raise JourneyError("the guest's session was not kept")


def add_task(app):
    """Adds the task `TASK` on the Tasks page."""
    app.click("push_button", "Tasks")
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type(TASK)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("list_item", TASK)


def locked_guest_with_a_task(s):
    """A guest's first start with one task, then the lock turned on with `PIN` while the
    application is stopped: the next start is locked."""
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    guest_kept(s)
    add_task(app)
    app.stop()
    turn_lock_on(s, PIN)


def keyring_prompt(s, shown=True):
    """Waits until the desktop's prompt for the keyring's password is shown (or gone)."""
    def prompting():
        return any("keyring" in title.lower() for title in s.client_windows())
    if not _wait(lambda: prompting() == shown):
        raise JourneyError(f"the keyring's prompt {'did not come' if shown else 'stayed'}; "
                           f"windows: {s.client_windows()}")
