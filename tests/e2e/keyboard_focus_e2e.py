"""Keyboard focus, read back as a screen reader hears it: after every open, close, shortcut and Tab
the focused object is named, shown and in the layer on top. A guest on a German or a French
desktop (the French one on an AZERTY keyboard) starts typing at once wherever a screen opens, and
gets the focus back on what opened a dialog, a sheet or a page once it closes."""

from harness import JourneyError, journey, main
from keyboard_focus import (FocusWatch, role_and_name, start_as_guest, tab_to_starting,
                            walk_the_layer)

MODULE_KEYS = ["tasks", "notes", "documents", "events", "scratchpad"]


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


@journey(locale="fr_FR.UTF-8")
def a_french_keyboard_user_writes_a_note_and_opens_it_again_in_its_text(s):
    s.set_layout("fr")
    focus = FocusWatch()
    keys = s.keyboard
    app = start_as_guest(s, focus)

    focus.press(keys, app, "ctrl+2")
    new = focus.tab_to(keys, app, "push_button", s.text("noteNew"))
    title = focus.press(keys, app, "Return", "text", s.text("noteTitleHint"))
    keys.type_text("Liste de courses")
    # Every stop of the editor is a control with a name, the text and its toolbar included.
    stops = walk_the_layer(s, app, focus, role_and_name(title))
    if s.text("noteEdit") not in stops:
        raise JourneyError(f"Tab never reached the note's text: {stops}")
    focus.press(keys, app, "Escape", "push_button", new.name)

    # An existing note opens in its text, and closing it goes back to its row.
    row = focus.tab_to(keys, app, "list_item", "Liste de courses")
    focus.press(keys, app, "Return", "text", s.text("noteEdit"))
    keys.type_text("Pain")
    focus.press(keys, app, "Escape", "list_item", row.name)


@journey(locale="de_DE.UTF-8")
def a_german_keyboard_user_adds_an_event_and_edits_it_from_the_month(s):
    focus = FocusWatch()
    keys = s.keyboard
    app = start_as_guest(s, focus)

    focus.press(keys, app, "ctrl+4")
    new = focus.tab_to(keys, app, "push_button", s.text("eventsNew"))
    name = focus.press(keys, app, "Return", "text", s.text("eventsNameHint"))
    keys.type_text("Hafenrundgang")
    walk_the_layer(s, app, focus, role_and_name(name))
    focus.press(keys, app, "Escape", "push_button", new.name)

    # The grid's first stop is the event's chip; an event opened for editing starts on its name.
    chip = tab_to_starting(s, app, focus, "Hafenrundgang")
    focus.press(keys, app, "Return", "text", s.text("eventsNameHint"))
    focus.press(keys, app, "Escape", "push_button", chip.name)
    # The arrow keys go from day to day, each named as the days are; Return or Space takes the
    # day as a click does.
    day = focus.press(keys, app, "Right", "table_cell")
    for key in ("Return", "space"):
        keys.press_keys(key)
        focus.expect(app, "table_cell", day.name)


@journey(locale="fr_FR.UTF-8")
def a_french_keyboard_user_adds_and_renames_a_folder(s):
    s.set_layout("fr")
    focus = FocusWatch()
    keys = s.keyboard
    app = start_as_guest(s, focus)

    focus.press(keys, app, "ctrl+3")
    add = focus.tab_to(keys, app, "push_button", s.text("documentsAddList"))
    # The name prompt opens in its field, and says so to a screen reader.
    focus.press(keys, app, "Return", "text", s.text("documentsListNameHint"))
    keys.type_text("Factures")
    focus.press(keys, app, "Return", "push_button", add.name)
    app.find("push_button", "Factures")

    # Renamed from the folder's menu: the prompt has the focus, Escape gives it back.
    focus.tab_to(keys, app, "list_item", "Factures")
    options = focus.tab_to(keys, app, "push_button", s.text("documentsListOptions"))
    focus.press(keys, app, "Return")
    focus.tab_to(keys, app, "push_button", s.text("documentsRenameFolder"))
    field = focus.press(keys, app, "Return", "text", s.text("documentsListNameHint"))
    if field.text != "Factures":
        raise JourneyError(f"the rename prompt holds {field.text!r}")
    focus.press(keys, app, "Escape", "push_button", options.name)


@journey(locale="de_DE.UTF-8")
def a_german_keyboard_user_renames_a_scratchpad_page_from_its_menu(s):
    focus = FocusWatch()
    keys = s.keyboard
    app = start_as_guest(s, focus)

    focus.press(keys, app, "ctrl+5")
    menu = focus.tab_to(keys, app, "push_button", s.text("scratchpadPageMenu"))
    focus.press(keys, app, "Return", outside_layers=True)  # the menu is a window of its own
    # Its first entry renames: the prompt's field has the focus and says so.
    focus.press(keys, app, "Return", "text", s.text("scratchpadPageNameHint"))
    keys.press_keys("ctrl+a")
    keys.type_text("Einkauf")
    focus.press(keys, app, "Return", "push_button", menu.name)
    app.find("toggle_button", "Einkauf")
    # Opened with the pointer, the prompt says as much.
    app.click("push_button", menu.name)
    before = focus.heard
    app.choose_menu_entry(1)
    focus.expect(app, "text", s.text("scratchpadPageNameHint"), after=before)
    focus.press(keys, app, "Escape", "push_button", menu.name)


def _ancestors(widget):
    chain, node = [], widget.accessible
    while node is not None:
        node = node.get_parent()
        if node is not None:
            chain.append(node)
    return chain


if __name__ == "__main__":
    main()
