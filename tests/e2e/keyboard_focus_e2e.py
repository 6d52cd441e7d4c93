"""Keyboard focus, read back as a screen reader hears it: after every open, close, shortcut and Tab
the focused object is named, shown and in the layer on top. A guest on a German or a French
desktop (the French one on an AZERTY keyboard) starts typing at once wherever a screen opens, and
gets the focus back on what opened a dialog, a sheet or a page once it closes."""

from harness import JourneyError, journey, main
from keyboard_focus import FocusWatch

MODULE_KEYS = ["tasks", "notes", "documents", "events", "scratchpad"]


def start_as_guest(s, focus):
    """The sign-in view opens in its e-mail field; the way to a guest session is all keyboard."""
    keys = s.keyboard
    app = s.start()
    app.resize(1500, 1050)
    focus.expect(app, "text", s.text("email"))
    focus.tab_to(keys, app, "push_button", s.text("startWithoutAccount"))
    # The local-use question opens on its answer, not on Close.
    focus.press(keys, app, "Return", "push_button", s.text("startWithoutAccountAction"))
    focus.press(keys, app, "Return", "push_button", s.text("taskNew"))
    return app


def walk_the_layer(s, app, focus, first):
    """Tabs once around the layer on top, from its first stop back to it: every stop named and
    inside the layer (the checks of FocusWatch). Returns the names of the stops."""
    stops = []
    for _ in range(80):
        stop = focus.tab(s.keyboard, app)
        if (stop.accessible.get_role_name(), stop.name) == first:
            return stops
        stops.append(stop.name)
    raise JourneyError(f"Tab never came back round to {first}: {stops}")


def role_and_name(widget):
    return (widget.accessible.get_role_name(), widget.name)


@journey(locale="de_DE.UTF-8")
def a_german_keyboard_user_moves_through_the_modules_and_the_task_sheet(s):
    focus = FocusWatch()
    keys = s.keyboard
    app = start_as_guest(s, focus)

    # Ctrl+1 … Ctrl+5: the focus lands on the page of the module each time.
    for digit, module in zip("23451", MODULE_KEYS[1:] + MODULE_KEYS[:1]):
        stop = focus.press(keys, app, f"ctrl+{digit}")
        page = app.find("panel", s.text(module))
        if not stop.accessible.get_parent() or page.accessible not in _ancestors(stop):
            raise JourneyError(f"Ctrl+{digit}: the focus is on {stop.description}, "
                               f"not on the {module} page")
    focus.expect(app, "push_button", s.text("taskNew"))

    # The new task sheet opens in its title; Tab goes round its controls and stays in it.
    title = focus.press(keys, app, "Return", "text", s.text("taskTextHint"))
    keys.type_text("Miete zahlen")
    walk_the_layer(s, app, focus, role_and_name(title))
    # Escape saves the new task and the focus is back on the button that opened the sheet.
    focus.press(keys, app, "Escape", "push_button", s.text("taskNew"))
    app.find("list_item", "Miete zahlen")

    # The row, its check box and its menu button are Tab stops of their own.
    focus.tab_to(keys, app, "list_item", "Miete zahlen")
    focus.tab(keys, app, "check_box", s.text("taskMarkAsDone"))
    more = focus.tab(keys, app, "push_button", s.text("taskMoreActions"))
    focus.press(keys, app, "Return", outside_layers=True)  # the menu is a window of its own
    focus.press(keys, app, "Escape", "push_button", more.name)


@journey(locale="fr_FR.UTF-8", clock="2026-12-13 17:00:00")
def a_french_keyboard_user_comes_back_to_today_from_the_weekly_review(s):
    # A Sunday evening: Today offers the weekly review.
    s.env["TZ"] = "Europe/Paris"
    s.set_layout("fr")
    focus = FocusWatch()
    keys = s.keyboard
    app = start_as_guest(s, focus)

    focus.press(keys, app, "ctrl+t")
    offer = focus.tab_to(keys, app, "push_button", s.text("weeklyReviewStart"))
    # The page opens over Today on its way forward.
    focus.press(keys, app, "Return", "push_button", s.text("weeklyReviewNext"))
    # Its back arrow closes it: the focus is back on the offer in Today, and Escape works there.
    focus.tab_to(keys, app, "push_button", s.text("windowBack"))
    focus.press(keys, app, "Return", "push_button", offer.name)
    focus.press(keys, app, "Return", "push_button", s.text("weeklyReviewNext"))
    focus.press(keys, app, "Escape", "push_button", offer.name)
    # Escape closes Today too, and the focus is back where Ctrl+T was pressed.
    focus.press(keys, app, "Escape", "push_button", s.text("taskNew"))


def _ancestors(widget):
    chain, node = [], widget.accessible
    while node is not None:
        node = node.get_parent()
        if node is not None:
            chain.append(node)
    return chain


if __name__ == "__main__":
    main()
