"""The documents holder without a documents page: a signed-in start shows the server's list in the
Documents top bar, a task links to the server's document through the search picker, and the link,
its title and the documents sort order are kept across a restart without the backend."""

from harness import journey, main

EMAIL = "ann@example.com"
SESSION = {"user": {"email": EMAIL, "name": "Ann"}, "token": "tok-ann", "token_type": "Bearer"}
CURSOR = "2024-01-01T00:00:01.000Z"
STAMP = "2024-01-01T00:00:00.000Z"
CLOSE_SHEET = "Save and close. Long-press to close without saving."
TASK = "File the taxes"
DOCUMENT = "Receipt March"
NAME_ORDER = "Name — A to Z"


def stamps():
    return {"created_at": STAMP, "updated_at": STAMP, "deleted_at": None, "version": 1}


def routes():
    empty = {"cursor": CURSOR, "synced_at": CURSOR}
    documents = {
        **empty,
        "lists": [{"id": "list-inbox", "name": "Inbox", **stamps()}],
        "items": [{"id": "doc-receipt", "list_id": "list-inbox", "title": DOCUMENT,
                   "file_path": "user/documents/receipt.pdf", "file_name": "receipt.pdf",
                   "file_extension": "pdf", "mime_type": "application/pdf",
                   "file_type": "document", "file_size": 1200, **stamps()}],
    }
    routes = [
        {"method": "POST", "path": "/api/auth/login/password", "json": SESSION},
        {"method": "GET", "path": "/api/auth/me", "json": SESSION["user"]},
        {"method": "POST", "path": "/api/sync/documents", "json": documents},
    ]
    for module in ("tasks", "notes", "events", "calendar-links", "profile", "scratchpad"):
        routes.append({"method": "POST", "path": f"/api/sync/{module}", "json": empty})
    return routes


def open_task(app):
    app.click("push_button", "Tasks")
    app.find("list_item", TASK).click()


def open_documents_sort(app):
    app.click("push_button", "Documents")
    # Menus are windows of their own, out of the main window's tree: the keyboard chooses.
    app.click("push_button", "Documents options")
    app.choose_menu_entry(1)  # Sort, View mode


@journey(keyring=True)
def a_task_links_a_synced_document_and_keeps_it_and_the_sort_across_a_restart(s):
    s.start_backend(routes())
    app = s.start()
    app.resize(1500, 1050)
    app.find("text", "Email").type(EMAIL)
    app.find("password_text", "Password").type("right")
    app.click("push_button", "Sign In")
    app.find("push_button", "Tasks")
    app.absent("label", "Syncing your data…")

    app.click("push_button", "Documents")
    # A sync picks no list for the user: its documents show under all documents.
    app.find("label", "All Documents (1)")

    # A task of this device, linked to the document through the search picker.
    app.click("push_button", "Tasks")
    app.click("push_button", "New Task")
    app.find("text", "What needs to be done?").type(TASK)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    open_task(app)
    app.click("push_button", "Add link")
    app.find("text", "Search everything").type("rece")
    app.click("push_button", DOCUMENT)
    app.find("push_button", "Remove link")
    app.find("list_item", DOCUMENT)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    open_documents_sort(app)
    app.click("radio_button", NAME_ORDER)
    app.absent("radio_button", NAME_ORDER)
    app.stop()
    s.backend.stop()

    # Without the backend: the link still names the document, and the sort is kept.
    app = s.start()
    app.resize(1500, 1050)
    open_task(app)
    app.find("list_item", DOCUMENT)
    app.absent("list_item", "Not available here")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    # The sort dialog of the restarted application offers the orders again; the rows do not
    # tell assistive technology which one is marked, so the kept choice is read where it lies.
    open_documents_sort(app)
    app.find("radio_button", NAME_ORDER)
    assert s.preferences().get("documents_sort_order") == "alphaAsc", s.preferences()
    # With no list picked, the next start selects the first.
    app.find("label", "Inbox (1)")
    app.press("Escape")
    app.absent("radio_button", NAME_ORDER)


if __name__ == "__main__":
    main()
