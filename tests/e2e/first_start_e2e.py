"""First start, guest session and the window's limits."""

import os
import stat

from harness import APP_ID, journey, main

MODULES = ["Tasks", "Notes", "Documents", "Events", "Scratchpad"]


def expect_main_view(app):
    # The module bar names every module.
    for module in MODULES:
        app.find("push_button", module)
    app.absent("push_button", "Use locally")


def expect_private_data(s):
    """The data folder and all below it are the user's alone: folders 0700, files 0600."""
    root = os.path.join(s.data_home, APP_ID)
    wrong = []
    for folder, folders, files in os.walk(root):
        for path, wanted in [(folder, 0o700)] + [(os.path.join(folder, f), 0o600) for f in files]:
            info = os.lstat(path)
            if not stat.S_ISLNK(info.st_mode) and stat.S_IMODE(info.st_mode) != wanted:
                wrong.append(f"{os.path.relpath(path, root)}: {oct(stat.S_IMODE(info.st_mode))}")
    assert os.path.isdir(os.path.join(root, "vurn")), "no store folder"
    assert not wrong, f"readable by others: {wrong}"


@journey
def guest_start_is_kept_across_restarts(s):
    # The usual umask, which leaves new files readable by all unless the application says otherwise.
    os.umask(0o022)
    app = s.start()
    # Nothing stored yet: after start-up comes the sign-in view, not the main view.
    app.find("push_button", "Start without an account")
    assert not app.find_all("label", "Tasks"), "the main view came before any session"
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    expect_main_view(app)

    # Ended by a signal, the application still closes its store in order.
    app.stop()
    locks = [f for f in os.listdir(s.store_folder) if f.endswith(".lock")]
    assert not locks, f"the store was left locked: {locks}"
    expect_private_data(s)
    # A guest start stores no records, and leaves every box whole.
    for box in ("projects", "tasks", "notes"):
        assert s.vurn_dump(box) == [], box
    app = s.start()
    expect_main_view(app)


@journey
def window_keeps_its_minimum_size(s):
    app = s.start()
    app.find("push_button", "Start without an account")
    assert app.size() == (1280, 720), app.size()
    for asked, expected in [((300, 200), (500, 500)), ((499, 900), (500, 900)),
                            ((640, 520), (640, 520))]:
        got = app.resize(*asked)
        assert got == expected, f"asked for {asked}, the window took {got}; expected {expected}"
    # Still usable at its smallest: the form scrolls to the start without an account.
    app.resize(500, 500)
    # Over a field in view: below the recovery button the "Sign In" button lies at the edge.
    s.pointer.move_to(*app.find("text", "Email").center())
    for _ in range(8):
        s.pointer.press(5)
        s.pointer.release(5)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.find("panel", "Tasks")  # the page of the first module


if __name__ == "__main__":
    main()
