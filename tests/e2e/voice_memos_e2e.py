"""Voice memos as a guest, with the test tone as the recorder's source: "Record Audio" in the
documents page adds an audio document; "Record audio" in the scratchpad adds an audio card; after
a restart both are there and the private recording folder is empty."""

import os

import harness
from harness import APP_ID, journey, main, wait_for


def ending(app, role, suffix):
    """The widgets of that role whose name ends with `suffix`, once there is one."""
    found = []

    def listed():
        found[:] = [w for w in app.find_all(role) if (w.name or "").endswith(suffix)]
        return found

    wait_for(listed, f"a {role} ending in {suffix}")
    return found


@journey
def guest_records_in_documents_and_in_the_scratchpad(s):
    s.env["QUORVEL_AUDIO_SOURCE"] = "audiotestsrc"
    support = os.path.join(s.data_home, APP_ID)
    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")

    app.click("push_button", "Documents")
    app.click("push_button", "Add Document")
    app.click("push_button", "Record Audio")
    app.find("label", "Ready to record")
    app.click("push_button", "Start Recording")
    app.find("label", "Recording in progress")
    harness._pump(2)
    app.click("push_button", "Stop and Save")
    app.find("label", "Ready to record")
    app.click("push_button", "Cancel")
    app.absent("label", "Ready to record")
    memo = ending(app, "list_item", ".m4a")[0].name
    # The document's own copy, named after its id.
    documents = os.path.join(support, "files", "documents")
    [stored] = [os.path.join(documents, name) for name in os.listdir(documents)]
    assert stored.endswith(".m4a") and os.path.getsize(stored) > 0, stored

    app.click("push_button", "Scratchpad")
    app.click("push_button", "Add content")
    app.click("push_button", "Record audio")
    app.click("push_button", "Record audio")  # the round button
    app.find("label", "00:01")
    harness._pump(1)
    app.click("push_button", "Stop and Save")  # the round button again
    card = ending(app, "label", ".m4a")[0].name
    staged = os.path.join(support, "scratchpad_assets", card)
    assert os.path.getsize(staged) > 0, staged

    app = s.restart()
    app.click("push_button", "Documents")
    app.find("list_item", memo)
    app.click("push_button", "Scratchpad")
    app.find("label", card)
    recordings = os.path.join(support, "recordings")
    assert not os.listdir(recordings), os.listdir(recordings)


if __name__ == "__main__":
    main()
