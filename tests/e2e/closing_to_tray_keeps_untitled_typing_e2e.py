"""What was typed into a sheet without a title is kept when "Quit" is chosen in the tray (the
cases: closing_typing_support.py)."""

from closing_typing_support import untitled_typing_survives
from harness import journey, main


@journey
def untitled_typing_survives_quit_in_the_tray(s):
    untitled_typing_survives(s, ["tray"])


if __name__ == "__main__":
    main()
