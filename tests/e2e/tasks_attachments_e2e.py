"""A task's attachments that only the server holds: downloaded with progress and handed to the
desktop's application for the type, opened at once from this device after a restart without the
server, and a file the server no longer has told in the download dialog."""

import os

from harness import journey, main, wait_for

EMAIL = "ann@example.com"
SESSION = {"user": {"email": EMAIL, "name": "Ann"}, "token": "tok-ann", "token_type": "Bearer"}
CURSOR = "2024-01-01T00:00:01.000Z"
STAMP = "2024-01-01T00:00:00.000Z"
CLOSE_SHEET = "Save and close. Long-press to close without saving."
PDF = "%PDF-1.4\n" + "x" * 4000 + "\n%%EOF\n"


def attachment(id, name):
    return {"id": id, "file_name": name, "file_path": f"user/task_attachments/{id}.pdf",
            "file_size": len(PDF), "mime_type": "application/pdf", "created_at": STAMP}


def stamps():
    return {"created_at": STAMP, "updated_at": STAMP, "deleted_at": None, "version": 1}


def backend_routes():
    empty = {"cursor": CURSOR, "synced_at": CURSOR}
    tasks = dict(empty)
    tasks["lists"] = [{"id": "list-papers", "name": "Papers", **stamps()}]
    tasks["tasks"] = [{"id": "task-contract", "list_id": "list-papers", "text": "Read contract",
                       "attachments": [attachment("att-contract", "contract.pdf"),
                                       attachment("att-gone", "gone.pdf")],
                       **stamps()}]
    routes = [
        {"method": "POST", "path": "/api/auth/login/password", "json": SESSION},
        {"method": "GET", "path": "/api/auth/me", "json": SESSION["user"]},
        {"method": "POST", "path": "/api/sync/tasks", "json": tasks},
        # Signed storage addresses on this server: the first file slowly, the second one gone.
        {"method": "POST", "path": "/api/sync/files/download-ticket", "once": True,
         "json": {"url": "{base}storage/contract.pdf?signature=one"}},
        {"method": "POST", "path": "/api/sync/files/download-ticket", "once": True,
         "json": {"url": "{base}storage/gone.pdf?signature=two"}},
        {"method": "GET", "path": "/storage/contract.pdf", "text": PDF,
         "content_type": "application/pdf", "delay_ms": 2000},
        {"method": "POST", "path": "/api/sync/files/report-missing", "json": {}},
    ]
    for module in ("notes", "events", "calendar-links", "profile", "documents", "scratchpad"):
        routes.append({"method": "POST", "path": f"/api/sync/{module}", "json": empty})
    return routes


def install_stub_pdf_application(s):
    """The desktop's application for PDF: it writes down the path it was given."""
    return s.stub_application("stub-pdf-viewer", "application/pdf")


def opened_paths(path):
    if not os.path.exists(path):
        return []
    with open(path) as lines:
        return [line.rstrip("\n") for line in lines]


def open_task(app):
    app.click("push_button", "Tasks")
    app.click("push_button", "Papers")
    app.find("list_item", "Read contract").click()


@journey(keyring=True)
def attachment_on_the_server_is_downloaded_opened_and_kept(s):
    opened = install_stub_pdf_application(s)
    s.start_backend(backend_routes())
    app = s.start()
    app.resize(1500, 1050)
    app.find("text", "Email").type(EMAIL)
    app.find("password_text", "Password").type("right")
    app.click("push_button", "Sign In")
    app.find("push_button", "Tasks")
    open_task(app)

    app.click("push_button", "contract.pdf")
    app.find("label", "Downloading")
    app.find("push_button", "Cancel")
    wait_for(lambda: opened_paths(opened), "opening the downloaded file")
    managed = opened_paths(opened)[0]
    files = os.path.join(s.data_home, "app.quorvel.linux", "files", "task_attachments")
    assert os.path.dirname(managed) == files, managed
    assert open(managed).read() == PDF
    app.absent("label", "Downloading")

    # The server no longer has the second one: told in the dialog, which stays until closed.
    app.click("push_button", "gone.pdf")
    app.find("label", "Download failed")
    app.find_starting("label", "This file is no longer on the server.")
    app.click("push_button", "Close")
    app.absent("label", "Download failed")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.stop()
    sent = s.backend.stop()
    assert any(r["path"] == "/api/sync/files/report-missing" for r in sent), sent

    # Without the server the file on this device opens at once.
    app = s.start()
    app.resize(1500, 1050)
    open_task(app)
    app.click("push_button", "contract.pdf")
    wait_for(lambda: len(opened_paths(opened)) == 2, "opening the file again")
    assert opened_paths(opened) == [managed, managed]
    app.absent("label", "Downloading")
    app.absent("label", "Download failed")


if __name__ == "__main__":
    main()
