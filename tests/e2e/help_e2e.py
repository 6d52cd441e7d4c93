"""Help: a guest opens the help page from the account page, reads two sections side by side and
asks for the support page, which goes to the desktop's browser."""

import os

import harness
from harness import JourneyError, journey, main

WEBSITE = os.environ.get("QUORVEL_WEBSITE_URL", "https://quorvel.app")
SHORTCUTS = "Keyboard and the command palette"
SYNC = "Sync"


def start_as_guest(s):
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.find("push_button", "Tasks")
    return app


def open_help(app):
    app.click("push_button", "Account")
    app.click("push_button", "Help")
    return app.find("toggle_button", SHORTCUTS)


def expanded(widget):
    return widget.accessible.get_state_set().contains(harness._atspi.StateType.EXPANDED)


def sections(app):
    return [w for w in app.find_all("toggle_button") if w.accessible.get_state_set().contains(
        harness._atspi.StateType.EXPANDABLE)]


def expect_all_collapsed(app):
    shown = sections(app)
    if len(shown) != 23:
        raise JourneyError(f"23 help sections expected, found {[w.name for w in shown]}")
    still_open = [w.name for w in shown if expanded(w)]
    if still_open:
        raise JourneyError(f"sections open at first: {still_open}")


def wait_for(condition, what):
    if not harness._wait(condition):
        raise JourneyError(what)


@journey
def a_guest_reads_help_and_asks_for_support(s):
    # The desktop's browser writes down the address it was given.
    calls = s.stub_application("stub-browser", "x-scheme-handler/https", "%u")
    app = start_as_guest(s)
    shortcuts = open_help(app)
    expect_all_collapsed(app)

    shortcuts.click()
    wait_for(lambda: expanded(shortcuts), "the shortcuts section did not open")
    body = None
    for label in app.find_all("label"):
        if "command palette" in label.text and label.text != SHORTCUTS:
            body = label
    if body is None:
        raise JourneyError("the shortcuts section shows no body")
    text = body.text
    if "*" in text:
        raise JourneyError(f"the body shows its markup: {text!r}")
    at = text.index("command palette")
    attributes, start, end = body.text_attributes(at)
    if attributes.get("weight") != "600" or text[start:end] != "command palette":
        raise JourneyError(f"'command palette' is not semi-bold: {attributes} over "
                           f"{text[start:end]!r}")
    plain, _, _ = body.text_attributes(0)
    if plain.get("weight") == "600":
        raise JourneyError("the body's first words are semi-bold as well")

    sync = app.find("toggle_button", SYNC)
    sync.click()
    wait_for(lambda: expanded(sync), "the sync section did not open")
    if not expanded(shortcuts):
        raise JourneyError("opening the sync section closed the shortcuts section")

    app.click("push_button", "Contact support")
    wait_for(lambda: os.path.exists(calls) and open(calls).read().strip(),
             "the browser was not asked to open anything")
    asked = open(calls).read().split()
    if asked != [WEBSITE.rstrip("/") + "/contact"]:
        raise JourneyError(f"the browser was asked for {asked}")
    app.absent("label", "The link could not be opened.")

    app.click("push_button", "Back")
    app.absent("toggle_button", SHORTCUTS)
    app = s.restart()
    app.find("push_button", "Tasks")
    open_help(app)
    expect_all_collapsed(app)


if __name__ == "__main__":
    main()
