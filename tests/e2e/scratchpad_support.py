"""What the scratchpad journeys share."""

import harness
from harness import wait_for
from notes_support import CLOSE_SHEET

CANVAS = "Drawing canvas"


def draw_line(s, app, height):
    """Drags the real pointer across the canvas at `height` (a fraction of it), once the dialog
    has come to rest where it opens."""
    canvas = app.find("canvas", CANVAS)
    resting = []

    def settled():
        resting.append(canvas.extents())
        harness._pump(0.15)
        return len(resting) > 1 and resting[-1] == resting[-2] and resting[-1][2] > 0

    wait_for(settled, "the editor at rest")
    x, y, width, canvas_height = resting[-1]
    row = y + int(canvas_height * height)
    s.pointer.drag((x + width // 10, row), (x + width * 9 // 10, row), steps=12, settle=0.2)


def add_text(s, app, lines):
    """A text block through the composer, its lines typed with the keyboard."""
    app.click("push_button", "Add content")
    app.click("push_button", "Enter text")
    app.find("text", "Enter text")
    for index, line in enumerate(lines):
        if index:
            s.keyboard.press_keys("Return")
        s.keyboard.type_text(line)
    app.click("push_button", CLOSE_SHEET)
    app.absent("push_button", CLOSE_SHEET)
