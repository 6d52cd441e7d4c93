"""Keyboard focus on the screens every module shares, read back as a screen reader hears it: the
settings dialogs, search and the command palette, and the window coming back from the tray. On a
German or a French desktop each opens from the keyboard with the focus in it, Tab goes round
inside it, and Escape gives the focus back to what opened it."""

import harness
from harness import JourneyError, catalog_texts, journey, main
from keyboard_focus import FocusWatch, role_and_name, start_as_guest, walk_the_layer

# The rows of the settings list (its first opens with the focus), each opening a dialog of its own.
SETTINGS_ROWS = ["themeMode", "colorStyle", "layoutOptions", "addButtonGestureTitle",
                 "appLanguage", "weeklyReviewTitle", "eventsDefaultView", "desktopOptions"]


def held(widget):
    """The role and the name to expect the focus on `widget` again by."""
    return harness._role_name(widget.accessible), widget.name


@journey(locale="de_DE.UTF-8")
def a_german_keyboard_user_goes_through_every_settings_dialog(s):
    focus = FocusWatch()
    keys = s.keyboard
    english = catalog_texts("en")
    app = start_as_guest(s, focus)
    opener = focus.expect(app, "push_button", s.text("taskNew"))

    # The list opens on its first row; Tab stays in it; Escape is back on "New Task".
    first = focus.press(keys, app, "ctrl+comma", "push_button", s.text(SETTINGS_ROWS[0]))
    focus.tab(keys, app, "push_button", s.text("close"), backwards=True)
    focus.tab(keys, app, *held(first))
    stops = walk_the_layer(s, app, focus, role_and_name(first))
    if s.text("close") not in stops:
        raise JourneyError(f"Tab never reached the list's Close: {stops}")
    focus.press(keys, app, "Escape", *held(opener))

    # Each row's dialog: opened from the list with Return, the list gone meanwhile, the dialog
    # gives the focus back to where the list was opened from.
    for key in SETTINGS_ROWS:
        focus.press(keys, app, "ctrl+comma", "push_button", s.text(SETTINGS_ROWS[0]))
        focus.tab_to(keys, app, "push_button", s.text(key))
        first = focus.press(keys, app, "Return")
        walk_the_layer(s, app, focus, role_and_name(first))
        focus.press(keys, app, "Escape", "push_button", opener.name)

    # A choice taken with Space closes its dialog: a theme, then a language, after which the
    # opener is named in that language.
    for key, chosen, name in (("themeMode", s.text("dark"), opener.name),
                              ("appLanguage", "English", english["taskNew"])):
        focus.press(keys, app, "ctrl+comma", "push_button", s.text(SETTINGS_ROWS[0]))
        focus.tab_to(keys, app, "push_button", s.text(key))
        focus.press(keys, app, "Return", "radio_button")
        focus.tab_to(keys, app, "radio_button", chosen)
        focus.press(keys, app, "space", "push_button", name)


@journey(locale="fr_FR.UTF-8")
def a_french_keyboard_user_searches_and_runs_commands(s):
    s.set_layout("fr")
    focus = FocusWatch()
    keys = s.keyboard
    app = start_as_guest(s, focus)
    new = focus.expect(app, "push_button", s.text("taskNew"))
    focus.press(keys, app, "Return", "text", s.text("taskTextHint"))
    keys.type_text("Payer le loyer")
    focus.press(keys, app, "Escape", "push_button", new.name)

    # Search opens in its field; its hits are stops of the layer; Escape is back on the opener.
    focus.press(keys, app, "ctrl+f", "entry", s.text("searchEverythingHint"))
    keys.type_text("loyer")
    app.find("push_button", "Payer le loyer")
    stops = walk_the_layer(s, app, focus, ("entry", s.text("searchEverythingHint")))
    if "Payer le loyer" not in stops:
        raise JourneyError(f"Tab never reached the hit: {stops}")
    focus.press(keys, app, "Escape", "push_button", new.name)

    # A hit opens its item, the search gone meanwhile; closing the item gives the focus back to
    # where the search was opened from.
    focus.press(keys, app, "ctrl+f", "entry", s.text("searchEverythingHint"))
    keys.type_text("loyer")
    focus.tab_to(keys, app, "push_button", "Payer le loyer")
    focus.press(keys, app, "Return")
    app.find("text", s.text("taskTextHint"))
    focus.press(keys, app, "Escape", "push_button", new.name)

    # The palette opens in its field, goes round its commands and closes the same way.
    focus.press(keys, app, "ctrl+k", "entry", s.text("paletteHint"))
    stops = walk_the_layer(s, app, focus, ("entry", s.text("paletteHint")))
    if s.text("captureTitle") not in stops:
        raise JourneyError(f"Tab never reached the first command: {stops}")
    focus.press(keys, app, "Escape", "push_button", new.name)

    # A module taken in the palette: the focus is on that page.
    focus.press(keys, app, "ctrl+k", "entry", s.text("paletteHint"))
    keys.type_text(s.text("notes"))
    focus.press(keys, app, "Down", "list_item", s.text("notes"))
    focus.press(keys, app, "Return")
    focus.press(keys, app, "ctrl+1", "push_button", new.name)

    # A command that opens a layer: the palette is gone, the layer has the focus and gives it
    # back to where the palette was opened from.
    for command, first in (("settings", ("push_button", s.text("themeMode"))),
                           ("searchEverythingHint", ("entry", s.text("searchEverythingHint")))):
        focus.press(keys, app, "ctrl+k", "entry", s.text("paletteHint"))
        keys.type_text(s.text(command))
        app.find("list_item", s.text(command))
        focus.press(keys, app, "Down", "list_item", s.text(command))
        focus.press(keys, app, "Return", *first)
        focus.press(keys, app, "Escape", "push_button", new.name)


@journey(locale="de_DE.UTF-8")
def a_german_window_comes_back_from_the_tray_with_the_focus_where_it_was(s):
    tray = s.start_tray_watcher()
    focus = FocusWatch()
    keys = s.keyboard
    app = start_as_guest(s, focus)
    tray.item()
    # On a page's first control, and in a dialog left open: shown again from the tray, the window
    # tells the focus there again.
    for chord, first in (("ctrl+1", ("push_button", s.text("taskNew"))),
                         ("ctrl+2", (None, None)),
                         ("ctrl+comma", ("push_button", s.text(SETTINGS_ROWS[0])))):
        shown = focus.press(keys, app, chord, *first)
        app.close_window()
        app.hidden()
        before = focus.heard
        tray.activate()
        focus.expect(app, *held(shown), after=before)


if __name__ == "__main__":
    main()
