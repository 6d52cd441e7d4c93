"""Journeys: the real desktop_host driven through the accessibility tree, as a user would.

Each journey gets an X server, a session bus (with the accessibility bus inside it) and data,
config and cache folders of its own. See README.md for how to write one.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

BIN_DIR = os.environ.get("QUORVEL_BIN_DIR", "build/bin")
ARTIFACTS_DIR = os.environ.get("QUORVEL_ARTIFACTS_DIR", "build/test-artifacts")
# Generous: journeys run beside the rest of the suite on a loaded machine.
TIMEOUT = float(os.environ.get("QUORVEL_E2E_TIMEOUT", "20"))
APP_ID = "app.quorvel.linux"

_atspi = None
# The desktop of the journey this process runs (one per process).
_session = None


class JourneyError(AssertionError):
    """A step of a journey that did not happen; the message says what was expected."""


def _spawn_reading_fd(argv, env, fd_arguments):
    """Starts a daemon that writes one line to a pipe (display number, bus address); returns both."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(argv + fd_arguments(write_end), env=env, pass_fds=(write_end,),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    line = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not line.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            line += chunk
    if not line.strip():
        process.kill()
        raise JourneyError(f"{argv[0]} did not start")
    return process, line.decode().strip()


def _end_group(process):
    """Ends a daemon this harness started, with whatever it started itself."""
    if process is None or process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(5)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


def _pump(seconds=0.0):
    """Lets accessibility events arrive while waiting."""
    from gi.repository import GLib
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def _busy(error):
    """Whether an accessibility call failed only because the application answered too late."""
    return "Did not receive a reply" in str(error)


def _wait(condition, timeout=None):
    end = time.monotonic() + (TIMEOUT if timeout is None else timeout)
    while True:
        _pump()
        try:
            value = condition()
        except Exception as error:  # noqa: BLE001
            # A busy application is not yet there; the wait's own limit still holds.
            if not _busy(error) or time.monotonic() >= end:
                raise
            value = None
        if value or time.monotonic() >= end:
            return value
        time.sleep(0.05)


def wait_for(condition, what, timeout=None):
    """Waits until `condition()` holds (files written, requests made); fails naming `what`."""
    if not _wait(condition, timeout):
        raise JourneyError(f"{what} did not happen within {TIMEOUT if timeout is None else timeout:g} s")


def unreadable(text):
    """Whether a screen reader would read `text` as noise: a glyph of the icon font (Unicode's
    private use areas) or the object replacement character an icon's shape stands on."""
    return any(0xE000 <= ord(c) <= 0xF8FF or ord(c) >= 0xF0000 or c == "\ufffc"
               for c in text or "")


def _xprop_ids(env, *arguments):
    """The numbers of an X property (window ids, process ids) read with xprop."""
    out = subprocess.run(["xprop", *arguments], env=env, capture_output=True, text=True).stdout
    if "=" not in out and "#" not in out:
        return []
    values = out.replace("#", "=").split("=", 1)[1]
    return [int(value.strip(), 0) for value in values.split(",") if value.strip()[:1].isdigit()]


def _role_name(accessible):
    return accessible.get_role_name().replace(" ", "_")


def _sensitive(accessible):
    try:
        return accessible.get_state_set().contains(_atspi.StateType.SENSITIVE)
    except Exception:  # Gone: nothing to wait for.
        return True


def _describe(accessible):
    try:
        return f"{_role_name(accessible)} '{accessible.get_name()}'"
    except Exception:  # Gone meanwhile.
        return "an object that went away"


def _ancestors(accessible):
    """Its ancestors up to its top-level window (the last one), nearest first."""
    chain = []
    node = accessible
    while True:
        parent = node.get_parent()
        if parent is None or parent.get_role() == _atspi.Role.APPLICATION:
            return chain
        chain.append(parent)
        node = parent


