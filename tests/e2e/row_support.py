"""Controls inside a row of a list: what journeys through list pages share."""

import harness
from harness import JourneyError


def inside(widget, role, name):
    """The showing widget of that role and name below `widget`."""
    node = widget.accessible
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        found = harness.Widget(child, f"{role} '{name}'")
        if child.get_role_name().replace(" ", "_") == role and child.get_name() == name:
            return found
        deeper = inside(found, role, name)
        if deeper:
            return deeper
    return None


def in_row(app, title, role, name):
    """The control of that role and name inside the list row named `title`."""
    found = inside(app.find("list_item", title), role, name)
    if found is None:
        raise JourneyError(f"the row '{title}' has no {role} '{name}'")
    return found


def beside(app, row_name, options_name):
    """The button named `options_name` on the same line as the button `row_name` (a left menu's
    list row and its options; the top bar may hold one of that name too)."""
    row = app.find("push_button", row_name)
    _, row_y, _, row_height = row.extents()
    middle = row_y + row_height // 2
    for button in app.find_all("push_button", options_name):
        _, y, _, height = button.extents()
        if y <= middle <= y + height:
            return button
    raise JourneyError(f"no '{options_name}' beside '{row_name}'")
