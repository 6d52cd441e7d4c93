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
