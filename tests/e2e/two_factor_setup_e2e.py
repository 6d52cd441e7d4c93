"""Two-factor sign-in turned on from the security page against a scripted backend: the e-mailed
code, the authenticator step with its QR code and the key copied to the clipboard, a wrong
authenticator code, the ten recovery codes that Escape does not close, the panel on with ten codes
left, still on after a restart, then turned off with a recovery code."""

import json

from account_support import press_account, signed_in_routes
from harness import JourneyError, journey, main

EMAIL = "ann@example.com"
TOKEN = "tok-ann"
SECRET = "JBSWY3DPEHPK3PXPJBSWY3DP"
URL = f"otpauth://totp/Quorvel:{EMAIL}?secret={SECRET}&issuer=Quorvel"
CODES = [f"{letter * 5}-{digit * 5}" for letter, digit in zip("ABCDEFGHJK", "0123456789")]
SCAN = ("Scan this QR code with an authenticator app, such as Google Authenticator, Microsoft "
        "Authenticator, Authy, 1Password or Bitwarden.")
WRONG_CODE = "That code is not right. Check that the time on your phone is correct and try again."


def status(enabled, codes):
    return {"method": "GET", "path": "/api/account/two-factor",
            "json": {"enabled": enabled, "recovery_codes_remaining": codes, "prompt_due": False}}


def off_routes():
    return signed_in_routes(EMAIL, "Ann", [
        status(False, 0),
        {"method": "POST", "path": "/api/account/two-factor/request-code", "json": {}},
        {"method": "POST", "path": "/api/account/two-factor/setup",
         "json": {"secret": SECRET, "otpauth_url": URL}},
        {"method": "POST", "path": "/api/account/two-factor/confirm", "status": 400,
         "json": {"message_key": "twoFactorCodeInvalid"}, "once": True},
        {"method": "POST", "path": "/api/account/two-factor/confirm",
         "json": {"recovery_codes": CODES}},
    ])


def on_routes():
    return signed_in_routes(EMAIL, "Ann", [
        status(True, 10),
        {"method": "POST", "path": "/api/account/two-factor/disable", "json": {}},
    ])


def clipboard_text():
    """The desktop's clipboard, read as another application would."""
    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gdk, Gtk
    return Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()


def point_and_click(s, widget):
    s.pointer.move_to(*widget.center())
    s.pointer.press(1)
    s.pointer.release(1)


def open_security(s, app):
    press_account(s, app)
    app.click("push_button", "Security")
    app.find("label", "Two-factor authentication")


def bodies(requests, path):
    return [json.loads(r["body"]) for r in requests if r.get("path") == path]


@journey(keyring=True)
def two_factor_turned_on_kept_across_a_restart_and_turned_off_with_a_recovery_code(s):
    s.start_backend(off_routes())
    s.sign_in_as_earlier_version(EMAIL, "Ann", TOKEN)
    app = s.start()
    app.resize(1500, 1050)
    open_security(s, app)
    app.find("label", "Off")

    app.click("push_button", "Turn on")
    app.find("label", "Turn on two-factor authentication")
    app.click("push_button", "Continue")
    app.find("label", f"We sent a code to {EMAIL}. It's valid for 10 minutes.")
    # The code field has the focus; Enter starts the setup.
    s.keyboard.type_text("123456\n")

    app.find("image", SCAN)
    app.find("label", "JBSW Y3DP EHPK 3PXP JBSW Y3DP")
    app.click("push_button", "Copy key")
    app.find("label", "Key copied")
    copied = clipboard_text()
    if copied != SECRET:
        raise JourneyError(f"the clipboard holds {copied!r}, not the key without spaces")

    point_and_click(s, app.find("text", "Authentication code"))
    s.keyboard.type_text("111111\n")
    app.find("label", WRONG_CODE)
    point_and_click(s, app.find("text", "Authentication code"))
    s.keyboard.press_keys("ctrl+a")
    s.keyboard.type_text("222222\n")

    app.find("label", "Save your recovery codes")
    app.find("label", "\n".join(CODES))
    app.press("Escape")
    app.find("label", "Save your recovery codes")
    app.click("push_button", "I saved them")
    app.absent("label", "Save your recovery codes")
    app.find("label", "Two-factor authentication is on")
    app.find("label", "On")
    app.find("label", "10 recovery codes left")
    sent = s.backend.stop()
    if bodies(sent, "/api/account/two-factor/confirm") != [{"code": "111111"}, {"code": "222222"}]:
        raise JourneyError(f"confirmations sent: {bodies(sent, '/api/account/two-factor/confirm')}")
    if bodies(sent, "/api/account/two-factor/setup") != [{"code": "123456"}]:
        raise JourneyError(f"setup sent: {bodies(sent, '/api/account/two-factor/setup')}")
    if SECRET in s.log():
        raise JourneyError("the key reached the application's output")

    s.start_backend(on_routes())
    app = s.restart()
    app.resize(1500, 1050)
    open_security(s, app)
    app.find("label", "On")
    app.find("label", "10 recovery codes left")

    app.click("push_button", "Turn off")
    app.find("label", "Turn off two-factor authentication?")
    app.click("push_button", "Use a recovery code instead")
    point_and_click(s, app.find("text", "Recovery code"))
    s.keyboard.type_text("aaaaa-00000\n")
    app.find("label", "Two-factor authentication is off")
    app.find("label", "Off")
    app.absent("label", "10 recovery codes left")
    app.find("push_button", "Turn on")
    sent = bodies(s.backend.stop(), "/api/account/two-factor/disable")
    if sent != [{"recovery_code": "AAAAA-00000"}]:
        raise JourneyError(f"the turn-off sent {sent}")


if __name__ == "__main__":
    main()
