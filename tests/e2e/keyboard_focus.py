"""Where the keyboard focus is, as assistive technology learns it: the object that last announced
the focus (the focus event) and says so itself (STATE_FOCUSED). A screen reader speaks that object,
so it must have a name, show on screen and lie in the layer on top (the dialog or sheet opened
last, else the page shown): keys typed there go where the person sees them going.

    focus = FocusWatch()                        # before s.start(): no announcement is missed
    app = s.start()
    focus.expect(app, "text", "Email")          # after an open, a close, a shortcut
    focus.tab(s.keyboard, app)                  # Tab, then the same checks on the next stop
"""

import harness
from harness import JourneyError, Widget

def _states(accessible):
    try:
        return accessible.get_state_set()
    except Exception:  # Gone meanwhile.
        return None


def _has(accessible, state):
    states = _states(accessible)
    return states is not None and states.contains(state)


def _ancestors(accessible):
    chain, node = [], accessible
    while True:
        try:
            node = node.get_parent()
        except Exception:  # Gone meanwhile.
            return chain
        if node is None or node.get_role() == harness._atspi.Role.APPLICATION:
            return chain
        chain.append(node)


def _role(accessible):
    try:
        return harness._role_name(accessible)
    except Exception:  # Gone meanwhile (a dialog removed after its fade-out).
        return ""


def top_layer(overlay):
    """The child of the window's layered pane that owns the keyboard: the last dialog or sheet
    (a glass pane) that is shown and within reach, else the page stack."""
    Atspi = harness._atspi
    children = [overlay.get_child_at_index(i) for i in range(overlay.get_child_count())]
    for child in reversed(children):
        if (child is not None and _role(child) == "glass_pane" and
                _has(child, Atspi.StateType.SHOWING) and _has(child, Atspi.StateType.SENSITIVE)):
            return child
    return children[0] if children else None


class FocusWatch:
    """Hears every focus announcement of the desktop from its making on."""

    def __init__(self):
        Atspi = harness._atspi
        if Atspi is None:
            raise JourneyError("FocusWatch needs the journey's desktop: make it inside the journey")
        self.heard = 0
        self.last = None
        self._listener = Atspi.EventListener.new(self._hear)
        self._listener.register("object:state-changed:focused")

    def _hear(self, event):
        if event.detail1:
            self.heard += 1
            self.last = event.source

    def _problem(self, app, role, name, outside_layers):
        """None when the focus is as it must be, else what is wrong."""
        Atspi = harness._atspi
        source = self.last
        if source is None:
            return "nothing announced the focus"
        try:
            pid = source.get_process_id()
            description = harness._describe(source)
            found_role, found_name = _role(source), source.get_name() or ""
        except Exception:
            return "the object that announced the focus went away"
        if pid != app.process.pid:
            return f"{description} of another process announced the focus"
        # A menu's entry never holds the window's focus: the menu shows it selected instead.
        held = Atspi.StateType.SELECTED if found_role == "menu_item" else Atspi.StateType.FOCUSED
        if not _has(source, held):
            return f"{description} announced the focus but does not say it has it"
        if not found_name.strip() or harness.unreadable(found_name):
            return f"the focus is on {description}, which has no name a person can hear"
        if not _has(source, Atspi.StateType.SHOWING):
            return f"the focus is on {description}, which is not shown"
        rect = Atspi.Component.get_extents(source, Atspi.CoordType.SCREEN)
        if rect.width <= 0 or rect.height <= 0:
            return f"the focus is on {description}, which has no area on the screen"
        if (role is not None and found_role != role) or (name is not None and found_name != name):
            return f"the focus is on {description}, not on {role or 'an object'} '{name or ''}'"
        if not outside_layers:
            chain = _ancestors(source)
            overlay = next((node for node in chain if _role(node) == "layered_pane"), None)
            if overlay is None:
                return f"the focus is on {description}, outside the window's layers"
            layer = chain[chain.index(overlay) - 1] if chain.index(overlay) > 0 else source
            top = top_layer(overlay)
            if layer != top:
                return (f"the focus is on {description}, in a layer below the one on top "
                        f"({harness._describe(top)})")
            if _role(top) != "glass_pane":
                # The pages: the one pushed last is shown, those below it wait.
                pages = top.get_child_count()
                shown = top.get_child_at_index(pages - 1) if pages else None
                if shown is not None and shown not in chain:
                    return f"the focus is on {description}, on a page below the one shown"
        return None

    def expect(self, app, role=None, name=None, after=None, outside_layers=False, timeout=None):
        """The focused object once it is as it must be (see the module's text), and when given
        the one of that role and name; `after` is the count of announcements heard before the
        step that moves the focus, so that one from before it does not count. `outside_layers`
        for a menu, which is a window of its own."""
        problem = [None]

        def settled():
            if after is not None and self.heard <= after:
                problem[0] = "no new object announced the focus"
                return None
            problem[0] = self._problem(app, role, name, outside_layers)
            return self.last if problem[0] is None else None

        source = harness._wait(settled, timeout)
        if source is None:
            raise JourneyError(f"keyboard focus: {problem[0]}")
        return Widget(source, harness._describe(source))

    def press(self, keyboard, app, chord, role=None, name=None, **checks):
        """Presses keys ("Tab", "ctrl+1", "Escape") and returns where the focus then is."""
        before = self.heard
        keyboard.press_keys(chord)
        return self.expect(app, role, name, after=before, **checks)

    def tab(self, keyboard, app, role=None, name=None, backwards=False, **checks):
        return self.press(keyboard, app, "shift+Tab" if backwards else "Tab", role, name, **checks)

    def tab_to(self, keyboard, app, role, name, backwards=False, limit=60):
        """Tabs on, checking every stop, until the focus is on that control."""
        stops = []
        for _ in range(limit):
            if self.last is not None and self._problem(app, role, name, False) is None:
                return self.expect(app, role, name)
            stops.append(self.tab(keyboard, app, backwards=backwards).description)
        raise JourneyError(f"Tab never reached {role} '{name}'; it stopped on {stops}")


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


def tab_to_starting(s, app, focus, prefix, limit=60):
    """Tabs on, checking every stop, to the control whose name starts with `prefix`."""
    stops = []
    for _ in range(limit):
        stop = focus.tab(s.keyboard, app)
        if stop.name.startswith(prefix):
            return stop
        stops.append(stop.name)
    raise JourneyError(f"Tab never reached '{prefix}…': {stops}")
