"""The harness itself: the fake backend program answers as scripted, a journey that clicks a
widget that is not there fails clearly, and a click reaches only what lies on top."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

import harness
from harness import journey


@journey
def clicks_a_missing_button(s):
    app = s.start()
    app.click("push_button", "No such button")


@journey
def clicks_reach_only_the_top_layer(s):
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    notes = app.find("push_button", "Notes")
    s.keyboard.press_keys("ctrl+k")
    palette = app.find("entry", "Type a command, or search")
    # The module bar lies under the palette's barrier: the pointer would land on the barrier.
    try:
        notes.click(timeout=2)
    except harness.JourneyError as error:
        assert "push_button 'Notes' cannot be clicked: covered by" in str(error), str(error)
    else:
        raise AssertionError("a click reached a button under an open palette")
    palette.click()
    app.press("Escape")
    app.absent("entry", "Type a command, or search")
    notes.click()
    app.find("panel", "Notes")


def missing_widget_fails_with_a_message_and_a_screenshot():
    shot = os.path.abspath(os.path.join(harness.ARTIFACTS_DIR, "e2e-clicks_a_missing_button.png"))
    if os.path.exists(shot):
        os.remove(shot)
    run = subprocess.run([sys.executable, __file__, "--only", "clicks_a_missing_button"],
                         env=dict(os.environ, QUORVEL_E2E_TIMEOUT="3"), capture_output=True, text=True)
    assert run.returncode == 1, f"status {run.returncode}:\n{run.stdout}{run.stderr}"
    for wanted in ("journey clicks_a_missing_button failed",
                   "no push_button named 'No such button' within 3 s",
                   # What was there instead: the reader sees the screen the journey met.
                   "push_button 'Start without an account'",
                   f"screenshot: {shot}"):
        assert wanted in run.stderr, f"{wanted!r} missing from:\n{run.stderr}"
    with open(shot, "rb") as png:
        assert png.read(8) == b"\x89PNG\r\n\x1a\n", "the screenshot is not a PNG"


def fake_backend_answers_as_scripted():
    folder = tempfile.mkdtemp(prefix="quorvel-e2e-backend-")
    backend = harness.FakeBackendProcess([
        {"method": "GET", "path": "/api/ping", "json": {"ok": True}},
        {"method": "GET", "path": "/api/ping", "once": True, "status": 503, "text": "busy"},
        {"method": "POST", "path": "/api/items/*", "status": 201, "json": {"id": "1"},
         "headers": {"X-Trace": "t1"}},
    ], folder)

    def call(method, path, body=None):
        request = urllib.request.Request(backend.url + path.lstrip("/"), data=body, method=method)
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return answer.status, answer.headers, answer.read().decode()
        except urllib.error.HTTPError as error:
            return error.code, error.headers, error.read().decode()

    assert backend.url.startswith("http://127.0.0.1:"), backend.url
    # The one-shot answer comes first, then the lasting one.
    assert call("GET", "/api/ping")[::2] == (503, "busy")
    status, _, body = call("GET", "/api/ping")
    assert (status, json.loads(body)) == (200, {"ok": True})
    status, headers, body = call("POST", "/api/items/42", b'{"title":"x"}')
    assert (status, headers["X-Trace"], json.loads(body)) == (201, "t1", {"id": "1"})
    assert call("GET", "/api/unscripted")[0] == 404
    requests = backend.stop()
    assert [(r["method"], r["path"]) for r in requests] == [
        ("GET", "/api/ping"), ("GET", "/api/ping"), ("POST", "/api/items/42"),
        ("GET", "/api/unscripted")], requests
    assert requests[2]["body"] == '{"title":"x"}'
    shutil.rmtree(folder)


if __name__ == "__main__":
    if "--only" in sys.argv:
        harness.main()
    else:
        fake_backend_answers_as_scripted()
        missing_widget_fails_with_a_message_and_a_screenshot()
        top_layer = subprocess.run([sys.executable, __file__, "--only",
                                    "clicks_reach_only_the_top_layer"])
        assert top_layer.returncode == 0, "a click went through a layer, or missed one on top"
        print("harness self-test passed")
