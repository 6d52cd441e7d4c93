"""Shortcuts on the keyboards of the interface's languages: on a French (AZERTY) keyboard, where
the number row types its digits only with Shift, and on a German (QWERTZ) one, Ctrl+1 to Ctrl+5
switch modules and Ctrl+K opens the palette on the keys that show them, and text is typed as the
layout has it."""

from harness import journey, main, wait_for
from shell_support import MODULES, expect_page

PALETTE = "Type a command, or search"


@journey
def shortcuts_work_on_french_and_german_keyboards(s):
    app = s.start()
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    expect_page(app, "Tasks")
    keys = s.keyboard
    for layout in ("fr", "de"):
        s.set_layout(layout)
        # From the first module to the last and back to the first: each one a change of page.
        for number in (2, 3, 4, 5, 1):
            keys.press_keys(f"ctrl+{number}")
            expect_page(app, MODULES[number - 1])
        keys.press_keys("ctrl+k")
        palette = app.find("entry", PALETTE)
        # Letters that move between these layouts, a digit behind Shift (AZERTY) and a sign
        # that needs Shift on one layout and not on the other.
        keys.type_text("Quiz yam 1!")
        # The palette searches as each key comes; under load it may still be behind the keys.
        wait_for(lambda: palette.text == "Quiz yam 1!", f"the typing on the {layout} keyboard")
        keys.press_keys("Escape")
        app.absent("entry", PALETTE)


if __name__ == "__main__":
    main()
