"""What was typed into a sheet without a title is kept when the window is closed (no tray) or the
end signal of a log-out comes: nobody is left to answer whether to discard it (the cases:
closing_typing_support.py)."""

from closing_typing_support import untitled_typing_survives
from harness import journey, main


@journey
def untitled_typing_survives_the_window_closed_and_the_end_signal(s):
    untitled_typing_survives(s, ["window closed", "signal"])


if __name__ == "__main__":
    main()
