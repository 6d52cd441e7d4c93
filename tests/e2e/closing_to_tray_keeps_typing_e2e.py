"""Nothing typed is lost when "Quit" is chosen in the tray (the cases: closing_typing_support.py)."""

from closing_typing_support import typing_survives
from harness import journey, main


@journey
def typing_survives_quit_in_the_tray(s):
    typing_survives(s, ["tray"])


if __name__ == "__main__":
    main()
