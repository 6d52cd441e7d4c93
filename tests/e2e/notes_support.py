"""Steps the note journeys share: a picture file to insert, a new note, clicks into the editor,
its pictures."""

import os
import struct
import zlib

import harness

CLOSE_SHEET = "Save and close. Long-press to close without saving."


def write_png(path, width=48, height=32):
    """A small opaque RGB picture with a gradient."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\x00" + bytes(v for x in range(width) for v in (x * 5, y * 7, 160))
                    for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                  + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def picture_file(s, name):
    """A picture in a folder of the session's own, for the file chooser."""
    folder = os.path.join(s.root, "pictures")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    write_png(path)
    return path


def start_new_note(s):
    """A guest's first start, in a window wide enough for the whole toolbar, on a new note."""
    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Notes")
    app.click("push_button", "New Note")
    return app


def click_at(s, x, y):
    s.pointer.move_to(x, y, pause=0.1)
    s.pointer.press()
    s.pointer.release()


def click_end_of(s, editor):
    """Clicks the editor's empty bottom: the cursor goes to the end of its text."""
    x, y, width, height = editor.extents()
    click_at(s, x + width - 20, y + height - 12)


def pictures_in(editor):
    return harness._wait(lambda: editor.children("image"))


def choose_picture_file(app, keys, path):
    """The toolbar's picture button, then the file typed into the file chooser."""
    app.click("push_button", "Choose File")
    type_into_file_chooser(app, keys, "Choose File", path)


def type_into_file_chooser(app, keys, title, path):
    """Types the file's path into the open file chooser of that title and takes it."""
    chooser = app.other_window(title)
    chooser.find("push_button", "Cancel")
    keys.press_keys("ctrl+l")
    chooser.find("text", None)
    keys.type_text(path)
    harness._pump(1)  # the chooser reads the typed folder before it takes Return
    keys.press_keys("Return")
    chooser.gone()
