"""Strokes on the scratchpad: a guest draws two lines with the pointer, takes one back in the
editor, writes a line by hand with a typed note; after a restart both cards hold one stroke each
and the handwriting keeps its note."""

from harness import journey, main, wait_for
from notes_support import CLOSE_SHEET
from scratchpad_support import CANVAS, draw_line

TEXT_FIELD = "Recognized text"


def description(widget):
    return widget.accessible.get_description()


@journey
def guest_draws_and_handwrites(s):
    app = s.start()
    app.resize(1500, 1050)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Scratchpad")
    app.find("label", "Jot down anything...")

    # A drawing of two lines.
    app.click("push_button", "Add content")
    app.click("push_button", "Draw")
    draw_line(s, app, 0.3)
    draw_line(s, app, 0.6)
    app.click("push_button", CLOSE_SHEET)
    app.absent("canvas", CANVAS)
    card = app.find("panel", "Draw")
    wait_for(lambda: description(card) == "2 strokes", "the drawing card's two strokes")

    # Edited: the last line taken back.
    app.click("push_button", "Edit")
    app.find("canvas", CANVAS)
    app.click("push_button", "Undo")
    app.click("push_button", CLOSE_SHEET)
    app.absent("canvas", CANVAS)
    wait_for(lambda: description(app.find("panel", "Draw")) == "1 stroke",
             "the drawing card's one stroke")

    # Handwriting: one line and a typed note.
    app.click("push_button", "Add content")
    app.click("push_button", "Handwrite text")
    draw_line(s, app, 0.4)
    field = app.find("text", TEXT_FIELD)
    field.click()
    s.keyboard.type_text("note")
    wait_for(lambda: field.text == "note", "the typed note")
    app.click("push_button", CLOSE_SHEET)
    app.absent("canvas", CANVAS)
    wait_for(lambda: description(app.find("panel", "Handwrite text")) == "1 stroke",
             "the handwriting card")

    app = s.restart()
    app.resize(1500, 1050)
    app.click("push_button", "Scratchpad")
    wait_for(lambda: description(app.find("panel", "Draw")) == "1 stroke", "the kept drawing")
    wait_for(lambda: description(app.find("panel", "Handwrite text")) == "1 stroke",
             "the kept handwriting")
    # The handwriting card's own edit button: the one inside its panel.
    _, top, _, height = app.find("panel", "Handwrite text").extents()
    edits = [edit for edit in app.find_all("push_button", "Edit")
             if top <= edit.center()[1] <= top + height]
    assert len(edits) == 1, edits
    edits[0].click()
    app.find("dialog", "Handwrite text")
    field = app.find("text", TEXT_FIELD)
    wait_for(lambda: field.text == "note", "the kept note")
    app.click("push_button", CLOSE_SHEET)
    app.absent("canvas", CANVAS)


if __name__ == "__main__":
    main()
