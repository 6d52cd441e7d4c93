"""Nothing typed is lost when the window is closed (no tray) or the end signal of a log-out comes
(the cases: closing_typing_support.py)."""

from closing_typing_support import typing_survives
from harness import journey, main


@journey
def typing_survives_the_window_closed_and_the_end_signal(s):
    typing_survives(s, ["window closed", "signal"])


if __name__ == "__main__":
    main()
