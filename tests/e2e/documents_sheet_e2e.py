"""The document sheet as a guest: a text file and a short recording added through the file
chooser; the text file's sheet shows its text, takes a new title, an importance and a new tag; the
recording plays and its button turns back at the end; after a restart the edits are kept."""

import math
import os
import struct
import wave

import harness
from documents_support import CLOSE_SHEET, add_file, tag_and_close, tap
from harness import journey, main


def picked_files(s):
    folder = os.path.join(s.root, "picked")
    os.makedirs(folder, exist_ok=True)
    notes = os.path.join(folder, "notes.txt")
    with open(notes, "w") as out:
        out.write("hello world")
    memo = os.path.join(folder, "memo.wav")
    with wave.open(memo, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(8000)
        out.writeframes(b"".join(struct.pack("<h", int(6000 * math.sin(i * 0.2)))
                                 for i in range(12000)))  # a second and a half
    return notes, memo


def shows_text(app, file_name, text):
    """The preview of that file shows the text."""
    preview = app.find("text", file_name)
    if not harness._wait(lambda: preview.text == text):
        raise harness.JourneyError(f"the preview shows {preview.text!r}")


@journey
def a_guest_edits_a_text_document_and_plays_a_recording(s):
    notes, memo = picked_files(s)
    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Documents")
    for path in (notes, memo):
        add_file(app, s.keyboard, path)

    tap(s, app.find("list_item", "notes.txt"))
    shows_text(app, "notes.txt", "hello world")
    app.find("text", "Note title").type("Hello")
    app.click("push_button", "Importance: None")
    app.choose_menu_entry(4)  # None, Low, Medium, High
    app.find("push_button", "Importance: High")
    tag_and_close(app, s.keyboard, "Home")
    app.find("list_item", "Hello")

    tap(s, app.find("list_item", "memo.wav"))
    app.click("push_button", "Play")
    app.find("push_button", "Pause")
    app.find("push_button", "Play", timeout=15)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    app = s.restart()
    app.click("push_button", "Documents")
    tap(s, app.find("list_item", "Hello"))
    title = app.find("text", "Note title")
    if not harness._wait(lambda: title.text == "Hello"):
        raise harness.JourneyError(f"the title reads {title.text!r} after the restart")
    app.find("push_button", "Importance: High")
    app.find("push_button", "Tags: 1")
    shows_text(app, "notes.txt", "hello world")


if __name__ == "__main__":
    main()
