"""What the journeys of a signed-in account share: the backend of a session taken over from an
earlier version, and the way to the account page."""

CURSOR = "2024-01-01T00:00:01.000Z"
STAMP = "2024-01-01T00:00:00.000Z"
MODULES = ("tasks", "notes", "events", "calendar-links", "documents", "scratchpad")


def signed_in_routes(email, name, extra=()):
    """The session check and the profile exchange answered, the routes in `extra`, and every
    module's sync failing as an unavailable server."""
    profile = {"cursor": CURSOR, "synced_at": CURSOR,
               "profile": {"name": name, "email": email, "avatar_path": "", "avatar_hash": None,
                           "updated_at": STAMP, "version": 1}}
    routes = [
        {"method": "GET", "path": "/api/auth/me", "json": {"email": email, "name": name}},
        {"method": "POST", "path": "/api/sync/profile", "json": profile},
        {"method": "POST", "path": "/api/auth/logout", "json": {}},
    ]
    routes.extend(extra)
    for module in MODULES:
        routes.append({"method": "POST", "path": f"/api/sync/{module}", "status": 503,
                       "json": {"message": "unavailable"}})
    return routes


def press_account(s, app):
    """The avatar of the top bar pressed with the desktop's real pointer."""
    s.pointer.move_to(*app.find("push_button", "Account").center())
    s.pointer.press(1)
    s.pointer.release(1)
