"""Share invitations: a signed-in user with two waiting invitations (a "Team" tasks list and a
"Recipes" notes list) opens "Shared with you" from the account page, declines the recipes and
accepts the team list, which the sync pass that follows brings into the tasks left menu. After a
restart, with a server that lists none, the list is still there and the page is empty."""

from harness import JourneyError, journey, main
from account_support import CURSOR, STAMP, press_account
from row_support import in_row

EMAIL = "ann@example.com"
TOKEN = "tok-ann"
LIST_PATH = "/api/sharing/invitations"
ACCEPT_TEAM = f"{LIST_PATH}/inv-team/accept"
DECLINE_RECIPES = f"{LIST_PATH}/inv-recipes/decline"
TEAM = {"id": "list-team", "name": "Team", "created_at": STAMP, "updated_at": STAMP,
        "deleted_at": None, "version": 1}
INVITATIONS = [
    {"id": "inv-team", "module": "tasks", "list_name": "Team", "inviter_name": "  Bo Lee ",
     "inviter_email": "bo@example.com", "expires_at": "2030-01-01T00:00:00Z"},
    {"id": "inv-recipes", "module": "notes", "list_name": "Recipes", "inviter_name": "",
     "inviter_email": "cy@example.com"},
]


def routes(invitations):
    """A signed-in session whose tasks sync brings "Team" once the invitation was accepted."""
    empty = {"cursor": CURSOR, "synced_at": CURSOR}
    profile = dict(empty, profile={"name": "Ann", "email": EMAIL, "avatar_path": "",
                                   "avatar_hash": None, "updated_at": STAMP, "version": 1})
    found = [
        {"method": "GET", "path": "/api/auth/me", "json": {"email": EMAIL, "name": "Ann"}},
        {"method": "POST", "path": "/api/sync/profile", "json": profile},
        {"method": "GET", "path": LIST_PATH, "json": {"invitations": invitations}},
        {"method": "POST", "path": ACCEPT_TEAM, "json": {}},
        {"method": "POST", "path": DECLINE_RECIPES, "json": {}},
        {"method": "POST", "path": "/api/sync/tasks", "json": empty},
        {"method": "POST", "path": "/api/sync/tasks", "after": ACCEPT_TEAM,
         "json": dict(empty, lists=[TEAM])},
    ]
    for module in ("notes", "events", "calendar-links", "documents", "scratchpad"):
        found.append({"method": "POST", "path": f"/api/sync/{module}", "json": empty})
    return found


def open_invitations(s, app):
    press_account(s, app)
    app.click("push_button", "Shared with you")


@journey(keyring=True)
def invitations_are_declined_and_accepted_and_the_list_arrives(s):
    s.start_backend(routes(INVITATIONS))
    s.sign_in_as_earlier_version(EMAIL, "Ann", TOKEN)
    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Tasks")
    app.absent("push_button", "Team")

    open_invitations(s, app)
    app.find("list_item", "Team")
    app.find("label", "From Bo Lee")
    app.find("label", "From cy@example.com")

    in_row(app, "Recipes", "push_button", "Decline").click()
    app.find("label", "Invitation declined")
    app.absent("list_item", "Recipes")
    in_row(app, "Team", "push_button", "Accept").click()
    app.find("label", "\u201cTeam\u201d is yours now")
    app.find("label", "Nothing waiting for you.")

    app.click("push_button", "Back")
    app.click("push_button", "Back")
    app.click("push_button", "Tasks")
    app.find("push_button", "Team")
    app.stop()
    sent = s.backend.stop()

    paths = [(r["method"], r["path"]) for r in sent]
    answered = paths.index(("POST", DECLINE_RECIPES))
    lists = [r for r in sent[:answered] if r["path"] == LIST_PATH]
    # One when the main view appeared, one when the page did.
    if len(lists) < 2:
        raise JourneyError(f"the invitations were asked for {len(lists)} time(s) before the "
                           f"answer: {paths}")
    if any(r["headers"].get("Authorization") != f"Bearer {TOKEN}" for r in lists):
        raise JourneyError(f"an invitations request without the session: {lists}")
    if ("POST", ACCEPT_TEAM) not in paths:
        raise JourneyError(f"the accept never reached the server: {paths}")
    accepted = paths.index(("POST", ACCEPT_TEAM))
    if ("POST", "/api/sync/tasks") not in paths[accepted:]:
        raise JourneyError(f"no sync pass after the accept: {paths}")

    s.start_backend(routes([]))
    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Tasks")
    app.find("push_button", "Team")
    open_invitations(s, app)
    app.find("label", "Nothing waiting for you.")
    app.absent("list_item", "Recipes")


if __name__ == "__main__":
    main()
