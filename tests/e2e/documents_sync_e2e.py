"""The documents exchange without a documents page: a signed-in start stores the server's lists,
folder and documents with the server's file names and no local copies, and a later reply that
deletes a list tombstones its documents, which the next exchange sends back."""

import json

from harness import journey, main, wait_for

EMAIL = "ann@example.com"
SESSION = {"user": {"email": EMAIL, "name": "Ann"}, "token": "tok-ann", "token_type": "Bearer"}
CURSOR = "2024-01-01T00:00:01.000Z"
STAMP = "2024-01-01T00:00:00.000Z"
LATER = "2024-01-01T00:00:05.000Z"
DOCUMENTS = {"doc-bill": "list-home", "doc-lease": "list-home", "doc-cv": "list-work"}


def stamps(**changes):
    return {"created_at": STAMP, "updated_at": STAMP, "deleted_at": None, "version": 1, **changes}


def document(id, list_id, folder_id=None):
    return {"id": id, "list_id": list_id, "folder_id": folder_id, "title": id,
            "file_path": f"user/documents/{id}.pdf", "file_name": f"{id}.pdf",
            "file_extension": "pdf", "mime_type": "application/pdf", "file_type": "document",
            "file_size": 1200, **stamps()}


def routes(documents_reply):
    empty = {"cursor": CURSOR, "synced_at": CURSOR}
    routes = [
        {"method": "POST", "path": "/api/auth/login/password", "json": SESSION},
        {"method": "GET", "path": "/api/auth/me", "json": SESSION["user"]},
        {"method": "POST", "path": "/api/sync/documents", "json": {**empty, **documents_reply}},
    ]
    for module in ("tasks", "notes", "events", "calendar-links", "profile", "scratchpad"):
        routes.append({"method": "POST", "path": f"/api/sync/{module}", "json": empty})
    return routes


def first_reply():
    return {
        "lists": [{"id": "list-home", "name": "Home", **stamps()},
                  {"id": "list-work", "name": "Work", **stamps()}],
        "folders": [{"id": "folder-bills", "list_id": "list-home", "name": "Bills", **stamps()}],
        "items": [document("doc-bill", "list-home", "folder-bills"),
                  document("doc-lease", "list-home"), document("doc-cv", "list-work")],
    }


def records(s, box):
    """The fields of the last stored value of every key of the box, by field number."""
    return {key: {int(n): field.get("value") for n, field in value["fields"].items()}
            for key, value in s.stored_values(box).items()}


# The field numbers of a stored document.
FILE_PATH, DELETED_AT, STORAGE_PATH = 2, 14, 19


def sent_documents(requests):
    return [json.loads(r["body"]) for r in requests if r["path"] == "/api/sync/documents"]


@journey(keyring=True)
def documents_sync_stores_server_rows_and_sends_a_deleted_lists_tombstones(s):
    s.start_backend(routes(first_reply()))
    app = s.start()
    app.find("text", "Email").type(EMAIL)
    app.find("password_text", "Password").type("right")
    app.click("push_button", "Sign In")
    app.find("push_button", "Tasks")
    app.absent("label", "Syncing your data…")
    wait_for(lambda: len(records(s, "media_items")) == 3, "the documents being stored")
    app.stop()
    s.backend.stop()

    stored = records(s, "media_items")
    assert sorted(stored) == sorted(DOCUMENTS), stored
    for id, fields in stored.items():
        assert fields[STORAGE_PATH] == f"user/documents/{id}.pdf", fields
        assert fields[FILE_PATH] == "", fields
        assert fields[DELETED_AT] is None, fields
    assert sorted(records(s, "media_lists")) == ["list-home", "list-work"]
    assert list(records(s, "media_folders")) == ["folder-bills"]

    # The server deleted the home list: its documents and folder are tombstoned here.
    s.start_backend(routes({"lists": [{"id": "list-home", "name": "Home",
                                       **stamps(deleted_at=LATER, updated_at=LATER,
                                                version=2)}]}))
    app = s.start()
    wait_for(lambda: all(records(s, "media_items")[id][DELETED_AT] is not None
                         for id in ("doc-bill", "doc-lease")),
             "the home list's documents being tombstoned")
    assert records(s, "media_items")["doc-cv"][DELETED_AT] is None
    app.stop()
    s.backend.stop()

    # The next exchange carries them.
    s.start_backend(routes({"tags": [{"id": "tag-second-pass", "name": "seen", **stamps()}]}))
    app = s.start()
    wait_for(lambda: "tag-second-pass" in records(s, "media_tags"), "a second documents exchange")
    app.stop()
    bodies = sent_documents(s.backend.stop())
    assert bodies, "no documents exchange"
    sent = {row["id"]: row for row in bodies[0]["items"]}
    assert sorted(sent) == ["doc-bill", "doc-lease"], sent
    assert all(row["deleted_at"] for row in sent.values()), sent
    assert [row["id"] for row in bodies[0]["folders"]] == ["folder-bills"], bodies[0]


if __name__ == "__main__":
    main()
