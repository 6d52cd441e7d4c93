"""The main view: switching modules, the left menu, and what a restart keeps."""

import harness
from harness import JourneyError, journey, main

MODULES = ["Tasks", "Notes", "Documents", "Events", "Scratchpad"]
TOGGLE = "Show or hide the menu"
HANDLE = "Menu width"


def expect_page(app, module):
    """The page shown is the module's, and only that one (the cross-fade has ended)."""
    app.find("panel", module)
    for other in MODULES:
        if other != module:
            app.absent("panel", other)


def handle_offset(app):
    """Where the menu's resize handle stands, from the window's left edge."""
    handle = app.find("separator", HANDLE)
    return handle.extents()[0] - app.window().extents()[0]


def drag(widget, dx):
    """Presses the primary button in the widget's middle, moves right by dx, releases."""
    atspi = harness._atspi
    x, y, width, height = widget.extents()
    start_x, start_y = x + width // 2, y + height // 2
    atspi.generate_mouse_event(start_x, start_y, "abs")
    harness._pump(0.1)
    atspi.generate_mouse_event(start_x, start_y, "b1p")
    harness._pump(0.1)
    for step in range(1, 11):
        atspi.generate_mouse_event(start_x + dx * step // 10, start_y, "abs")
        harness._pump(0.03)
    atspi.generate_mouse_event(start_x + dx, start_y, "b1r")
    harness._pump(0.2)


def wait_for(what, condition):
    if not harness._wait(condition):
        raise JourneyError(f"{what} did not happen")


@journey
def modules_and_menu_width_survive_a_restart(s):
    app = s.start()
    app.click("push_button", "Use locally")
    expect_page(app, "Tasks")

    # Every module by its tab, ending on one that is not the first.
    for module in MODULES[1:] + ["Notes"]:
        app.click("push_button", module)
        expect_page(app, module)

    # The toggle hides the menu (and its handle) and brings it back.
    start = handle_offset(app)
    app.click("push_button", TOGGLE)
    app.absent("separator", HANDLE)
    app.click("push_button", TOGGLE)
    assert handle_offset(app) == start

    # Wider by a drag of its handle.
    drag(app.find("separator", HANDLE), 90)
    wait_for("the menu growing by 90 px", lambda: handle_offset(app) == start + 90)

    app = s.restart()
    expect_page(app, "Notes")
    wait_for("the stored menu width", lambda: handle_offset(app) == start + 90)
    # Still narrower than its floor when dragged far left: the drag stops at the minimum.
    drag(app.find("separator", HANDLE), -400)
    wait_for("the menu stopping at its minimum", lambda: handle_offset(app) == start - 50)


if __name__ == "__main__":
    main()
