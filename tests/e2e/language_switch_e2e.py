"""A change of language relabels the screens that stay: a guest on a German desktop fills every
module, switches to French, and finds no German text left on any module page, its menu or the
shell; the palette's shortcuts read as the desktop writes them in each language."""

import harness
from harness import JourneyError, catalog_texts, journey, main

MODULE_KEYS = ["tasks", "notes", "documents", "events", "scratchpad"]


def plain_texts(language):
    """The catalog's texts without parameters, by key."""
    return {key: value for key, value in catalog_texts(language).items()
            if isinstance(value, str) and "{" not in value}


def said(app):
    """What each showing object reads out: its name, its description and a label's text."""
    for role, name, node in app._all():
        try:
            texts = [name, node.get_description()]
            if role == "label":
                texts.append(harness.Widget(node, role).text)
        except Exception:  # Gone while read: the screen changed under us.
            continue
        for text in texts:
            if text:
                yield role, name, text.strip()


def show_module(s, app, key, texts):
    app.click("push_button", texts[key])
    app.find("panel", texts[key])


def only_in(before, after):
    """The texts of the language before that the one after does not write alike. The first list
    keeps the name it was made with: a record's name, not a text of the screen."""
    return {text for key, text in before.items()
            if after.get(key) != text and text not in after.values() and key != "inbox"}


def left_over(app, screen, leftovers):
    return [f"{screen}: {role} '{name}' says '{text}'"
            for role, name, text in said(app) if text in leftovers]


def expect_none(found, before, after):
    if found:
        raise JourneyError(f"{before} is left after the switch to {after}:\n  " +
                           "\n  ".join(sorted(set(found))))


@journey(locale="de_DE.UTF-8")
def a_language_switch_leaves_no_text_of_the_one_before(s):
    german = plain_texts("de")
    french = plain_texts("fr")
    app = s.start()
    app.resize(1500, 1050)
    app.click("push_button", german["startWithoutAccount"])
    app.click("push_button", german["startWithoutAccountAction"])
    close = german["dialogCloseTooltip"]

    def add(module, new, field, title):
        show_module(s, app, module, german)
        app.click("push_button", german[new])
        app.find("text", german[field]).type(title)
        app.click("push_button", close)
        app.absent("push_button", close)

    # Something on every page, so its rows are there when the language changes.
    add("tasks", "taskNew", "taskTextHint", "Alpha")
    app.find("list_item", "Alpha")
    add("notes", "noteNew", "noteTitleHint", "Omega")
    app.find("list_item", "Omega")
    add("events", "eventsNew", "eventsNameHint", "Delta")
    show_module(s, app, "documents", german)
    show_module(s, app, "scratchpad", german)

    # The palette's shortcuts as a German desktop writes them.
    keys = s.keyboard
    keys.press_keys("ctrl+k")
    app.find("label", "Strg+5")
    app.press("Escape")
    app.absent("label", "Strg+5")

    keys.press_keys("ctrl+comma")
    app.click("push_button", german["appLanguage"])
    app.click("radio_button", "Français")
    app.find("push_button", french["tasks"])
    app.absent("dialog", german["appLanguage"])
    app.absent("dialog", french["appLanguage"])

    leftovers = only_in(german, french)
    found = []
    for key in MODULE_KEYS:
        show_module(s, app, key, french)
        found += left_over(app, french[key], leftovers)
    expect_none(found, "German", "French")

    keys.press_keys("ctrl+k")
    app.find("label", "Ctrl+5")
    app.press("Escape")
    app.absent("label", "Ctrl+5")

    # Back to German from the account page, which stays on screen meanwhile.
    s.pointer.move_to(*app.find("push_button", french["account"]).center())
    s.pointer.press()
    s.pointer.release()
    app.click("push_button", french["accountOptions"])
    app.click("push_button", french["appLanguage"])
    app.click("radio_button", "Deutsch")
    app.find("push_button", german["accountOptions"])
    # The language dialog closes after the choice; what it said on its way out is not left over.
    app.absent("dialog", french["appLanguage"])
    app.absent("dialog", german["appLanguage"])
    expect_none(left_over(app, german["account"], only_in(french, german)), "French", "German")


if __name__ == "__main__":
    main()