def _reach(widget, pointer, at=None):
    """Where a person's click on the widget lands: ((x, y), None) at the middle of its part in
    view when it is what lies there, else (None, what lies there instead). Moves the pointer."""
    coords = _atspi.CoordType.SCREEN
    x, y, width, height = widget.extents()
    left, top, right, bottom = x, y, x + width, y + height
    if width <= 0 or height <= 0:
        return None, "it has no area on the screen"
    chain = _ancestors(widget.accessible)
    screen = pointer.screen_size()
    for node in chain + [None]:
        if node is None:
            box, what = (0, 0) + screen, "the screen"
        else:
            try:
                r = _atspi.Component.get_extents(node, coords)
            except Exception:  # Not a component: nothing to clip with.
                continue
            if r.width <= 0 or r.height <= 0:
                continue
            box, what = (r.x, r.y, r.width, r.height), _describe(node)
        left, top = max(left, box[0]), max(top, box[1])
        right, bottom = min(right, box[0] + box[2]), min(bottom, box[1] + box[3])
        if right - left < 1 or bottom - top < 1:
            return None, f"it is out of view of {what} (at {x},{y} {width}x{height})"
    point = ((left + right) // 2, (top + bottom) // 2)
    if at is not None:
        point = (x + at[0], y + at[1])
        if not (left <= point[0] < right and top <= point[1] < bottom):
            return None, f"{at} of it is out of view (its part in view: {left},{top} to {right},{bottom})"
    toplevel = chain[-1] if chain else widget.accessible
    pointer.move_to(*point, pause=0)
    window = pointer.window_at_pointer()
    wanted = toplevel.get_name()
    if window is None:
        return None, f"no window lies at {point}"
    if window["pid"] != _session.app.process.pid or window["name"] != wanted:
        return None, (f"the window '{window['name']}' (process {window['pid']}) lies over "
                      f"'{wanted}' at {point}")
    # The application's own hit test, from its window down: what a pointer there reaches.
    node = toplevel
    for _ in range(100):
        try:
            child = _atspi.Component.get_accessible_at_point(node, *point, coords)
        except Exception:  # Not a component: it ends here.
            break
        if child is None or child == node:
            break
        node = child
    hit = node
    # The control, something inside it, or what holds it whole (a button holds its label).
    walker = hit
    while walker is not None and walker != widget.accessible:
        walker = walker.get_parent()
    if walker is not None or (hit in chain and _role_name(hit) not in _HOLDERS):
        return point, None
    return None, f"covered by {_describe(hit)} at {point}"


# Roles that hold controls without being one: a hit test that ends on one of them above the
# control did not reach it.
_HOLDERS = {"filler", "panel", "frame", "window", "dialog", "scroll_pane", "viewport",
            "layered_pane", "split_pane", "root_pane", "glass_pane", "internal_frame",
            "page_tab_list", "redundant_object", "unknown"}


_ROLE_NUMBERS = {}


def _role_numbers():
    """Role names as `_role_name` gives them ("push_button"), to the accessibility roles."""
    if not _ROLE_NUMBERS:
        for role in _atspi.Role.__enum_values__.values():
            _ROLE_NUMBERS[_atspi.role_get_name(role).replace(" ", "_")] = role
    return _ROLE_NUMBERS


class Widget:
    """One accessible object of the application."""

    def __init__(self, accessible, description):
        self.accessible = accessible
        self.description = description

    @property
    def name(self):
        return self.accessible.get_name()

    def _has(self, interface):
        return interface in self.accessible.get_interfaces()

    @property
    def text(self):
        if not self._has("Text"):
            return self.name
        return _atspi.Text.get_text(self.accessible, 0,
                                    _atspi.Text.get_character_count(self.accessible))

    def text_attributes(self, offset):
        """The text attributes a screen reader hears at a character offset ("weight": "700",
        "style": "italic", ...), with the run they hold over: (attributes, start, end)."""
        if not self._has("Text"):
            raise JourneyError(f"{self.description} has no text")
        attributes, start, end = _atspi.Text.get_text_attributes(self.accessible, offset)
        return dict(attributes or {}), start, end

    def children(self, role=None):
        """Its showing children, of that role when one is given."""
        found = []
        for i in range(self.accessible.get_child_count()):
            child = self.accessible.get_child_at_index(i)
            if child is None or not child.get_state_set().contains(_atspi.StateType.SHOWING):
                continue
            if role is None or _role_name(child) == role:
                found.append(Widget(child, f"{_role_name(child)} '{child.get_name()}'"))
        return found

    def extents(self):
        """(x, y, width, height) on the screen."""
        rect = _atspi.Component.get_extents(self.accessible, _atspi.CoordType.SCREEN)
        return rect.x, rect.y, rect.width, rect.height

    def center(self):
        """Its middle on the screen."""
        x, y, width, height = self.extents()
        return x + width // 2, y + height // 2

    def click(self, timeout=None, at=None):
        """Clicks it as a person does: the desktop's pointer goes to the middle of its part on the
        screen and presses button 1 there, once it is what lies at that point (in view, nothing
        covering it, steady). Else the step fails naming what lies there instead. `at` = (dx, dy)
        aims at that point from its top left corner instead (its title, where only that part of
        a wide control takes the click)."""
        pointer = _session.pointer
        problem = [None]
        last = [None]

        def reached():
            # Steady: where it was at the last look too (a page sliding in, a list still
            # scrolling), so the press lands where the check was made.
            before = self.extents()
            steady, last[0] = before == last[0], before
            try:
                point, problem[0] = _reach(self, pointer, at)
            except Exception as error:  # noqa: BLE001
                if not _busy(error):
                    raise
                point, problem[0] = None, "the application did not answer"
            return point if point and steady and self.extents() == before else None
        if not _wait(reached, timeout):
            raise JourneyError(f"{self.description} cannot be clicked: {problem[0]}")
        pointer.press()
        pointer.release()
        return self

    def scroll_into_view(self):
        """Turns the wheel over the list that holds it, a notch at a time, until its middle is in
        the list's view: what a person does before clicking a row further down. A row the list
        has not placed yet (it builds the rows in view only) is looked for further down first,
        then up."""
        pane = next((node for node in _ancestors(self.accessible)
                     if _role_name(node) == "scroll_pane"), None)
        if pane is None:
            return self
        unplaced_notches = 0
        for _ in range(200):
            r = _atspi.Component.get_extents(pane, _atspi.CoordType.SCREEN)
            x, y = self.center()
            placed = self.extents()[1] != -(2 ** 31)
            if placed and r.y <= y < r.y + r.height and r.x <= x < r.x + r.width:
                return self
            if placed:
                way = 1 if y >= r.y + r.height else -1
            else:
                unplaced_notches += 1
                way = 1 if unplaced_notches <= 60 else -1
            before = self.extents()
            _session.pointer.scroll(r.x + r.width // 2, r.y + r.height // 2, way)
            if not _wait(lambda: self.extents() != before, timeout=3 if placed else 0.2):
                if placed:
                    break  # The list did not move: its end.
        raise JourneyError(f"{self.description} did not come into view of its list")

    def accessible_action(self):
        """Runs the widget's own accessibility action ("click", "press", "activate") without the
        pointer, as assistive technology does. Only for what a person cannot do with a pointer
        (say why where it is used): a click goes through `click`, which finds a covered control."""
        if not self._has("Action"):
            raise JourneyError(f"{self.description} has no action")
        count = _atspi.Action.get_n_actions(self.accessible)
        names = [_atspi.Action.get_action_name(self.accessible, i) for i in range(count)]
        for wanted in ("click", "press", "activate"):
            if wanted in names:
                _atspi.Action.do_action(self.accessible, names.index(wanted))
                return self
        raise JourneyError(f"{self.description} has no click action, only {names}")

    def type(self, text):
        """Replaces the field's text, as typing it into an emptied field would."""
        if not self._has("EditableText"):
            raise JourneyError(f"{self.description} does not take text")
        _atspi.EditableText.set_text_contents(self.accessible, text)
        return self


class Pointer:
    """The X server's own pointer, moved and pressed through the XTEST extension: the events reach
    the application exactly as a mouse's would (grabs, drag and drop, motion compression)."""

    def __init__(self, display_name):
        from Xlib import display
        from Xlib.ext import xtest
        self._display = display.Display(display_name)
        if not self._display.query_extension("XTEST"):
            raise JourneyError("the X server has no XTEST extension")
        self._xtest = xtest
        self.position = (0, 0)

    def _sync(self, pause):
        self._display.sync()
        _pump(pause)

    def screen_size(self):
        screen = self._display.screen()
        return screen.width_in_pixels, screen.height_in_pixels

    def window_at_pointer(self):
        """The top-level window under the pointer, as the X server stacks them: {"name", "pid"}
        of the application's window inside the window manager's frame, or of a popup of its own
        (a menu, a tooltip); None over the bare desktop."""
        frame = self._display.screen().root.query_pointer().child
        if not frame:
            return None
        state = self._display.intern_atom("WM_STATE")
        client, queue = None, [frame]
        while queue and client is None:
            window = queue.pop(0)
            if window.get_full_property(state, 0) is not None:
                client = window
            else:
                queue.extend(window.query_tree().children)
        client = client or frame
        name = client.get_full_property(self._display.intern_atom("_NET_WM_NAME"),
                                        self._display.intern_atom("UTF8_STRING"))
        name = name.value.decode("utf-8", "replace") if name else (client.get_wm_name() or "")
        pid = client.get_full_property(self._display.intern_atom("_NET_WM_PID"), 0)
        return {"name": name if isinstance(name, str) else name.decode("latin-1"),
                "pid": pid.value[0] if pid else None}

    def move_to(self, x, y, pause=0.02):
        from Xlib import X
        self._xtest.fake_input(self._display, X.MotionNotify, x=int(x), y=int(y))
        self.position = (int(x), int(y))
        self._sync(pause)

    def press(self, button=1, pause=0.05):
        from Xlib import X
        self._xtest.fake_input(self._display, X.ButtonPress, button)
        self._sync(pause)

    def release(self, button=1, pause=0.05):
        from Xlib import X
        self._xtest.fake_input(self._display, X.ButtonRelease, button)
        self._sync(pause)

    def scroll(self, x, y, notches):
        """Turns the wheel over (x, y), `notches` clicks down (up when negative)."""
        self.move_to(x, y)
        button = 5 if notches > 0 else 4
        for _ in range(abs(notches)):
            self.press(button, pause=0.01)
            self.release(button, pause=0.03)

    def glide(self, x, y, steps=20, pause=0.03):
        """Moves to (x, y) in small steps with pauses, as a hand would, so that every widget on
        the way sees motion (a drag starts past its threshold, a drop target hears it hover)."""
        start_x, start_y = self.position
        for step in range(1, steps + 1):
            self.move_to(start_x + (x - start_x) * step / steps,
                         start_y + (y - start_y) * step / steps, pause)

    def drag(self, start, end, steps=20, pause=0.03, hold=0.15, settle=0.3):
        """Presses at `start`, glides to `end`, rests there and releases: a drag and drop, or a
        swipe. The first small steps, towards `end`, pass the drag threshold before the long way."""
        self.move_to(*start, pause=0.1)
        self.press(pause=hold)
        dx, dy = end[0] - start[0], end[1] - start[1]
        length = max(1.0, (dx * dx + dy * dy) ** 0.5)
        for offset in (2, 5, 9, 14):
            if offset < length:
                self.move_to(start[0] + dx * offset / length, start[1] + dy * offset / length,
                             pause)
        self.glide(*end, steps=steps, pause=pause)
        _pump(settle)
        self.release(pause=settle)

    def close(self):
        self._display.close()


class Keyboard:
    """The X server's own keyboard, pressed through the XTEST extension: keys reach the focused
    window as a real keyboard's would, modifiers held down for a chord ("ctrl+b", "shift+Home")."""

    MODIFIERS = {"ctrl": "Control_L", "control": "Control_L", "shift": "Shift_L", "alt": "Alt_L",
                 "super": "Super_L"}

    def __init__(self, display_name):
        from Xlib import display
        from Xlib.ext import xtest
        self._display = display.Display(display_name)
        if not self._display.query_extension("XTEST"):
            raise JourneyError("the X server has no XTEST extension")
        self._xtest = xtest

    # Where a keysym stands among a key's symbols in the core mapping the X server derives from
    # its layout, and the keys that reach that level.
    LEVELS = ((0, ()), (1, ("Shift_L",)), (4, ("ISO_Level3_Shift",)),
              (5, ("Shift_L", "ISO_Level3_Shift")))

    def _keysym(self, name):
        from Xlib import XK
        keysym = XK.string_to_keysym(name)
        if not keysym and len(name) == 1:
            # Latin-1 characters are their own keysyms, the rest of Unicode is offset.
            keysym = ord(name) if ord(name) < 0x100 else 0x1000000 + ord(name)
        return keysym

    def _key(self, name):
        """(keycode, keys that make its level) of a keysym name ("Return", "b") or a character,
        in the layout the X server has now: asked each time, as `set_layout` changes it."""
        keysym = self._keysym(name)
        first = self._display.display.info.min_keycode
        mapping = self._display.get_keyboard_mapping(
            first, self._display.display.info.max_keycode - first + 1)
        for level, keys in self.LEVELS:
            for offset, symbols in enumerate(mapping):
                if keysym and level < len(symbols) and symbols[level] == keysym:
                    return first + offset, list(keys)
        raise JourneyError(f"'{name}' is not on the keyboard: type it with widget.type")

    def _send(self, event_type, keycode, pause):
        self._xtest.fake_input(self._display, event_type, keycode)
        self._display.sync()
        _pump(pause)

    def press_keys(self, chord, pause=0.05):
        """Holds the modifiers of a chord, presses its key and lets go of all in reverse:
        "ctrl+b", "ctrl+shift+z", "shift+Home", "Return" (keysym names; "plus" for +). A digit
        held with Ctrl, Alt or Super is the number row's key as it is, without the Shift the
        layout may need to type the digit (AZERTY), as a person presses Ctrl+1 there."""
        *modifiers, key = chord.split("+")
        held = [self.MODIFIERS.get(m.lower(), m) for m in modifiers]
        bare = key.isdigit() and len(key) == 1 and any(m != "Shift_L" for m in held)
        self._stroke(held, key, pause, bare)

    def _stroke(self, modifiers, key, pause, bare=False):
        from Xlib import X
        keycode, level_keys = self._key(key)
        if bare:
            level_keys = []
        codes = [self._key(name)[0] for name in modifiers]
        codes += [self._key(name)[0] for name in level_keys if name not in modifiers]
        for code in codes:
            self._send(X.KeyPress, code, 0.01)
        self._send(X.KeyPress, keycode, 0.01)
        self._send(X.KeyRelease, keycode, 0.01)
        for code in reversed(codes):
            self._send(X.KeyRelease, code, 0.01)
        _pump(pause)

    def type_text(self, text, pause=0.01):
        """Types text key by key in the keyboard's layout (Shift and AltGr as it needs them; a
        newline is Return)."""
        names = {"\n": "Return", "\t": "Tab"}
        for character in text:
            self._stroke([], names.get(character, character), pause)

    def close(self):
        self._display.close()


class App:
    """One run of desktop_host."""

    def __init__(self, session, process):
        self.session = session
        self.process = process
        self.exit_status = None

    def _root(self):
        desktop = _atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except Exception:  # An application that went away while listing.
                continue
        return None

    def window(self, timeout=None):
        """The main window once it is shown (the application's first frame is on screen)."""
        def shown_window():
            root = self._root()
            if root is None:
                return None
            try:
                for i in range(root.get_child_count()):
                    child = root.get_child_at_index(i)
                    if child is not None and child.get_state_set().contains(
                            _atspi.StateType.SHOWING):
                        return Widget(child, "the main window")
            except Exception:  # A window closing while listed.
                pass
            return None
        window = _wait(shown_window, timeout)
        if not window:
            self._fail("the main window was not shown")
        return window

    def _all(self):
        """Every showing object of the window, as (role, name, accessible)."""
        found = []
        stack = [self.window().accessible]
        while stack:
            node = stack.pop()
            try:
                states = node.get_state_set()
                if not states.contains(_atspi.StateType.SHOWING):
                    continue
                found.append((_role_name(node), node.get_name(), node))
                stack.extend(node.get_child_at_index(i) for i in range(node.get_child_count()))
            except Exception:  # Gone while walking: the screen changed under us.
                continue
        return found

    def _of_role(self, role, name=None):
        """The showing objects of one role (and name) as (role, name, accessible), in the order
        `_all` gives them; None when the application cannot be asked so, or when so many match
        that putting them in order costs more than the walk. One question to the application
        instead of several for each object of the window: the walk of `_all` on every poll was
        most of what a journey spent."""
        number = _role_numbers().get(role)
        if number is None:
            return None
        window = self.window().accessible
        try:
            collection = window.get_collection_iface()
            if collection is None:
                return None
            rule = _atspi.MatchRule.new(
                _atspi.StateSet.new([_atspi.StateType.SHOWING]), _atspi.CollectionMatchType.ALL,
                {}, _atspi.CollectionMatchType.NONE, [number], _atspi.CollectionMatchType.ANY,
                [], _atspi.CollectionMatchType.NONE, False)
            matches = collection.get_matches(rule, _atspi.CollectionSortOrder.CANONICAL, 0, True)
            if _role_name(window) == role and window.get_state_set().contains(
                    _atspi.StateType.SHOWING):
                matches = [window] + list(matches)
            named = [(node, node.get_name()) for node in matches]
            if name is not None:
                named = [(node, n) for node, n in named if n == name]
            if len(named) > 8:
                return None
            found = []
            for node, node_name in named:
                if len(named) == 1:
                    found.append(((), node_name, node))
                    break
                # The walk visits the last child first: order by the way down, each step reversed.
                path, walker = [], node
                while walker is not None and walker != window:
                    path.append(-walker.get_index_in_parent())
                    walker = walker.get_parent()
                if walker is None:
                    continue  # Left the window meanwhile.
                found.append((tuple(reversed(path)), node_name, node))
        except Exception:  # Gone while asked: the screen changed under us; the walk copes.
            return None
        found.sort(key=lambda item: item[0])
        return [(role, name, node) for _, name, node in found]

    def find_all(self, role, name=None):
        of_role = self._of_role(role, name)
        if of_role is None:
            of_role = [item for item in self._all() if item[0] == role]
        return [Widget(node, f"{r} '{n}'") for r, n, node in of_role
                if name is None or n == name]

    def find(self, role, name, timeout=None):
        """The showing widget of that role and accessible name; fails clearly when there is none."""
        timeout = TIMEOUT if timeout is None else timeout
        found = _wait(lambda: self.find_all(role, name), timeout)
        if not found:
            shown = sorted({f"{r} '{n}'" for r, n, _ in self._all() if n})
            self._fail(f"no {role} named '{name}' within {timeout:g} s; "
                       f"shown: {', '.join(shown) or 'nothing named'}")
        return found[0]

    def click(self, role, name):
        for attempt in range(2):
            widget = self.find(role, name)
            # As a person would, wait a moment for a control still greyed out (a field just typed
            # into enables it) before clicking; a click on one that stays so does nothing, as before.
            _wait(lambda: _sensitive(widget.accessible), timeout=2)
            try:
                return widget.click()
            except Exception as error:
                # Found as it went away (a closing menu's entry named like a control of what
                # opens next): a person clicks what shows, so look again once.
                if attempt or "does not exist" not in str(error):
                    raise

    def other_window(self, name):
        """Another top-level window of this run by its title (a dialog, the file chooser), searched
        like the main one: `app.other_window("Choose File").find("push_button", "Open")`."""
        return _OtherWindow(self, name)

    def absent(self, role, name, timeout=None):
        """Waits until no showing widget of that role and name is left."""
        if not _wait(lambda: not self.find_all(role, name), timeout):
            self._fail(f"{role} '{name}' is still shown")

    def choose_menu_entry(self, position):
        """Activates the entry at `position` (from 1) of the menu that has just opened. Menus are
        windows of their own, out of the main window's tree, so the keyboard chooses."""
        _pump(0.5)
        # Home starts on the first entry whether or not the menu opened with one selected (it
        # does when opened from the keyboard).
        self.press("Home")
        _pump(0.1)
        for _ in range(position - 1):
            self.press("Down")
            _pump(0.1)
        self.press("Return")
        _pump(0.3)

    def find_starting(self, role, prefix, timeout=None):
        """The first showing widget of that role whose name starts with `prefix` (names that end
        with a date or a count)."""
        def matching():
            return [w for w in self.find_all(role) if (w.name or "").startswith(prefix)]
        found = _wait(matching, timeout)
        if not found:
            shown = sorted({w.name for w in self.find_all(role) if w.name})
            self._fail(f"no {role} starting '{prefix}'; shown: {', '.join(shown)}")
        return found[0]

    def absent_starting(self, role, prefix, timeout=None):
        """Waits until no showing widget of that role has a name starting with `prefix`."""
        if not _wait(lambda: not [w for w in self.find_all(role)
                                  if (w.name or "").startswith(prefix)], timeout):
            self._fail(f"a {role} starting '{prefix}' is still shown")

    def press(self, keysym_name):
        """Presses and releases a key, by its X keysym name ("Escape", "Return", "a")."""
        from gi.repository import Gdk
        # Not within a few milliseconds of what was just found appearing: no person is that quick.
        _pump(0.1)
        _atspi.generate_keyboard_event(Gdk.keyval_from_name(keysym_name), None,
                                       _atspi.KeySynthType.SYM)

    def _x_window(self):
        """The application's top-level window on the X server, as the window manager lists it."""
        from gi.repository import Gdk, GdkX11

        def listed():
            for xid in _xprop_ids(self.session.env, "-root", "_NET_CLIENT_LIST"):
                if self.process.pid in _xprop_ids(self.session.env, "-id", hex(xid),
                                                  "_NET_WM_PID"):
                    return xid
            return None

        # The window manager may list a window that has just been mapped a moment later.
        xid = _wait(listed)
        if not xid:
            self._fail("the window manager does not list the application's window")
        return GdkX11.X11Window.foreign_new_for_display(Gdk.Display.get_default(), xid)

    def size(self):
        """The window's inner size (without the frame the window manager draws)."""
        geometry = self._x_window().get_geometry()
        return geometry[2], geometry[3]

    def resize(self, width, height):
        """Asks for a new window size the way a user dragging the frame would (through the window
        manager); returns the size the window took."""
        from gi.repository import Gdk
        window = self._x_window()

        def size():
            return tuple(window.get_geometry()[2:4])
        before = size()
        # A window that kept its size from the last run has nothing to wait for.
        if before == (width, height):
            return before
        window.resize(width, height)
        Gdk.Display.get_default().flush()
        # The answer is the window's new size, or the same one when the request was refused.
        _wait(lambda: size() != before, timeout=2)
        return size()

    def geometry(self):
        """(x, y, width, height) of the window's inside on the screen (the frame the window
        manager draws left out)."""
        window = self._x_window()
        x, y = window.get_origin()[1:]
        width, height = window.get_geometry()[2:4]
        return x, y, width, height

    def move(self, x, y):
        """Moves the window's frame to (x, y) through the window manager, as a user dragging it
        would; returns the window's geometry afterwards."""
        from gi.repository import Gdk
        window = self._x_window()
        before = self.geometry()
        window.move(x, y)
        Gdk.Display.get_default().flush()
        _wait(lambda: self.geometry() != before, timeout=2)
        return self.geometry()

    def _wm_state(self):
        xid = self._x_window().get_xid()
        return subprocess.run(["xprop", "-id", hex(xid), "_NET_WM_STATE"], env=self.session.env,
                              capture_output=True, text=True).stdout

    def maximized(self):
        """Whether the window manager shows the window maximized."""
        state = self._wm_state()
        return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state

    def set_maximized(self, maximized):
        """Maximizes or restores the window through the window manager, as the button of its
        frame would, and waits until it is."""
        from gi.repository import Gdk
        window = self._x_window()
        if maximized:
            window.maximize()
        else:
            window.unmaximize()
        Gdk.Display.get_default().flush()
        if not _wait(lambda: self.maximized() == maximized, timeout=5):
            self._fail(f"the window was not {'maximized' if maximized else 'restored'}")

    def active(self):
        """Whether the window has the keyboard's focus: keys typed now reach it."""
        try:
            return self.window().accessible.get_state_set().contains(_atspi.StateType.ACTIVE)
        except Exception:  # Gone while asked.
            return False

    def iconified(self):
        """Whether the window manager shows the window minimized."""
        xid = self._x_window().get_xid()
        out = subprocess.run(["xprop", "-id", hex(xid), "_NET_WM_STATE"], env=self.session.env,
                             capture_output=True, text=True).stdout
        return "_NET_WM_STATE_HIDDEN" in out

    def iconify(self):
        """Minimizes the window through the window manager, as the button of its frame would."""
        from gi.repository import Gdk
        self._x_window().iconify()
        Gdk.Display.get_default().flush()
        if not _wait(self.iconified, timeout=5):
            self._fail("the window was not minimized")

    def restore(self):
        """Brings the minimized window back as a click on its task-bar entry does: the window
        manager maps and activates it."""
        from gi.repository import Gdk
        self._x_window().focus(0)
        Gdk.Display.get_default().flush()
        if not _wait(lambda: not self.iconified(), timeout=5):
            self._fail("the window did not come back")

    def showing_menu_items(self):
        """The names of the entries of the popup menus shown now (menus are windows of their own,
        beside the main window)."""
        for _ in range(3):
            names = []
            root = self._root()
            try:
                stack = [root.get_child_at_index(i) for i in range(root.get_child_count())]
                stack = [node for node in stack if node is not None and _role_name(node) == "window"]
                while stack:
                    node = stack.pop()
                    if node is None or not node.get_state_set().contains(_atspi.StateType.SHOWING):
                        continue
                    if _role_name(node) in ("menu_item", "check_menu_item", "radio_menu_item"):
                        names.append(node.get_name())
                    stack.extend(node.get_child_at_index(i) for i in range(node.get_child_count()))
                return names
            except Exception:  # A menu closing while walked: look again.
                continue
        self._fail("the application's windows could not be read")

    def stop(self, sig=signal.SIGTERM):
        """Asks the application to end and checks that it ended well."""
        if self.exit_status is None:
            self.process.send_signal(sig)
            try:
                self.exit_status = self.process.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.exit_status = self.process.wait()
                raise JourneyError(f"desktop_host did not end within {TIMEOUT:g} s of {sig.name}")
        if self.exit_status != 0:
            raise JourneyError(f"desktop_host ended with status {self.exit_status}")

    def _fail(self, message):
        raise JourneyError(message)

    def close_window(self):
        """Asks the window to close as the close button of its frame does: the window manager's
        request (WM_DELETE_WINDOW) reaches the application. A request the application has not
        acted on within two seconds is made again, as a user clicks again."""
        from Xlib import X, display
        from Xlib.protocol import event
        xid = self._x_window().get_xid()
        connection = display.Display(self.session.env["DISPLAY"])
        window = connection.create_resource_object("window", xid)
        request = event.ClientMessage(
            window=window, client_type=connection.intern_atom("WM_PROTOCOLS"),
            data=(32, [connection.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))

        def acted():
            return (self.process.poll() is not None or
                    xid not in _xprop_ids(self.session.env, "-root", "_NET_CLIENT_LIST"))
        try:
            for _ in range(3):
                window.send_event(request, event_mask=X.NoEventMask)
                connection.flush()
                if _wait(acted, timeout=2):
                    return
        finally:
            connection.close()
        self._fail("the window did not act on the close request")

    def hidden(self):
        """Waits until no window of the application is shown while it keeps running."""
        def none_shown():
            if self.process.poll() is not None:
                return True  # told below
            root = self._root()
            return root is not None and not any(
                root.get_child_at_index(i).get_state_set().contains(_atspi.StateType.SHOWING)
                for i in range(root.get_child_count()))
        if not _wait(none_shown):
            self._fail("the window is still shown")
        if self.process.poll() is not None:
            self._fail(f"desktop_host ended (status {self.process.returncode}) instead of hiding")

    def ended(self):
        """Waits for the application to end by itself; returns its exit status."""
        if self.exit_status is None:
            if not _wait(lambda: self.process.poll() is not None):
                self._fail("desktop_host is still running")
            self.exit_status = self.process.returncode
        return self.exit_status


class _OtherWindow(App):
    """A top-level window of the application other than the main one."""

    def __init__(self, app, name):
        super().__init__(app.session, app.process)
        self._name = name

    def _toplevels(self):
        root = self._root()
        try:
            children = [root.get_child_at_index(i) for i in range(root.get_child_count())]
            return [child for child in children if child is not None and
                    child.get_state_set().contains(_atspi.StateType.SHOWING)]
        except Exception:  # No application yet, or a window gone while listing.
            return []

    def _named(self):
        found = []
        for child in self._toplevels():
            try:
                if child.get_name() == self._name:
                    found.append(child)
            except Exception:  # The window went between listing and reading its name.
                pass
        return found

    def window(self):
        found = _wait(self._named)
        if not found:
            shown = [child.get_name() for child in self._toplevels()]
            self._fail(f"no window '{self._name}' was shown; windows: {shown}")
        return Widget(found[0], f"the window '{self._name}'")

    def gone(self, timeout=None):
        """Waits until the window is closed."""
        if not _wait(lambda: not self._named(), timeout):
            self._fail(f"the window '{self._name}' is still shown")


CATALOG_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "l10n",
                           "catalog")


def catalog_texts(language):
    """The plain texts of the message catalog in one language ("de"), by key."""
    folder = os.path.join(CATALOG_DIR, language)
    texts = {}
    for file in sorted(os.listdir(folder)):
        if file.endswith(".json"):
            with open(os.path.join(folder, file), encoding="utf-8") as f:
                texts.update(json.load(f))
    return texts


class Session:
    """A private desktop for one journey: X server, session bus, folders; starts the app in it.
    With a `locale` ("de_DE.UTF-8") the desktop runs on it as a user's session with that LANG
    does, interface language included; else on C.UTF-8 in English."""

    def __init__(self, name, locale=None, keyring=False, today_on_start=False, clock=None):
        self.name = name
        self.clock = clock
        self.locale = locale
        self.keyring = keyring
        self.today_on_start = today_on_start
        self.keyring_daemon = None
        self.keyring_runtime = None
        self._texts = None
        self.root = tempfile.mkdtemp(prefix=f"quorvel-e2e-{name}-")
        self.home = os.path.join(self.root, "home")
        self.data_home = os.path.join(self.root, "data")
        self.config_home = os.path.join(self.root, "config")
        self.cache_home = os.path.join(self.root, "cache")
        self.runtime_dir = os.path.join(self.root, "runtime")
        for folder in (self.home, self.data_home, self.config_home, self.cache_home, self.runtime_dir):
            os.makedirs(folder, mode=0o700)
        self.xserver = None
        self.window_manager = None
        self.bus = None
        self.backend = None
        self.notifications = None
        self.tray = None
        self.app = None
        self.env = None
        self._pointer = None
        self._keyboard = None

    def __enter__(self):
        global _atspi, _session
        env = dict(os.environ)
        for variable in ("NO_AT_BRIDGE", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"):
            env.pop(variable, None)
        env.update(HOME=self.home, XDG_DATA_HOME=self.data_home, XDG_CONFIG_HOME=self.config_home,
                   XDG_CACHE_HOME=self.cache_home, XDG_RUNTIME_DIR=self.runtime_dir,
                   GSETTINGS_BACKEND="memory", GDK_BACKEND="x11", LANGUAGE="en", LANG="C.UTF-8",
                   LC_ALL="C.UTF-8", QUORVEL_TEST_RUNNER="1")
        if self.locale:
            installed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout
            wanted = self.locale.lower().replace("utf-8", "utf8")
            if wanted not in installed.lower().split():
                raise JourneyError(f"the locale {self.locale} is not installed here: "
                                   "scripts/deps generates it")
            for variable in ("LANGUAGE", "LC_ALL"):
                env.pop(variable)
            env["LANG"] = self.locale
        self.xserver, display = _spawn_reading_fd(
            ["Xvfb", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"], env,
            lambda fd: ["-displayfd", str(fd)])
        env["DISPLAY"] = f":{display}"
        self.bus, address = _spawn_reading_fd(["dbus-daemon", "--session", "--nofork"], env,
                                              lambda fd: [f"--print-address={fd}"])
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        if self.keyring:
            self._start_keyring(env)
        self.env = env
        # A window manager, as on a user's desktop: it places, frames and resizes the window.
        self.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml"], env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        if not _wait(lambda: _xprop_ids(env, "-root", "_NET_SUPPORTING_WM_CHECK"), timeout=TIMEOUT):
            raise JourneyError("the window manager did not start")
        # The harness talks to this desktop only; libatspi reads these once, when loaded.
        os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
        os.environ.pop("NO_AT_BRIDGE", None)
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        import gi
        gi.require_version("Atspi", "2.0")
        gi.require_version("Gdk", "3.0")
        from gi.repository import Atspi
        Atspi.init()
        _atspi = Atspi
        _session = self
        return self

    KEYRING_PASSWORD = "journey"

    def _start_keyring(self, env, locked=False):
        """A secret service of this desktop alone (its keyrings under the journey's data folder),
        unlocked; the application's secure store uses it instead of keeping secrets in memory.
        `locked`: started as a session without the password starts it, the keyrings on disk
        loading locked."""
        log = open(os.path.join(self.root, "gnome-keyring-daemon.log"), "ab")
        # Its control socket lives in the runtime folder, whose path must stay short for a socket.
        self.keyring_runtime = tempfile.mkdtemp(prefix="qk-")
        self.keyring_daemon = subprocess.Popen(
            ["gnome-keyring-daemon", *([] if locked else ["--unlock"]), "--components=secrets",
             "--foreground"],
            env=dict(env, XDG_RUNTIME_DIR=self.keyring_runtime),
            stdin=subprocess.PIPE, stdout=log, stderr=log, start_new_session=True)
        log.close()
        if not locked:
            self.keyring_daemon.stdin.write(self.KEYRING_PASSWORD.encode())
        self.keyring_daemon.stdin.close()

        def owned():
            reply = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                 "string:org.freedesktop.secrets"], env=env, capture_output=True, text=True).stdout
            return "boolean true" in reply
        end = time.monotonic() + TIMEOUT
        while not owned():
            if time.monotonic() >= end or self.keyring_daemon.poll() is not None:
                with open(os.path.join(self.root, "gnome-keyring-daemon.log"), errors="replace") as f:
                    raise JourneyError(f"gnome-keyring-daemon did not start: {f.read()}")
            time.sleep(0.1)
        # The store turns itself off under the test runner; here it has a service of its own.
        env.pop("QUORVEL_TEST_RUNNER", None)

    def restart_keyring_locked(self):
        """Ends the journey's keyring and starts it again as a log-in without the password does
        (an automatic log-in, a daemon restarted): the keyrings on disk load locked, and the
        desktop's prompt asks for the password (`KEYRING_PASSWORD`) when something opens them.
        The application must not be running."""
        if self.app and self.app.exit_status is None:
            raise JourneyError("stop the application before restarting the keyring")
        _end_group(self.keyring_daemon)
        shutil.rmtree(self.keyring_runtime, ignore_errors=True)
        self._start_keyring(self.env, locked=True)

    def client_windows(self):
        """The titles of the windows the window manager lists now, of every program."""
        titles = []
        for xid in _xprop_ids(self.env, "-root", "_NET_CLIENT_LIST"):
            out = subprocess.run(["xprop", "-id", hex(xid), "_NET_WM_NAME"], env=self.env,
                                 capture_output=True, text=True).stdout
            if "=" in out:
                titles.append(out.split("=", 1)[1].strip().strip('"'))
        return titles

    def __exit__(self, *exc):
        if self._pointer:
            self._pointer.close()
        if self._keyboard:
            self._keyboard.close()
        if self.app and self.app.exit_status is None:
            self.app.process.kill()
            self.app.process.wait()
        if self.backend:
            self.backend.stop()
        if self.notifications:
            self.notifications.close()
        if self.tray:
            self.tray.close()
        _end_group(self.window_manager)
        _end_group(self.keyring_daemon)
        if self.keyring_runtime:
            shutil.rmtree(self.keyring_runtime, ignore_errors=True)
        _end_group(self.bus)
        _end_group(self.xserver)
        shutil.rmtree(self.root, ignore_errors=True)
        return False

    @property
    def pointer(self):
        """The desktop's pointer, driven like a real mouse (see Pointer)."""
        if self._pointer is None:
            self._pointer = Pointer(self.env["DISPLAY"])
        return self._pointer

    @property
    def keyboard(self):
        """The desktop's keyboard, pressed like a real one (see Keyboard)."""
        if self._keyboard is None:
            self._keyboard = Keyboard(self.env["DISPLAY"])
        return self._keyboard

    def set_layout(self, layout):
        """Switches the desktop's keyboard layout ("fr", "de", "us"), as a user's settings do;
        `keyboard` then types in it."""
        subprocess.run(["setxkbmap", "-display", self.env["DISPLAY"], layout], env=self.env,
                       check=True)

    def text(self, key):
        """A text of the interface as the user sees it in the session's language."""
        if self._texts is None:
            language = self.locale.split("_")[0] if self.locale else "en"
            self._texts = catalog_texts(language)
        value = self._texts[key]
        while isinstance(value, dict) and "sameAs" in value:
            value = self._texts[value["sameAs"]]
        if not isinstance(value, str):
            raise JourneyError(f"the catalog key {key} is not a plain text")
        return value

    def stub_application(self, name, mime_type, field_code="%f"):
        """Makes a script the desktop's default application for a MIME type ("application/pdf",
        "x-scheme-handler/https"); it writes each file or address it is given on a line of the
        file whose path is returned. One stub per session."""
        record = os.path.join(self.root, f"{name}.txt")
        program = os.path.join(self.data_home, name)
        with open(program, "w") as out:
            out.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> {record}\n")
        os.chmod(program, 0o700)
        applications = os.path.join(self.data_home, "applications")
        os.makedirs(applications, mode=0o700, exist_ok=True)
        with open(os.path.join(applications, f"{name}.desktop"), "w") as out:
            out.write(f"[Desktop Entry]\nType=Application\nName={name}\n"
                      f"Exec={program} {field_code}\nMimeType={mime_type};\nNoDisplay=true\n")
        with open(os.path.join(self.config_home, "mimeapps.list"), "w") as out:
            out.write(f"[Default Applications]\n{mime_type}={name}.desktop\n")
        return record

    @property
    def store_folder(self):
        return os.path.join(self.data_home, APP_ID, "vurn")

    def start(self, *arguments):
        """Starts desktop_host and waits for its first frame on screen."""
        if self.app and self.app.exit_status is None:
            raise JourneyError("the application is still running: stop it before starting it again")
        env = dict(self.env)
        if self.backend:
            env["QUORVEL_API_BASE_URL"] = self.backend.url
        if not self.today_on_start:
            self._turn_off_today_on_start()
        if self.clock:
            self._fake_clock(env)
        log = open(os.path.join(self.root, "desktop_host.log"), "ab")
        process = subprocess.Popen([os.path.join(BIN_DIR, "desktop_host"), *arguments], env=env,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        self.app = App(self, process)
        # A start on a loaded machine may take longer than a journey's shortened waits.
        self.app.window(timeout=max(TIMEOUT, 20))
        return self.app

    def _fake_clock(self, env):
        """Every start of the application begins at the journey's clock, read in its TZ, and the
        clock runs on from there; the main loop's timers keep the real monotonic time."""
        import glob
        libraries = glob.glob("/usr/lib/*/faketime/libfaketimeMT.so.1")
        if not libraries:
            raise JourneyError("libfaketime is not installed here: scripts/deps installs it")
        env.update(LD_PRELOAD=libraries[0], FAKETIME=f"@{self.clock}",
                   FAKETIME_DONT_FAKE_MONOTONIC="1", NO_FAKE_STAT="1")
        # In the sanitized build the address checker wants to be the first library loaded; the
        # clock library only replaces time calls, so the order does no harm there.
        options = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (options + ":" if options else "") + "verify_asan_link_order=0"

    def _turn_off_today_on_start(self):
        """The Today panel opens by itself at the first start of a day with something dated: a
        journey that does not look at it keeps the setting off, in a preference file of its own
        (one the journey wrote itself is left as it is)."""
        folder = os.path.join(self.data_home, APP_ID)
        path = os.path.join(folder, "preferences.json")
        if os.path.exists(path):
            return
        os.makedirs(folder, mode=0o700, exist_ok=True)
        os.chmod(folder, 0o700)
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w") as out:
            json.dump({"show_today_on_first_run": False}, out)

    def restart(self, *arguments):
        """Ends the running application (SIGTERM, status 0) and starts it again on the same data."""
        self.app.stop()
        return self.start(*arguments)

    def start_notification_server(self):
        """Serves the desktop's notifications from this process (see NotificationServer) for the
        application started after this."""
        self.notifications = NotificationServer(self.env["DBUS_SESSION_BUS_ADDRESS"])
        return self.notifications

    def sign_in_as_earlier_version(self, email, name, token):
        """What an earlier version left for a signed-in user: the account in the preferences and
        the session's token in the clear beside it. The application takes the session over at
        start (and moves the token into the secret service when one runs)."""
        folder = os.path.join(self.data_home, APP_ID)
        os.makedirs(folder, exist_ok=True)
        preferences = {
            "auth_email": email,
            "auth_name": name,
            "auth_has_password": True,
            "local_data_belongs_to_account": True,
            "local_data_owner_email": email,
            "auth_token": token,
            "auth_token_type": "Bearer",
        }
        with open(os.path.join(folder, "preferences.json"), "w") as out:
            json.dump(preferences, out)

    def preferences(self):
        """The application's preference file as it is on disk now."""
        path = os.path.join(self.data_home, APP_ID, "preferences.json")
        if not os.path.exists(path):
            return {}
        with open(path) as f:
            return json.load(f)

    def start_backend(self, routes):
        """Starts the fake backend with the scripted routes (see tools/fake_backend); the app
        started after this talks to it."""
        self.backend = FakeBackendProcess(routes, self.root)
        return self.backend

    def vurn_dump(self, box):
        """The frames of a box file, as tools/vurn_dump prints them; fails on a damaged file."""
        path = os.path.join(self.store_folder, f"{box}.vurn")
        if not os.path.exists(path):
            return []
        out = subprocess.run([os.path.join(BIN_DIR, "vurn_dump"), path], check=True,
                             capture_output=True, text=True).stdout
        lines = [json.loads(line) for line in out.splitlines()]
        if lines[-1].get("firstBadFrame") is not None:
            raise JourneyError(f"the box {box} is damaged from byte {lines[-1]['firstBadFrame']}")
        return lines[:-1]

    def stored_values(self, box):
        """The box as it stands: the value of the last frame of every live key, by key."""
        latest = {}
        for frame in self.vurn_dump(box):
            if frame.get("deleted"):
                latest.pop(frame["key"], None)
            else:
                latest[frame["key"]] = frame["value"]
        return latest

    def screenshot(self, path):
        from gi.repository import Gdk
        root = Gdk.get_default_root_window()
        pixbuf = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
        pixbuf.savev(path, "png", [], [])

    def log(self):
        path = os.path.join(self.root, "desktop_host.log")
        return open(path, errors="replace").read() if os.path.exists(path) else ""

    def all_logs(self):
        """What every desktop_host of this journey wrote, a second start's included."""
        texts = []
        for name in ("desktop_host.log", "desktop_host-again.log"):
            path = os.path.join(self.root, name)
            if os.path.exists(path):
                texts.append(open(path, errors="replace").read())
        return "\n".join(texts)

    def start_tray_watcher(self):
        """Serves a tray host's watcher (see TrayWatcher) for the application started after this."""
        self.tray = TrayWatcher(self.env["DBUS_SESSION_BUS_ADDRESS"])
        return self.tray

    def launch_again(self, *arguments):
        """Starts desktop_host once more on this desktop and data while it runs; returns the
        second process's exit status."""
        log = open(os.path.join(self.root, "desktop_host-again.log"), "ab")
        process = subprocess.Popen([os.path.join(BIN_DIR, "desktop_host"), *arguments],
                                   env=self.env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        if not _wait(lambda: process.poll() is not None):
            process.kill()
            process.wait()
            raise JourneyError("the second desktop_host did not end")
        return process.returncode


class NotificationServer:
    """A stand-in for the desktop's notification service, on the journey's session bus and served
    from this process while it waits (every find, absent and _pump): it records each Notify call,
    says that it reads markup in bodies, numbers notifications as a server does and clicks them."""

    NAME = "org.freedesktop.Notifications"
    PATH = "/org/freedesktop/Notifications"
    INTERFACE = """<node><interface name="org.freedesktop.Notifications">
      <method name="GetCapabilities"><arg type="as" direction="out"/></method>
      <method name="GetServerInformation"><arg type="s" direction="out"/>
        <arg type="s" direction="out"/><arg type="s" direction="out"/>
        <arg type="s" direction="out"/></method>
      <method name="CloseNotification"><arg type="u" direction="in"/></method>
      <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/>
        <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
        <arg type="as" direction="in"/><arg type="a{sv}" direction="in"/>
        <arg type="i" direction="in"/><arg type="u" direction="out"/></method>
    </interface></node>"""

    def __init__(self, address):
        from gi.repository import Gio, GLib
        self._glib = GLib
        self.calls = []
        self._last_id = 0
        self._connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        node = Gio.DBusNodeInfo.new_for_xml(self.INTERFACE)
        self._connection.register_object(self.PATH, node.interfaces[0], self._call, None, None)
        reply = self._connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            GLib.Variant("(su)", (self.NAME, 4)), GLib.VariantType("(u)"), 0, -1, None)
        if reply.unpack()[0] != 1:
            raise JourneyError("the stand-in notification server did not get its bus name")

    def _call(self, connection, sender, path, interface, method, parameters, invocation):
        GLib = self._glib
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body", "body-markup"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "journeys", "1", "1.2")))
        elif method == "CloseNotification":
            invocation.return_value(None)
        else:
            app_name, replaces, icon, summary, body, actions, hints, timeout = parameters.unpack()
            if not replaces:
                self._last_id += 1
            notification_id = replaces or self._last_id
            self.calls.append({"id": notification_id, "app_name": app_name, "replaces": replaces,
                               "summary": summary, "body": body, "actions": actions,
                               "hints": hints, "timeout": timeout})
            invocation.return_value(GLib.Variant("(u)", (notification_id,)))

    def wait_for_calls(self, count, timeout):
        """The Notify calls once there are `count` of them; fails after `timeout` seconds."""
        if not _wait(lambda: len(self.calls) >= count, timeout):
            raise JourneyError(f"{len(self.calls)} notifications within {timeout:g} s, "
                               f"expected {count}: {self.calls}")
        return self.calls

    def click(self, notification_id, token="journey-activation-token"):
        """Clicks the notification as a user would: the activation token, the default action,
        then the notification closes."""
        GLib = self._glib
        for member, values, signature in (("ActivationToken", (notification_id, token), "(us)"),
                                          ("ActionInvoked", (notification_id, "default"), "(us)"),
                                          ("NotificationClosed", (notification_id, 2), "(uu)")):
            self._connection.emit_signal(None, self.PATH, "org.freedesktop.Notifications", member,
                                         GLib.Variant(signature, values))
        self._connection.flush_sync(None)

    def close(self):
        self._connection.close_sync(None)


class TrayWatcher:
    """A stand-in for the desktop's tray (a StatusNotifier watcher with a host registered), on the
    journey's session bus and served from this process while it waits: it records the items that
    register and chooses entries of their menus as a panel does on a click."""

    NAME = "org.kde.StatusNotifierWatcher"
    PATH = "/StatusNotifierWatcher"
    INTERFACE = """<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
      <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
      <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
      <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
      <property name="ProtocolVersion" type="i" access="read"/>
      <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
      <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
      <signal name="StatusNotifierHostRegistered"/>
      <signal name="StatusNotifierHostUnregistered"/>
    </interface></node>"""

    def __init__(self, address):
        from gi.repository import Gio, GLib
        self._glib = GLib
        self.items = []
        self.host_asked = False
        self._connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        node = Gio.DBusNodeInfo.new_for_xml(self.INTERFACE)
        self._connection.register_object(self.PATH, node.interfaces[0], self._call,
                                         self._property, None)
        reply = self._connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            GLib.Variant("(su)", (self.NAME, 4)), GLib.VariantType("(u)"), 0, -1, None)
        if reply.unpack()[0] != 1:
            raise JourneyError("the stand-in tray watcher did not get its bus name")

    def _call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            item = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
            self.items.append(item)
            # What it learns of the host counts from its own question on.
            self.host_asked = False
            connection.emit_signal(None, self.PATH, self.NAME, "StatusNotifierItemRegistered",
                                   self._glib.Variant("(s)", (item[0] + item[1],)))
        invocation.return_value(None)

    def _property(self, connection, sender, path, interface, name):
        GLib = self._glib
        if name == "IsStatusNotifierHostRegistered":
            self.host_asked = True
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return GLib.Variant("as", [bus + path for bus, path in self.items])

    def registered(self):
        """How many items have registered so far; item(after=...) waits for a later one."""
        return len(self.items)

    def item(self, after=0):
        """The application's item once it has registered and learnt that a host shows it; with
        `after` (registered() before a restart), an item registered since."""
        if not _wait(lambda: len(self.items) > after and self.host_asked):
            raise JourneyError("no tray item registered")
        _pump(0.2)
        return self.items[-1]

    def _get(self, destination, path, interface, name):
        reply = self._connection.call_sync(
            destination, path, "org.freedesktop.DBus.Properties", "Get",
            self._glib.Variant("(ss)", (interface, name)), None, 0, 5000, None)
        return reply.unpack()[0]

    def item_property(self, name):
        """A property of the item, as a panel reads it ("Title", "IconName")."""
        bus, path = self.item()
        return self._get(bus, path, "org.kde.StatusNotifierItem", name)

    def menu(self):
        """The item's menu entries as (id, label), separators as (id, "-")."""
        bus, _ = self.item()
        menu_path = self.item_property("Menu")
        reply = self._connection.call_sync(
            bus, menu_path, "com.canonical.dbusmenu", "GetLayout",
            self._glib.Variant("(iias)", (0, -1, [])), None, 0, 5000, None)
        _, (_, _, children) = reply.unpack()
        entries = []
        for child_id, properties, _ in children:
            if properties.get("type") == "separator":
                entries.append((child_id, "-"))
            else:
                entries.append((child_id, properties.get("label", "")))
        return entries

    def click(self, label):
        """Chooses the menu entry with that label, as a click in the panel's menu does."""
        bus, _ = self.item()
        found = [child_id for child_id, text in self.menu() if text == label]
        if not found:
            raise JourneyError(f"no tray menu entry '{label}'; entries: {self.menu()}")
        self._connection.call_sync(
            bus, self.item_property("Menu"), "com.canonical.dbusmenu", "Event",
            self._glib.Variant("(isvu)", (found[0], "clicked", self._glib.Variant("i", 0), 0)),
            None, 0, 5000, None)

    def activate(self):
        """Clicks the icon with the left button, as a panel does: the item's Activate call."""
        bus, path = self.item()
        try:
            self._connection.call_sync(bus, path, "org.kde.StatusNotifierItem", "Activate",
                                       self._glib.Variant("(ii)", (0, 0)), None, 0, 5000, None)
        except Exception as error:
            raise JourneyError(f"the tray item refused the click: {error}")

    def close(self):
        self._connection.close_sync(None)


class FakeBackendProcess:
    def __init__(self, routes, folder):
        script = os.path.join(folder, "backend-script.json")
        self.requests_file = os.path.join(folder, "backend-requests.jsonl")
        with open(script, "w") as out:
            json.dump({"routes": routes}, out)
        self.process = subprocess.Popen([os.path.join(BIN_DIR, "fake_backend"), script,
                                         self.requests_file], stdout=subprocess.PIPE, text=True)
        self.url = self.process.stdout.readline().strip()
        if not self.url:
            raise JourneyError("fake_backend did not start")

    def stop(self):
        """Ends the backend; returns the requests it received."""
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(TIMEOUT)
        if not os.path.exists(self.requests_file):
            return []
        with open(self.requests_file) as lines:
            return [json.loads(line) for line in lines]

    def stop_with_one_request(self, path, token):
        """Ends the backend; the body of the one request it received for `path`, which carried
        the session `token`."""
        asked = [r for r in self.stop() if r["path"] == path]
        if len(asked) != 1:
            raise JourneyError(f"{len(asked)} requests to {path}, expected one")
        if asked[0]["headers"].get("Authorization") != f"Bearer {token}":
            raise JourneyError(f"the request to {path} did not carry the user's session")
        return json.loads(asked[0]["body"])


_journeys = []


def journey(function=None, *, locale=None, keyring=False, today_on_start=False, clock=None):
    """Marks a function taking a Session as a journey of this file; `@journey(locale=...)` runs
    it on a desktop with that locale (see Session), `@journey(keyring=True)` with an unlocked
    secret service, so that a session kept in it survives a restart; `@journey(today_on_start=
    True)` lets the Today panel open by itself at the first start of a day (off otherwise);
    `@journey(clock="2026-12-13 17:00:00")` starts the application at that local time (the TZ the
    journey sets) at each start, its clock running on from there."""
    def mark(f):
        f.clock = clock
        f.locale = locale
        f.keyring = keyring
        f.today_on_start = today_on_start
        _journeys.append(f)
        return f
    return mark(function) if function else mark


def check_no_toolkit_criticals(session):
    """Fails the journey on any critical message of the toolkit or its libraries (Gtk-CRITICAL,
    GLib-GObject-CRITICAL, ...) in what the application wrote: each is a fault of the
    application, even when nothing on screen shows it."""
    import re
    critical = re.compile(r"\b[\w.-]+-CRITICAL \*\*")
    found = [line for line in session.all_logs().splitlines() if critical.search(line)]
    if found:
        raise JourneyError("the application logged criticals:\n" + "\n".join(found[:10]))


def run_journey(function):
    """Runs one journey in a fresh session; on failure saves a screenshot and the app's output.
    Returns None when it passed, else the failure text (which names the screenshot)."""
    name = function.__name__
    with Session(name, getattr(function, "locale", None), getattr(function, "keyring", False),
                 getattr(function, "today_on_start", False),
                 getattr(function, "clock", None)) as session:
        try:
            function(session)
            if session.app:
                session.app.stop()
            check_no_toolkit_criticals(session)
            return None
        except Exception as error:
            os.makedirs(ARTIFACTS_DIR, exist_ok=True)
            shot = os.path.abspath(os.path.join(ARTIFACTS_DIR, f"e2e-{name}.png"))
            try:
                session.screenshot(shot)
            except Exception as shot_error:  # The report matters more than the picture.
                shot = f"(no screenshot: {shot_error})"
            detail = "".join(traceback.format_exception(type(error), error, error.__traceback__))
            if not isinstance(error, JourneyError):
                detail = f"{type(error).__name__}: {error}\n{detail}"
            else:
                detail = f"{error}\n{detail}"
            return (f"journey {name} failed: {detail}screenshot: {shot}\n"
                    f"desktop_host output:\n{session.log()}")


def main():
    """Runs the journeys of the calling file, each in its own process (libatspi binds to one
    desktop per process); `--only NAME` runs one of them in this process."""
    if len(sys.argv) == 3 and sys.argv[1] == "--only":
        function = next(f for f in _journeys if f.__name__ == sys.argv[2])
        failure = run_journey(function)
        if failure:
            print(failure, file=sys.stderr)
            sys.exit(1)
        print(f"journey {function.__name__} passed")
        return
    status = 0
    for function in _journeys:
        result = subprocess.run([sys.executable, sys.argv[0], "--only", function.__name__])
        status = status or result.returncode
    sys.exit(status)
