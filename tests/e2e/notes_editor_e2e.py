"""The note editor: a guest writes a new note with a title, a bold word typed with Ctrl+B, a line
made italic from the toolbar and a picture chosen in the file chooser; after a restart the note
reopens with the same text, formats and picture."""

import os
import struct
import zlib

import harness
from harness import JourneyError, journey, main

CLOSE_SHEET = "Save and close. Long-press to close without saving."
TITLE = "Harbour walk"
FIRST = "Meet at the north pier at nine."
BOLD = "north pier"
SECOND = "Bring a warm coat"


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


def formats_of(editor, start, end):
    """The (weight, style) a screen reader hears over start..end, or None where they change."""
    attributes, run_start, run_end = editor.text_attributes(start)
    if run_start > start or run_end < end:
        return None
    return attributes.get("weight", "400"), attributes.get("style", "normal")


def check_formats(editor):
    text = editor.text
    bold_at = text.index(BOLD)
    second_at = text.index(SECOND)
    cases = [  # (what, start, end, weight, style); the bold run is the word, no more
        ("plain start", 0, bold_at, "400", "normal"),
        ("bold word", bold_at, bold_at + len(BOLD), "700", "normal"),
        ("plain end", bold_at + len(BOLD), len(FIRST), "400", "normal"),
        ("italic line", second_at, second_at + len(SECOND), "400", "italic"),
    ]
    for what, start, end, weight, style in cases:
        found = formats_of(editor, start, end)
        if found != (weight, style):
            raise JourneyError(f"{what} ({text[start:end]!r}): heard {found} "
                               f"{editor.text_attributes(start)}, wanted {(weight, style)}")


@journey
def a_guest_writes_a_note_with_formats_and_a_picture(s):
    folder = os.path.join(s.root, "pictures")
    os.makedirs(folder)
    picture = os.path.join(folder, "harbour.png")
    write_png(picture)
    keys = s.keyboard

    app = s.start()
    app.resize(1500, 1000)
    app.click("push_button", "Use locally")
    app.click("push_button", "Notes")
    app.click("push_button", "New Note")

    # A new note starts in its title.
    title = app.find("text", "Note title")
    if not harness._wait(lambda: title.accessible.get_state_set().contains(
            harness._atspi.StateType.FOCUSED)):
        raise JourneyError("a new note does not start in its title")
    keys.type_text(TITLE)
    editor = app.find("text", "Edit Note")
    click_end_of(s, editor)
    keys.type_text(FIRST[:FIRST.index(BOLD)])
    keys.press_keys("ctrl+b")
    keys.type_text(BOLD)
    keys.press_keys("ctrl+b")
    keys.type_text(FIRST[FIRST.index(BOLD) + len(BOLD):] + "\n" + SECOND)

    # The second line made italic from the toolbar's text style menu (Bold, Italic, ...).
    keys.press_keys("shift+Home")
    click_at(s, *app.find("push_button", "Text style").center())
    harness._pump(0.5)
    keys.press_keys("Down")
    keys.press_keys("Down")
    keys.press_keys("Return")

    # A picture on a line of its own below, from the file chooser.
    click_end_of(s, editor)
    keys.press_keys("Return")
    app.click("push_button", "Choose File")
    chooser = app.other_window("Choose File")
    chooser.find("push_button", "Cancel")
    keys.press_keys("ctrl+l")
    chooser.find("text", None)
    keys.type_text(picture)
    harness._pump(1)  # the chooser reads the typed folder before it takes Return
    keys.press_keys("Return")
    chooser.gone()
    if not pictures_in(editor):
        raise JourneyError(f"no picture in the editor; its text: {editor.text!r}")
    check_formats(editor)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    app = s.restart()
    app.click("push_button", "Notes")
    app.click("list_item", TITLE)
    assert app.find("text", "Note title").text == TITLE
    editor = app.find("text", "Edit Note")
    # The picture's line is empty in the text a screen reader reads; the picture is a child.
    assert editor.text == f"{FIRST}\n{SECOND}\n\n\n", repr(editor.text)
    check_formats(editor)
    pictures = pictures_in(editor)
    assert [p.name for p in pictures] == ["Picture"], [p.name for p in pictures]
    x, y, width, height = pictures[0].extents()
    assert width >= 80 and height >= 60, pictures[0].extents()

    # The stored body holds the picture itself.
    frames = [str(frame) for frame in s.vurn_dump("notes") if TITLE in str(frame)]
    assert frames, "no frame of the note"
    assert frames[-1].find(SECOND) < frames[-1].find("data:image/png;base64,"), frames[-1][:400]
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)


if __name__ == "__main__":
    main()
