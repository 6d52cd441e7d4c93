"""Help: a guest opens the help page from the account page, reads two sections side by side and
asks for the support page, which goes to the desktop's browser."""

import os

import harness
from harness import JourneyError, journey, main

WEBSITE = os.environ.get("QUORVEL_WEBSITE_URL", "https://quorvel.app")
SHORTCUTS = "Keyboard and the command palette"
SYNC = "Sync"
# Where a section's title lies in its header: past the icon, half the header's height down.
TITLE = (80, 25)


def start_as_guest(s):
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.find("push_button", "Tasks")
    return app


def open_help(s, app):
    # The avatar pressed with the desktop's real pointer, in its middle.
    s.pointer.move_to(*app.find("push_button", "Account").center())
    s.pointer.press(1)
    s.pointer.release(1)
    app.click("push_button", "Help")
    return app.find("toggle_button", "Getting started")


def state(widget, name):
    return widget.accessible.get_state_set().contains(getattr(harness._atspi.StateType, name))


def all_sections(app):
    """The section headers in page order, as (widget, name, open): read from the page's tree,
    also the ones scrolled out of view."""
    first = app.find("toggle_button", "Getting started").accessible
    page = first.get_parent()
    met = []
    for i in range(page.get_child_count()):
        child = page.get_child_at_index(i)
        widget = harness.Widget(child, f"section {i}")
        if child.get_role_name() == "toggle button" and state(widget, "EXPANDABLE"):
            met.append((widget, child.get_name(), state(widget, "EXPANDED")))
    return met


def expect_all_collapsed(app):
    met = all_sections(app)
    if len(met) != 23 or met[0][1] != "Getting started" or met[-1][1] != "Privacy":
        raise JourneyError(f"23 help sections expected, met {[name for _, name, _ in met]}")
    still_open = [name for _, name, opened in met if opened]
    if still_open:
        raise JourneyError(f"sections open at first: {still_open}")
    return {name: widget for widget, name, _ in met}


def find_in_tree(node, role, name):
    """A widget of that role and name below `node`, shown on screen or not."""
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        if child.get_role_name().replace(" ", "_") == role and child.get_name() == name:
            return harness.Widget(child, f"{role} '{name}'")
        found = find_in_tree(child, role, name)
        if found:
            return found
    return None


def wait_for(condition, what):
    if not harness._wait(condition):
        raise JourneyError(what)


def body_of(section):
    """The section's body text, read through its accessible children (it may lie below the
    visible part of the page)."""
    node = section.accessible
    for i in range(node.get_child_count()):
        child = harness.Widget(node.get_child_at_index(i), "body")
        if child.accessible.get_role_name() == "label" and len(child.text) > len(section.name) + 1:
            return child
    raise JourneyError(f"the section '{section.name}' shows no body")


@journey
def a_guest_reads_help_and_asks_for_support(s):
    # The desktop's browser writes down the address it was given.
    calls = s.stub_application("stub-browser", "x-scheme-handler/https", "%u")
    app = start_as_guest(s)
    open_help(s, app)
    sections = expect_all_collapsed(app)

    shortcuts, sync = sections[SHORTCUTS], sections[SYNC]
    # Further down the page: a person scrolls to it first, then clicks its title (the rest of
    # the header row takes no click).
    shortcuts.scroll_into_view().click(at=TITLE)
    wait_for(lambda: state(shortcuts, "EXPANDED"), "the shortcuts section did not open")
    body = body_of(shortcuts)
    text = body.text
    if "*" in text:
        raise JourneyError(f"the body shows its markup: {text!r}")
    runs = []
    at = text.find("command palette")
    while at >= 0:
        attributes, start, end = body.text_attributes(at)
        runs.append((attributes.get("weight"), text[start:end]))
        at = text.find("command palette", at + 1)
    if ("600", "command palette") not in runs:
        raise JourneyError(f"'command palette' is never semi-bold: {runs}")

    sync.scroll_into_view().click(at=TITLE)
    wait_for(lambda: state(sync, "EXPANDED"), "the sync section did not open")
    if not state(shortcuts, "EXPANDED"):
        raise JourneyError("opening the sync section closed the shortcuts section")

    contact = find_in_tree(app.window().accessible, "push_button", "Contact support")
    if contact is None:
        raise JourneyError("the help page has no 'Contact support' button")
    # The support button is found in the tree but tells assistive technology no place on the
    # screen (its extents are unset) although it shows, so no pointer can be aimed at it from
    # the tree: the button's own action until the page gives it its place.
    contact.accessible_action()
    wait_for(lambda: os.path.exists(calls) and open(calls).read().strip(),
             "the browser was not asked to open anything")
    asked = open(calls).read().split()
    if asked != [WEBSITE.rstrip("/") + "/contact"]:
        raise JourneyError(f"the browser was asked for {asked}")
    app.absent("label", "The link could not be opened.")

    back = find_in_tree(app.window().accessible, "push_button", "Back")
    if back is None:
        raise JourneyError("the help page has no back button")
    back.scroll_into_view().click()
    app.absent("toggle_button", SYNC)
    app.find("push_button", "Help")
    app = s.restart()
    app.find("push_button", "Tasks")
    open_help(s, app)
    expect_all_collapsed(app)


if __name__ == "__main__":
    main()
