"""What journeys through the main view share."""

MODULES = ["Tasks", "Notes", "Documents", "Events", "Scratchpad"]


def expect_page(app, module):
    """The page shown is the module's, and only that one (the cross-fade has ended)."""
    app.find("panel", module)
    for other in MODULES:
        if other != module:
            app.absent("panel", other)
