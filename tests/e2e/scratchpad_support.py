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


def scroll_to(s, app, wanted):
    """Turns the mouse wheel over the page until every (role, name) of `wanted` has been shown:
    the page builds the cards in view only. A name "*<end>" stands for any name ending so.
    Answers the names seen."""
    x, y, width, height = app.find("frame", "Quorvel").extents()
    s.pointer.move_to(x + width * 0.6, y + height * 0.6)
    seen = {}

    def look():
        for role, name in wanted:
            if (role, name) in seen:
                continue
            for widget in app.find_all(role):
                shown = widget.name or ""
                if shown == name or (name.startswith("*") and shown.endswith(name[1:])):
                    seen[(role, name)] = shown
        return len(seen) == len(wanted)

    for _ in range(80):
        if look():
            return seen
        s.pointer.press(5, pause=0.02)
        s.pointer.release(5, pause=0.1)
    missing = [item for item in wanted if item not in seen]
    raise harness.JourneyError(f"never shown while scrolling: {missing}")
