"""Signing in by password against a backend of its own: a wrong password, the account
preparation, a task added while signed in, a session kept in the secret service across a restart,
and the way back to the sign-in view once the server ends the session."""

from harness import journey, main

TYPED_EMAIL = "  Ann@Example.com "
EMAIL = "ann@example.com"
SESSION = {"user": {"email": EMAIL, "name": "Ann"}, "token": "tok-ann", "token_type": "Bearer"}
CURSOR = "2024-01-01T00:00:01.000Z"
CLOSE_SHEET = "Save and close. Long-press to close without saving."
TASK = "Renew the passport"


def backend_routes(sync_status):
    """A backend that refuses the first password, and answers every sync with `sync_status`."""
    sync = {"cursor": CURSOR, "synced_at": CURSOR} if sync_status == 200 else \
        {"message_key": "unauthorized"}
    return [
        {"method": "POST", "path": "/api/auth/login/password", "status": 401,
         "json": {"message_key": "invalidCredentials"}, "once": True},
        {"method": "POST", "path": "/api/auth/login/password", "json": SESSION},
        {"method": "GET", "path": "/api/auth/me", "json": SESSION["user"]},
        # Slow enough for the preparation view to be seen.
        {"method": "POST", "path": "/api/sync/*", "status": sync_status, "json": sync,
         "delay_ms": 1500},
    ]


@journey(keyring=True)
def signed_in_session_survives_a_restart_and_ends_when_the_server_refuses_it(s):
    s.start_backend(backend_routes(200))
    app = s.start()
    app.resize(1500, 1000)
    app.find("text", "Email").type(TYPED_EMAIL)
    app.find("password_text", "Password").type("wrong")
    app.click("push_button", "Sign In")
    app.find("label", "Invalid email or password")

    app.find("password_text", "Password").type("right")
    app.click("push_button", "Sign In")
    app.find("label", "Syncing your data…")
    app.find("push_button", "Tasks")
    app.absent("label", "Syncing your data…")

    # A list with a task of its own.
    app.click("push_button", "Tasks")
    app.click("push_button", "Add list")
    app.find("text", "List name").type("Papers")
    app.click("push_button", "OK")
    app.click("push_button", "Papers")
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type(TASK)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("list_item", TASK)

    # The session is in the secret service: the main view again, without a sign-in.
    app = s.restart()
    app.click("push_button", "Tasks")
    app.click("push_button", "Papers")
    app.find("list_item", TASK)
    app.absent("push_button", "Start without an account")
    app.stop()

    sent = s.backend.stop()
    logins = [r for r in sent if r["path"] == "/api/auth/login/password"]
    assert [json_body(r)["email"] for r in logins] == [EMAIL, EMAIL], logins
    assert any(r["path"] == "/api/sync/tasks" for r in sent), "nothing was synced"

    # The server ends the session at the next sync: back to the sign-in view, told why, and
    # the task stays on the device for that account.
    s.start_backend(backend_routes(401))
    app = s.start()
    app.find("label", "Your session has ended. Sign in again to continue.")
    app.find("push_button", "Start without an account")
    app.absent("push_button", "Tasks")
    app.stop()
    texts = [str(frame) for frame in s.vurn_dump("tasks")]
    assert any(TASK in text for text in texts), texts


def json_body(request):
    import json
    return json.loads(request["body"])


if __name__ == "__main__":
    main()
