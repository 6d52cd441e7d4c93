""""Use locally" holds from the moment it is chosen: the application ended right after it (the
window closed, "Quit" in the tray, the end signal of a log-out) while the secret service has not
answered yet starts again in guest mode, not on the welcome screen. The service is held still
for that moment (as a busy or hanging keyring daemon is), so the ending always comes first."""

import os
import signal

from closing_typing_support import leave
from harness import APP_ID, JourneyError, journey, main

# The tray last: with a tray, closing the window only hides it.
EXITS = ["window closed", "signal", "tray"]


def first_start_again(s):
    """The data of a first start: no choice made yet."""
    path = os.path.join(s.data_home, APP_ID, "preferences.json")
    if os.path.exists(path):
        os.remove(path)


@journey(keyring=True)
def use_locally_is_kept_when_the_application_ends_right_after(s):
    for exit in EXITS:
        first_start_again(s)
        if exit == "tray":
            s.start_tray_watcher()
        known = s.tray.registered() if s.tray else 0
        app = s.start()
        app.click("push_button", "Start without an account")
        app.find("push_button", "Use locally")
        os.kill(s.keyring_daemon.pid, signal.SIGSTOP)
        try:
            app.click("push_button", "Use locally")
            app.find("push_button", "Tasks")
            leave(s, app, exit, known)
        finally:
            os.kill(s.keyring_daemon.pid, signal.SIGCONT)

        app = s.start()
        try:
            app.find("push_button", "Tasks")
            app.absent("push_button", "Start without an account")
        except JourneyError as error:
            raise JourneyError(f"'Use locally' was not kept when the application ended right "
                               f"after it ({exit}): {error}") from error
        app.stop()


if __name__ == "__main__":
    main()
