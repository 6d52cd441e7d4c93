"""The layers of each module's page, and the window going with one of them open: the application
must end at once, with status 0, whatever was open. A window closed while a menu holds the pointer
is left alone by the toolkit, so menus are left the way a log-out leaves them: by the end signal.
Split over two journeys, each well inside the journeys' time limit on a busy machine."""

import signal

import harness
from harness import JourneyError

WINDOW = "window closed"
SIGNAL = "signal"


def click(role, name, topmost=False):
    """A click on the widget; `topmost`: the highest of several of that name (the top bar's)."""
    def act(app):
        if not topmost:
            app.click(role, name)
            return
        app.find(role, name)
        min(app.find_all(role, name), key=lambda w: w.center()[1]).click()
    return act


def lowest(role, name):
    """A click on the lowest of the widgets of that name (a list row's button in the menu)."""
    def act(app):
        app.find(role, name)
        max(app.find_all(role, name), key=lambda w: w.center()[1]).click()
    return act


def keys(chord):
    return lambda app: app.session.keyboard.press_keys(chord)


def menu_entry(position):
    return lambda app: app.choose_menu_entry(position)


def shown(role, name):
    return lambda app: app.find(role, name)


def menu_shown(app):
    # A menu is a window of its own, out of the main window's tree: give it a moment.
    harness._pump(0.5)


# Module page, the steps that open the layer, what shows once it is open, how the window goes.
LAYERS = [
    ("Tasks", [click("push_button", "Add list")], shown("dialog", "New List"), WINDOW),
    ("Tasks", [click("push_button", "List options", topmost=True)], menu_shown, SIGNAL),
    ("Tasks", [click("push_button", "List options", topmost=True), menu_entry(1)],
     shown("dialog", "Sort Tasks"), WINDOW),
    ("Tasks", [click("push_button", "List options", topmost=True), menu_entry(2)], menu_shown,
     SIGNAL),
    ("Tasks", [lowest("push_button", "List options")], shown("dialog", "List options"), WINDOW),
    ("Tasks", [lowest("push_button", "List options"), click("push_button", "List background")],
     shown("dialog", "List background"), WINDOW),
    ("Tasks", [click("push_button", "Due")], shown("dialog", "Show tasks due in"), WINDOW),
    ("Tasks", [click("push_button", "New Task")], shown("dialog", "New Task"), WINDOW),
    ("Tasks", [click("push_button", "New Task"), click("push_button", "Templates")],
     shown("dialog", "Templates"), WINDOW),
    ("Tasks", [click("push_button", "Project view")], shown("dialog", "Project view"), WINDOW),
    ("Tasks", [click("push_button", "Tag View")], shown("dialog", "Tags"), WINDOW),
    ("Tasks", [click("push_button", "AI Tools")], shown("dialog", "AI Tools"), WINDOW),
    ("Tasks", [click("push_button", "Today")], shown("dialog", "Today"), WINDOW),
    ("Tasks", [click("push_button", "Search")], shown("dialog", "Search"), WINDOW),
    ("Tasks", [click("push_button", "Account")], shown("push_button", "Back"), WINDOW),
    ("Tasks", [click("push_button", "Account"), click("push_button", "Trash")],
     shown("label", "Trash"), WINDOW),
    ("Tasks", [click("push_button", "Account"), click("push_button", "Help")],
     shown("push_button", "Back"), WINDOW),
    ("Tasks", [keys("ctrl+comma")], shown("push_button", "Theme Mode"), WINDOW),
    ("Tasks", [keys("ctrl+comma"), click("push_button", "Layout")],
     shown("radio_button", "600 px wide"), WINDOW),
    ("Notes", [click("push_button", "Add list")], shown("dialog", "New List"), WINDOW),
    ("Notes", [click("push_button", "List options", topmost=True)], menu_shown, SIGNAL),
    ("Notes", [click("push_button", "List options", topmost=True), menu_entry(1)],
     shown("dialog", "Sort notes"), WINDOW),
    ("Notes", [lowest("push_button", "List options")], shown("dialog", "List options"), WINDOW),
    ("Notes", [click("push_button", "New Note")], shown("dialog", "New Note"), WINDOW),
    ("Notes", [click("push_button", "Project view")], shown("dialog", "Project view"), WINDOW),
    ("Notes", [click("push_button", "Tag View")], shown("dialog", "Tags"), WINDOW),
    ("Notes", [click("push_button", "AI Tools")], shown("dialog", "AI Tools"), WINDOW),
    ("Documents", [click("push_button", "Add folder")], shown("dialog", "New folder"), WINDOW),
    ("Documents", [click("push_button", "Folder options")], shown("dialog", "Folder options"),
     WINDOW),
    ("Documents", [click("push_button", "Folder options"), click("push_button", "Share List")],
     shown("dialog", "Share List"), WINDOW),
    ("Documents", [click("push_button", "Documents options")], menu_shown, SIGNAL),
    ("Documents", [click("push_button", "Documents options"), menu_entry(1)],
     shown("dialog", "Sort documents"), WINDOW),
    ("Documents", [click("push_button", "Add Document")], shown("dialog", "Add Document"), WINDOW),
    ("Documents", [click("push_button", "Tags")], shown("dialog", "All Tags"), WINDOW),
    ("Documents", [click("push_button", "Project view")], shown("dialog", "Project view"), WINDOW),
    ("Documents", [click("push_button", "AI Tools")], shown("dialog", "AI Tools"), WINDOW),
    ("Events", [click("push_button", "New Event")], shown("dialog", "New Event"), WINDOW),
    ("Events", [click("push_button", "Calendars")], menu_shown, SIGNAL),
    ("Events", [click("push_button", "Calendars"), menu_entry(1)],
     shown("dialog", "Calendars"), WINDOW),
    ("Events", [click("push_button", "Calendars"), menu_entry(1),
                click("push_button", "Add iCalendar feed")], shown("text", "Feed name"), WINDOW),
    ("Events", [click("push_button", "Tag View")], shown("dialog", "Tags"), WINDOW),
    ("Events", [click("push_button", "AI Tools")], shown("dialog", "AI Tools"), WINDOW),
    ("Events", [click("push_button", "Project view")], shown("dialog", "Project view"), WINDOW),
    ("Scratchpad", [click("push_button", "Add content")], shown("dialog", "Add content"), WINDOW),
    ("Scratchpad", [click("push_button", "Show menu")], menu_shown, SIGNAL),
    ("Scratchpad", [click("push_button", "Project view")], shown("dialog", "Project view"),
     WINDOW),
    ("Scratchpad", [click("push_button", "Today")], shown("dialog", "Today"), WINDOW),
]


def ends_cleanly_whatever_layer_is_open(s, modules):
    """For each layer of the modules' pages: a start, the layer opened, the window gone."""
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.find("push_button", "Tasks")
    app.stop()
    for case, (module, steps, opened, exit) in enumerate(LAYERS):
        if module not in modules:
            continue
        app = s.start()
        app.click("push_button", module)
        for step in steps:
            step(app)
        opened(app)
        if exit == WINDOW:
            app.close_window()
        else:
            app.process.send_signal(signal.SIGTERM)
        status = app.ended()
        if status != 0:
            raise JourneyError(f"desktop_host ended with status {status} when the window went "
                               f"({exit}) with layer {case} of {module} open")
