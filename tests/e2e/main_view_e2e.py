"""The main view: switching modules, the left menu, and what a restart keeps."""

import subprocess

import harness
from harness import JourneyError, journey, main
from shell_support import MODULES, expect_page

TOGGLE = "Show or hide the menu"
HANDLE = "Menu width"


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
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    expect_page(app, "Tasks")
    # The desktop frames the window here: the bar has no caption buttons.
    app.absent("push_button", "Close", timeout=5)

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

    # The window's size and place are kept too, once it has been still for a moment.
    assert app.resize(1100, 760) == (1100, 760)
    place = origin(app)
    harness._pump(0.8)

    app = s.restart()
    expect_page(app, "Notes")
    wait_for("the stored menu width", lambda: handle_offset(app) == start + 90)
    wait_for("the stored window size", lambda: app.size() == (1100, 760))
    assert origin(app) == place, f"the window opened at {origin(app)}, not at {place}"
    # Still narrower than its floor when dragged far left: the drag stops at the minimum.
    drag(app.find("separator", HANDLE), -400)
    wait_for("the menu stopping at its minimum", lambda: handle_offset(app) == start - 50)

    # Maximized when it ended: maximized again, and unmaximizing brings back the size it had.
    app._x_window().maximize()
    wait_for("the window maximizing", lambda: maximized(s, app))
    harness._pump(0.8)
    app = s.restart()
    wait_for("the window maximized again", lambda: maximized(s, app))
    app._x_window().unmaximize()
    wait_for("the size from before the maximize", lambda: app.size() == (1100, 760))

    # A narrow window closes the menu; opened again, it leaves the five tabs in sight beside it.
    assert app.resize(520, 760) == (520, 760)
    app.absent("separator", HANDLE)
    app.click("push_button", TOGGLE)

    seen = []

    def tabs_beside_the_menu():
        # Within the page that the open menu leaves (a pixel of rounding either way).
        left, _, width, _ = app.find("panel", "Notes").extents()
        seen[:] = [(left, width)] + [app.find("push_button", m).extents()[::2] for m in MODULES]
        return all(left - 1 <= x and x + w <= left + width + 1 for x, w in seen[1:])

    if not harness._wait(tabs_beside_the_menu):
        raise JourneyError(f"the tabs left the page beside the open menu: {seen}")



def maximized(s, app):
    """Whether the window manager has the window maximized both ways."""
    state = subprocess.run(["xprop", "-id", hex(app._x_window().get_xid()), "_NET_WM_STATE"],
                           env=s.env, capture_output=True, text=True).stdout
    return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state


def origin(app):
    """The window's top-left corner on the screen."""
    _, x, y = app._x_window().get_origin()
    return x, y


def bar_spot(app):
    """A point of the bar's empty stretch, right of the menu toggle, once the window's content
    has been laid out where the window now is."""
    def spot():
        x, y, width, height = app.find("push_button", TOGGLE).extents()
        top = origin(app)[1]
        return (x + width + 80, y + height // 2) if top <= y < top + 56 else None
    found = harness._wait(spot)
    if not found:
        raise JourneyError("the top bar did not follow the window")
    return found


def double_click_until(spot, done):
    """Double-clicks at `spot()` until `done()`, twice at most: a loaded X server may take a
    synthesized double click as two single ones, and a user would then double-click again."""
    atspi = harness._atspi
    for attempt in range(2):
        where = spot()
        atspi.generate_mouse_event(*where, "abs")
        harness._pump(0.2)
        atspi.generate_mouse_event(*where, "b1d")
        if harness._wait(done, timeout=8 if attempt == 0 else None):
            return True
    return False


@journey
def own_header_bar_moves_maximizes_and_closes_the_window(s):
    # A GNOME session: the main view draws the window's title bar itself.
    s.env["XDG_CURRENT_DESKTOP"] = "GNOME"
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    expect_page(app, "Tasks")
    # The desktop's default layout has the close button alone, at the right end.
    app.find("push_button", "Close")
    app.absent("push_button", "Maximize", timeout=0)

    # The bar's empty stretch right of the menu toggle drags the window along.
    spot = bar_spot(app)
    before = origin(app)
    atspi = harness._atspi
    atspi.generate_mouse_event(*spot, "abs")
    harness._pump(0.1)
    atspi.generate_mouse_event(*spot, "b1p")
    for step in range(1, 11):
        harness._pump(0.03)
        atspi.generate_mouse_event(spot[0] + 12 * step, spot[1] + 6 * step, "abs")
    harness._pump(0.1)
    atspi.generate_mouse_event(spot[0] + 120, spot[1] + 60, "b1r")
    wait_for("the window moving with the pointer",
             lambda: abs(origin(app)[0] - before[0] - 120) <= 2
             and abs(origin(app)[1] - before[1] - 60) <= 2)

    # A double click there maximizes, another restores. The window manager ends the move with
    # the release: the clicks wait until it has (a loaded machine's window manager is slow to).
    harness._pump(1.0)
    size = app.size()
    if not double_click_until(lambda: bar_spot(app), lambda: app.size() == (1920, 1080)):
        raise JourneyError("the window filling the screen did not happen")
    # Apart from the first double click, as a person would, once a loaded machine has settled the
    # maximized window.
    harness._pump(2.0)
    if not double_click_until(lambda: bar_spot(app), lambda: app.size() == size):
        raise JourneyError("the window back at its size did not happen")

    # Closing by the bar's button ends the application the way the desktop's would.
    app.find("push_button", "Close").click()
    try:
        app.exit_status = app.process.wait(harness.TIMEOUT)
    except Exception:
        raise JourneyError("the application did not end after Close")
    if app.exit_status != 0:
        raise JourneyError(f"the application ended with status {app.exit_status}")


if __name__ == "__main__":
    main()
