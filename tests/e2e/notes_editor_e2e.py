"""The note editor: a guest writes a new note with a title, a bold word typed with Ctrl+B, a line
made italic from the toolbar and a picture chosen in the file chooser; after a restart the note
reopens with the same text, formats and picture."""

import harness
from harness import JourneyError, journey, main
from notes_support import (CLOSE_SHEET, choose_picture_file, click_at, click_end_of,
                           picture_file, pictures_in, start_new_note)

TITLE = "Harbour walk"
FIRST = "Meet at the north pier at nine."
BOLD = "north pier"
SECOND = "Bring a warm coat"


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
    picture = picture_file(s, "harbour.png")
    keys = s.keyboard
    app = start_new_note(s)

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
    choose_picture_file(app, keys, picture)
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
