"""The security page of a signed-in account against a scripted backend: the password changed with
an e-mailed code (a short password and a short code refused first); the app lock turned on with a
PIN typed twice, asked for after a restart, its PIN changed and the lock turned off with the
current PIN; then the account deleted with a code, which ends on the sign-in view with the data
of this device gone."""

import harness
from account_support import press_account, signed_in_routes
from harness import JourneyError, journey, main, wait_for

EMAIL = "ann@example.com"
TOKEN = "tok-ann"
PIN = "246810"
NEW_PIN = "135790"


def backend_routes():
    return signed_in_routes(EMAIL, "Ann", [
        {"method": "POST", "path": "/api/account/password/request-code", "json": {}},
        {"method": "POST", "path": "/api/account/password",
         "json": {"message_key": "accountPasswordChanged"}},
        {"method": "POST", "path": "/api/account/deletion/request-code", "json": {}},
        {"method": "POST", "path": "/api/account/deletion",
         "json": {"deletion_scheduled_at": "2027-01-05T10:00:00Z"}},
    ])


def open_security(s, app):
    press_account(s, app)
    app.click("push_button", "Security")
    app.find("label", "Password and account deletion")


def lock_switch(app, on):
    switch = app.find("toggle_button", "App lock")
    checked = harness._atspi.StateType.CHECKED
    if not harness._wait(lambda: switch.accessible.get_state_set().contains(checked) == on):
        raise JourneyError(f"the app lock switch is not {'on' if on else 'off'}")
    return switch


def type_pin(s, app, title, pin):
    """Types a PIN on the keypad of the dialog titled `title`, which has the keyboard focus."""
    app.find("label", title)
    app.find("label", "0 / 6")
    s.keyboard.type_text(pin)


@journey(keyring=True)
def security_password_app_lock_and_deletion(s):
    s.start_backend(backend_routes())
    s.sign_in_as_earlier_version(EMAIL, "Ann", TOKEN)
    app = s.start()
    app.resize(1500, 1050)
    open_security(s, app)

    app.click("push_button", "Change Password")
    app.find("password_text", "Current Password").type("old secret")
    app.find("password_text", "New Password").type("1234567")
    app.find("password_text", "Confirm New Password").type("1234567")
    app.click("push_button", "Continue")
    app.find("label", "Password must be at least 8 characters")
    app.find("password_text", "New Password").type("12345678")
    app.find("password_text", "Confirm New Password").type("12345678")
    app.click("push_button", "Continue")
    app.find("label", f"We sent a code to {EMAIL}. It's valid for 10 minutes.")
    app.find("text", "Confirmation code").type("12345")
    app.click("push_button", "Save")
    app.find("label", "Code is required")
    app.find("text", "Confirmation code").type("123456")
    app.click("push_button", "Save")
    app.find("label", "Password changed. Your other devices were signed out.")
    app.absent("password_text", "Current Password")

    lock_switch(app, False).click()
    type_pin(s, app, "Choose a 6-digit PIN", "111111")
    type_pin(s, app, "Enter the PIN again", "222222")
    app.find("label", "The PINs do not match. Try again.")
    type_pin(s, app, "Choose a 6-digit PIN", PIN)
    type_pin(s, app, "Enter the PIN again", PIN)
    app.find("label", "App lock is on")
    lock_switch(app, True)

    app = s.restart()
    app.resize(1500, 1050)
    app.find("label", "Quorvel is locked")
    app.find("label", "0 / 6")
    s.keyboard.type_text(PIN)
    app.absent("label", "Quorvel is locked")
    open_security(s, app)
    lock_switch(app, True)

    app.click("push_button", "Change PIN")
    type_pin(s, app, "Enter your current PIN", PIN)
    type_pin(s, app, "Choose a 6-digit PIN", NEW_PIN)
    type_pin(s, app, "Enter the PIN again", NEW_PIN)
    app.find("label", "PIN changed")

    lock_switch(app, True).click()
    type_pin(s, app, "Enter your current PIN", PIN)
    app.find("label", "Wrong PIN")
    s.keyboard.type_text(NEW_PIN)
    app.find("label", "App lock is off")
    lock_switch(app, False)
    app.absent("push_button", "Change PIN")

    app.click("push_button", "Delete My Account")
    app.find("label", "You'll be signed out on every device right away.")
    app.click("push_button", "Continue")
    app.find("text", "Confirmation code").type("654321")
    app.click("push_button", "Schedule deletion")
    app.find("label", "Deletion scheduled")
    # Ten in the morning UTC is the 5th in every zone a desktop is likely to be in.
    app.find("label", "Your account will be deleted on Jan 5, 2027. We emailed you the details "
             "and a link to cancel.")
    app.click("push_button", "Close")
    app.find("push_button", "Sign In")
    app.absent("push_button", "Account")
    wait_for(lambda: "auth_email" not in s.preferences(), "the account outlived the deletion")
    if "account_deletion_scheduled_at" in s.preferences():
        raise JourneyError("the deletion date outlived the wipe of this device's data")
    sent = [r for r in s.backend.stop() if r.get("path", "").startswith("/api/account/")]
    paths = [r["path"] for r in sent]
    for path in ("/api/account/password", "/api/account/deletion"):
        if path not in paths:
            raise JourneyError(f"{path} was never asked: {paths}")

    app = s.restart()
    app.find("push_button", "Sign In")
    app.absent("label", "Quorvel is locked")


def scheduled_deletion_routes(deletion):
    """A backend whose account replies, at sign-in and at the check of a kept session, carry
    `deletion` as the scheduled deletion; sync passes succeed."""
    user = {"email": EMAIL, "name": "Ann", "deletion_scheduled_at": deletion}
    synced = {"cursor": "2024-01-01T00:00:01.000Z", "synced_at": "2024-01-01T00:00:01.000Z"}
    return [
        {"method": "POST", "path": "/api/auth/login/password",
         "json": {"token": TOKEN, "token_type": "Bearer", "user": user}},
        {"method": "GET", "path": "/api/auth/me", "json": user},
        {"method": "POST", "path": "/api/account/deletion/cancel",
         "json": {"message_key": "accountDeletionCancelled"}},
        {"method": "POST", "path": "/api/sync/*", "json": synced},
    ]


@journey(keyring=True)
def a_deletion_scheduled_earlier_is_offered_for_cancelling_after_signing_in(s):
    banner = "This account is scheduled for deletion on Jan 5, 2027."
    s.start_backend(scheduled_deletion_routes("2027-01-05T10:00:00Z"))
    app = s.start()
    app.resize(1500, 1050)
    app.find("text", "Email").type(EMAIL)
    app.find("password_text", "Password").type("right")
    app.click("push_button", "Sign In")
    press_account(s, app)
    app.find("label", banner)
    app.find("push_button", "Cancel deletion")

    # Still offered after a restart, and cancelled from the banner.
    app = s.restart()
    app.resize(1500, 1050)
    press_account(s, app)
    app.find("label", banner)
    app.click("push_button", "Cancel deletion")
    app.find("label", "Deletion cancelled. Your account is staying.")
    app.absent("label", banner)
    app.stop()
    if "/api/account/deletion/cancel" not in [r["path"] for r in s.backend.stop()]:
        raise JourneyError("the cancellation never reached the server")

    # Scheduled again on another device: the check of the kept session brings the banner back.
    s.start_backend(scheduled_deletion_routes("2027-02-01T10:00:00Z"))
    app = s.start()
    app.resize(1500, 1050)
    press_account(s, app)
    app.find("label", "This account is scheduled for deletion on Feb 1, 2027.")


if __name__ == "__main__":
    main()
