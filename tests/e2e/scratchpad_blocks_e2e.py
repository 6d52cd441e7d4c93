"""A scratchpad page of every kind of block: a guest makes two more pages with the mouse from the
page's header, fills the middle one with a text whose first line is a megabyte long, handwriting,
a drawing, a voice memo (the test tone) and a picture, and turns it into tasks; after a restart
the tasks, the documents and the page's blocks are all there."""

import os

import harness
from harness import APP_ID, journey, main
from notes_support import CLOSE_SHEET, picture_file, type_into_file_chooser
from scratchpad_support import CANVAS, draw_line, scroll_to

# A list marker, a megabyte of blanks, then the task: one line a user might paste.
LONG_LINE = "-" + " " * (1 << 20) + "Buy milk"
# Once the card holds that line, the toolkit lays it out again on the UI thread whenever the page
# changes: every step waits longer for the application.
harness.TIMEOUT = max(harness.TIMEOUT, 120)


def mouse_click(s, widget):
    """A press and release of the real pointer in the widget's middle."""
    s.pointer.move_to(*widget.center(), pause=0.1)
    s.pointer.press()
    s.pointer.release(pause=0.2)


def add_sketch(s, app, kind):
    app.click("push_button", "Add content")
    app.click("push_button", kind)
    draw_line(s, app, 0.5)
    app.click("push_button", CLOSE_SHEET)
    app.absent("canvas", CANVAS)
    scroll_to(s, app, [("panel", kind)])


def tasks_are_there(app):
    app.click("push_button", "Tasks")
    app.find("list_item", "Buy milk")
    app.find("list_item", "eggs")


@journey
def guest_fills_a_page_with_every_kind_and_makes_tasks(s):
    s.env["QUORVEL_AUDIO_SOURCE"] = "audiotestsrc"
    app = s.start()
    app.resize(1500, 1050)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Scratchpad")
    app.find("label", "1/1")

    # Two more pages and back to the middle one, with the mouse on the page's header.
    mouse_click(s, app.find("push_button", "Add scratchpad"))
    app.find("label", "2/2")
    mouse_click(s, app.find("push_button", "Add scratchpad"))
    app.find("label", "3/3")
    mouse_click(s, app.find("push_button", "Previous page"))
    app.find("label", "2/3")

    # A text: the megabyte line and a checkbox line, pasted into the composer at once.
    app.click("push_button", "Add content")
    app.click("push_button", "Enter text")
    app.find("text", "Enter text").type(LONG_LINE + "\n[x] eggs")
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
    app.find("text", "Start typing here...")

    # Handwriting, a drawing, a voice memo and a picture.
    add_sketch(s, app, "Handwrite text")
    add_sketch(s, app, "Draw")
    app.click("push_button", "Add content")
    app.click("push_button", "Record audio")
    app.click("push_button", "Record audio")  # the round button
    app.find("label", "00:01")
    app.click("push_button", "Stop and Save")
    memo = scroll_to(s, app, [("label", "*.m4a")])[("label", "*.m4a")]
    picture = picture_file(s, "harbour.png")
    app.click("push_button", "Add content")
    app.click("push_button", "Add file")
    type_into_file_chooser(app, s.keyboard, "Add file", picture)
    scroll_to(s, app, [("label", "harbour.png")])

    # Tasks from the two lines; the pen, the memo and the picture as documents after them.
    app.click("push_button", "Generate")
    app.click("push_button", "Create tasks")
    app.find("label", "Created 2 tasks and 4 documents.")
    app.click("push_button", "Keep it")
    app.absent("label", "Delete this scratchpad?")
    tasks_are_there(app)

    app = s.restart()
    app.resize(1500, 1050)
    tasks_are_there(app)
    app.click("push_button", "Documents")
    app.find("list_item", "eggs (3).m4a")
    app.find("list_item", "eggs (4).png")
    app.click("push_button", "Scratchpad")
    app.find("label", "2/3")
    card = app.find("text", "Start typing here...")
    kept = harness._atspi.Text.get_character_count(card.accessible)
    assert kept == len(LONG_LINE) + len("\n[x] eggs"), kept
    scroll_to(s, app, [("panel", "Handwrite text"), ("panel", "Draw"), ("label", memo),
                       ("label", "harbour.png")])
    staged = os.path.join(s.data_home, APP_ID, "scratchpad_assets", memo)
    assert os.path.getsize(staged) > 0, staged


if __name__ == "__main__":
    main()
