"""Scratchpad pages from the server through the real exchange: a text, a drawing of three strokes
and a picture only the server holds are stored as sent, and a later reply that deletes a block
leaves its tombstone, with block tombstones asked for in every request."""

import json

from harness import journey, main, wait_for

EMAIL = "ann@example.com"
SESSION = {"user": {"email": EMAIL, "name": "Ann"}, "token": "tok-ann", "token_type": "Bearer"}
FIRST_CURSOR = "2024-01-01T00:00:01.000Z"
LATER_CURSOR = "2024-01-02T00:00:01.000Z"
CREATED = "2024-01-01T00:00:00.000Z"
STROKES = [
    [[0.1, 0.2], [0.15, 0.25], [0.2, 0.3]],
    [[0.5, 0.5], [0.625, 0.75]],
    [[0.9, 0.1], [0.8, 0.2], [0.7, 0.3], [0.6, 0.4]],
]

# Field numbers of the stored records (app/models/adapters/scratchpad_adapters.cc).
PAGE_ID, PAGE_BLOCKS = "0", "4"
BLOCK_ID, BLOCK_TEXT, BLOCK_STROKES, BLOCK_FILE, BLOCK_STORAGE, BLOCK_DELETED = \
    "0", "4", "5", "6", "10", "12"
STROKE_POINTS = "3"


def block(id, type, **fields):
    row = {"id": id, "type": type, "created_at": CREATED, "updated_at": CREATED, "text": "",
           "strokes": [], "file_path": "", "file_name": "", "mime_type": "", "file_size": 0,
           "file_hash": None, "deleted_at": None}
    row.update(fields)
    return row


def pages(deleted_text_at=None):
    text = block("block-text", "text", text="Buy blue paint")
    if deleted_text_at:
        text.update(updated_at=deleted_text_at, deleted_at=deleted_text_at)
    drawing = block("block-drawing", "drawing", created_at="2024-01-01T00:00:00.500Z", strokes=[
        {"id": f"stroke-{n}", "color_value": 4278190080, "width": 2.5,
         "points": [{"x": x, "y": y} for x, y in points]}
        for n, points in enumerate(STROKES)])
    picture = block("block-picture", "image", file_path="user/scratchpad/block-picture.png",
                    file_name="sky.png", mime_type="image/png", file_size=2048, file_hash="ab12")
    stamps = {"created_at": CREATED, "updated_at": CREATED, "deleted_at": None, "version": 1}
    return [{"id": "page-ideas", "project_id": None, "name": "Ideas", "blocks": [text, drawing],
             **stamps},
            {"id": "page-pictures", "project_id": None, "name": "Pictures", "blocks": [picture],
             **stamps}]


def backend_routes(cursor, scratchpad_pages):
    empty = {"cursor": cursor, "synced_at": cursor}
    routes = [
        {"method": "POST", "path": "/api/auth/login/password", "json": SESSION},
        {"method": "GET", "path": "/api/auth/me", "json": SESSION["user"]},
        {"method": "POST", "path": "/api/sync/scratchpad",
         "json": {**empty, "pages": scratchpad_pages}},
    ]
    for module in ("tasks", "notes", "events", "calendar-links", "profile", "documents"):
        routes.append({"method": "POST", "path": f"/api/sync/{module}", "json": empty})
    return routes


def decoded(value):
    """A dumped value as plain data: records as {field number: value}."""
    if value.get("type") == "record":
        return {index: decoded(field) for index, field in value["fields"].items()}
    if value.get("type") == "list":
        return [decoded(item) for item in value["value"]]
    return value.get("value")


def stored_pages(s):
    """The pages of the box as they stand: the last frame of every key."""
    return {key: decoded(value) for key, value in s.stored_values("scratchpad_pages").items()}


def frames_written(s):
    return len(s.vurn_dump("scratchpad_pages"))


def eventually(read):
    """`read` as a waiting condition: a box caught in the middle of a write reads as not yet."""
    def condition():
        try:
            return read()
        except (AssertionError, KeyError):
            return False
    return condition


def blocks_of(page):
    return {b[BLOCK_ID]: b for b in page[PAGE_BLOCKS]}


def scratchpad_requests(sent):
    return [r for r in sent if r["path"] == "/api/sync/scratchpad"]


def body(request):
    return json.loads(request["body"])


@journey(keyring=True)
def pages_from_the_server_are_stored_and_a_deleted_block_stays_a_tombstone(s):
    s.start_backend(backend_routes(FIRST_CURSOR, pages()))
    app = s.start()
    app.resize(1500, 1000)
    app.find("text", "Email").type(EMAIL)
    app.find("password_text", "Password").type("right")
    app.click("push_button", "Sign In")
    app.find("push_button", "Tasks")
    app.absent("label", "Syncing your data…")
    wait_for(eventually(lambda: len(stored_pages(s)) == 2), "storing both pages")
    app.stop()
    first = scratchpad_requests(s.backend.stop())
    assert first and all(body(r)["block_tombstones"] is True for r in first), first

    stored = stored_pages(s)
    ideas = blocks_of(stored["page-ideas"])
    assert ideas["block-text"][BLOCK_TEXT] == "Buy blue paint", ideas
    strokes = ideas["block-drawing"][BLOCK_STROKES]
    # A stroke's points are stored packed: x and y in turn.
    assert [[list(xy) for xy in zip(stroke[STROKE_POINTS][0::2], stroke[STROKE_POINTS][1::2])]
            for stroke in strokes] == STROKES
    picture = blocks_of(stored["page-pictures"])["block-picture"]
    assert picture[BLOCK_FILE] == "", picture
    assert picture[BLOCK_STORAGE] == "user/scratchpad/block-picture.png", picture
    assert ideas["block-text"][BLOCK_DELETED] is None

    # The server has since deleted the text block.
    deleted = pages(deleted_text_at="2024-01-01T12:00:00.000Z")
    s.start_backend(backend_routes(LATER_CURSOR, deleted))
    app = s.start()
    app.find("push_button", "Tasks")
    wait_for(eventually(
        lambda: blocks_of(stored_pages(s)["page-ideas"])["block-text"][BLOCK_DELETED]),
        "storing the block tombstone")
    app.stop()
    assert scratchpad_requests(s.backend.stop())
    ideas = blocks_of(stored_pages(s)["page-ideas"])
    assert ideas["block-text"][BLOCK_DELETED] is not None
    assert len(ideas["block-drawing"][BLOCK_STROKES]) == 3

    # The next exchange still asks for block tombstones, and sends nothing it has not changed.
    before = frames_written(s)
    s.start_backend(backend_routes(LATER_CURSOR, deleted))
    app = s.start()
    app.find("push_button", "Tasks")
    wait_for(eventually(lambda: frames_written(s) > before), "the next scratchpad exchange")
    app.stop()
    following = [body(r) for r in scratchpad_requests(s.backend.stop())]
    assert following and following[0]["block_tombstones"] is True, following
    assert following[0]["pages"] == [], following
    assert blocks_of(stored_pages(s)["page-ideas"])["block-text"][BLOCK_DELETED] is not None


if __name__ == "__main__":
    main()
