"""Creating an account against a backend of its own: a password refused for its length, the code
entry the registration leads to, a second factor asked for, a wrong authenticator code, a recovery
code typed in lower case with dashes, the account preparation, and the session kept in the secret
service across a restart."""

import json

from harness import journey, main

EMAIL = "ana@example.com"
USER = {"email": EMAIL, "name": "Ana"}
SESSION = {"user": USER, "token": "tok-ana", "token_type": "Bearer"}
CURSOR = "2024-01-01T00:00:01.000Z"
REGISTRATION_TOKEN = "reg-ana"
CHALLENGE = "challenge-ana"
WRONG_CODE = "That code is not right. Check that the time on your phone is correct and try again."


def backend_routes():
    return [
        {"method": "POST", "path": "/api/auth/register",
         "json": {"registration_token": REGISTRATION_TOKEN}},
        {"method": "POST", "path": "/api/auth/login/code/request", "json": {"ok": True}},
        {"method": "POST", "path": "/api/auth/login/code/verify",
         "json": {"two_factor_required": True, "challenge_token": CHALLENGE}},
        {"method": "POST", "path": "/api/auth/login/two-factor", "status": 400,
         "json": {"message_key": "twoFactorCodeInvalid"}, "once": True},
        {"method": "POST", "path": "/api/auth/login/two-factor", "json": SESSION},
        {"method": "GET", "path": "/api/auth/me", "json": USER},
        {"method": "GET", "path": "/api/account/two-factor",
         "json": {"enabled": True, "recovery_codes_remaining": 9}},
        # Slow enough for the preparation view to be seen.
        {"method": "POST", "path": "/api/sync/*", "json": {"cursor": CURSOR, "synced_at": CURSOR},
         "delay_ms": 1500},
    ]


def body(request):
    return json.loads(request["body"])


@journey(keyring=True)
def a_new_account_passes_the_second_factor_with_a_recovery_code_and_stays_signed_in(s):
    s.start_backend(backend_routes())
    app = s.start()
    app.resize(1500, 1000)

    app.click("push_button", "Don't have an account? Sign Up")
    app.find("text", "Full name").type("Ana")
    app.find("text", "Email").type(" Ana@Example.com ")
    app.find("password_text", "Password").type("1234567")
    app.find("password_text", "Confirm password").type("1234567")
    app.click("push_button", "Sign Up")
    app.find("label", "Password must be at least 8 characters")

    app.find("password_text", "Password").type("12345678")
    app.find("password_text", "Confirm password").type("12345678")
    app.click("push_button", "Sign Up")

    # Code entry for the address just registered, with the notice.
    app.find("label", "We sent a verification code to your email. Enter it below to finish "
                      "setting up your account.")
    assert app.find("text", "Email").text == "Ana@Example.com"
    app.absent("password_text", "Confirm password")
    app.click("push_button", "Resend Code")
    app.find("text", "Email code").type("111222")
    app.click("push_button", "Verify code")

    # The second factor: a wrong code first.
    app.find("text", "Authentication code").type("000000")
    app.click("push_button", "Verify")
    app.find("label", WRONG_CODE)

    app.click("push_button", "Use a recovery code instead")
    app.absent("label", WRONG_CODE)
    field = app.find("text", "Recovery code")
    field.type("abcd-efgh-ijkl")
    assert field.text == "ABCD-EFGH-IJKL", field.text
    app.click("push_button", "Verify")
    app.find("label", "Syncing your data…")
    app.find("push_button", "Tasks")

    # The session is in the secret service: the main view again, without a sign-in.
    app = s.restart()
    app.find("push_button", "Tasks")
    app.absent("push_button", "Start without an account")
    app.stop()

    sent = s.backend.stop()
    registrations = [body(r) for r in sent if r["path"] == "/api/auth/register"]
    assert registrations == [{"name": "Ana", "email": EMAIL, "password": "12345678"}], \
        registrations
    for path in ("/api/auth/login/code/request", "/api/auth/login/code/verify"):
        calls = [body(r) for r in sent if r["path"] == path]
        assert calls and all(c.get("registration_token") == REGISTRATION_TOKEN for c in calls), \
            (path, calls)
    factors = [body(r) for r in sent if r["path"] == "/api/auth/login/two-factor"]
    assert factors == [{"challenge_token": CHALLENGE, "code": "000000"},
                       {"challenge_token": CHALLENGE, "recovery_code": "ABCD-EFGH-IJKL"}], factors


if __name__ == "__main__":
    main()
