"""First start, guest session and the window's limits."""

import os

from harness import journey, main

MODULES = ["Tasks", "Notes", "Documents", "Events", "Scratchpad"]


def expect_main_view(app):
    # The module bar names every module.
    for module in MODULES:
        app.find("push_button", module)
    app.absent("push_button", "Use locally")


@journey
def guest_start_is_kept_across_restarts(s):
    app = s.start()
    # Nothing stored yet: after start-up comes the sign-in view, not the main view.
    app.find("label", "Start without an account")
    assert not app.find_all("label", "Tasks"), "the main view came before any session"
    app.click("push_button", "Use locally")
    expect_main_view(app)

    # Ended by a signal, the application still closes its store in order.
    app.stop()
    locks = [f for f in os.listdir(s.store_folder) if f.endswith(".lock")]
    assert not locks, f"the store was left locked: {locks}"
    # A guest start stores no records, and leaves every box whole.
    for box in ("projects", "tasks", "notes"):
        assert s.vurn_dump(box) == [], box
    app = s.start()
    expect_main_view(app)


@journey
def window_keeps_its_minimum_size(s):
    app = s.start()
    app.find("push_button", "Use locally")
    assert app.size() == (1280, 720), app.size()
    for asked, expected in [((300, 200), (500, 500)), ((499, 900), (500, 900)),
                            ((640, 520), (640, 520))]:
        got = app.resize(*asked)
        assert got == expected, f"asked for {asked}, the window took {got}; expected {expected}"
    # Still usable at its smallest.
    app.resize(500, 500)
    app.click("push_button", "Use locally")
    app.find("panel", "Tasks")  # the page of the first module


if __name__ == "__main__":
    main()
