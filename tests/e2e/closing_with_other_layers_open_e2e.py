"""The window goes with a dialog, sheet, menu or page open on the documents, events or scratchpad
page: the application ends at once, with status 0 (the layers: layers_closing_support.py)."""

from harness import journey, main
from layers_closing_support import ends_cleanly_whatever_layer_is_open


@journey
def the_application_ends_cleanly_whatever_layer_is_open(s):
    ends_cleanly_whatever_layer_is_open(s, ("Documents", "Events", "Scratchpad"))


if __name__ == "__main__":
    main()
