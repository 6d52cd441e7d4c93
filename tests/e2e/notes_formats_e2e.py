"""Line formats as typed: a note with a heading, Enter, a "- " list of two items and a picture
chosen at the end of the list. The heading stays on its line, the list starts on the plain line
below it, the picture stands on a line of its own; the Markdown export writes each on its own
line, and after a restart the note holds all of it."""

import os

import harness
from harness import JourneyError, journey, main
from notes_support import (CLOSE_SHEET, choose_picture_file, click_end_of, picture_file,
                           pictures_in, start_new_note)

TITLE = "Trip plan"
# What the keys type into the editor: each line shortcut as a user types it.
TYPED = "# Ideas\n- boots\ntent"
# What a screen reader reads: no markers; the picture's line is empty (the picture is a child),
# and so is the line below it, where typing goes on.
TEXT = "Ideas\nboots\ntent\n\n\n"
MARKDOWN = ["# Trip plan", "", "# Ideas", "", "- boots", "- tent", "", "*\\[image\\]*"]


def check_heading(editor):
    """The heading line is bold and large; the list below it is plain text."""
    text = editor.text
    for word, weight in (("Ideas", "700"), ("boots", "400"), ("tent", "400")):
        attributes, _, _ = editor.text_attributes(text.index(word))
        if attributes.get("weight", "400") != weight:
            raise JourneyError(f"{word!r} is heard as {attributes}, wanted weight {weight}")


def export_markdown(app, keys, path):
    """The header's export button, Markdown, and the file named in the save dialog."""
    app.click("push_button", "Export note")
    app.click("push_button", "Markdown (.md)")
    saver = app.other_window("Export note")
    saver.find("push_button", "Cancel")
    keys.press_keys("ctrl+a")
    keys.type_text(path)
    harness._pump(0.5)
    keys.press_keys("Return")
    saver.gone()
    app.find("notification", "Exported")


@journey
def typed_line_formats_go_to_markdown_and_come_back_after_a_restart(s):
    picture = picture_file(s, "tent.png")
    exported = os.path.join(s.root, "trip.md")
    keys = s.keyboard
    app = start_new_note(s)
    app.find("text", "Note title")
    keys.type_text(TITLE)
    editor = app.find("text", "Edit Note")
    click_end_of(s, editor)
    keys.type_text(TYPED)
    # Chosen with the cursor at the end of "tent": the list goes on below the picture, on an
    # empty item where the editor takes the keys again, and Enter ends it.
    choose_picture_file(app, keys, picture)
    if not pictures_in(editor):
        raise JourneyError(f"no picture in the editor; its text: {editor.text!r}")
    keys.press_keys("Return")
    if editor.text != TEXT:
        raise JourneyError(f"the editor reads {editor.text!r}, wanted {TEXT!r}")
    check_heading(editor)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    # The saved note exported: a line in the file for each line of the note.
    app.click("list_item", TITLE)
    export_markdown(app, keys, exported)
    with open(exported, encoding="utf-8") as file:
        lines = file.read().split("\n")
    if lines != MARKDOWN:
        raise JourneyError(f"the Markdown file holds {lines!r}, wanted {MARKDOWN!r}")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)

    app = s.restart()
    app.click("push_button", "Notes")
    app.click("list_item", TITLE)
    editor = app.find("text", "Edit Note")
    assert harness._wait(lambda: editor.text == TEXT), repr(editor.text)
    check_heading(editor)
    pictures = pictures_in(editor)
    assert [p.name for p in pictures] == ["Picture"], [p.name for p in pictures]

    # The stored body: the heading on its line, two list items, the picture on a plain line.
    frames = [str(frame) for frame in s.vurn_dump("notes") if TITLE in str(frame)]
    assert frames, "no frame of the note"
    body = frames[-1]
    assert body.count('"block":"ul"') == 2, body[:600]
    assert body.find('"heading":1') < body.find("boots") < body.find("data:image/png;base64,"), \
        body[:600]
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)


if __name__ == "__main__":
    main()
