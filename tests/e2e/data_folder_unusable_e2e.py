"""A data folder that cannot be opened (here a symbolic link to itself) is said as such, with
where it is and why, in place of an empty main view; no message about a setting not kept stands
in for it."""

import os

from harness import APP_ID, JourneyError, journey, main

TITLE = "The data folder cannot be used"
NOT_KEPT = ("This setting could not be saved on this device. It applies now but will be lost when "
            "the app closes.")


@journey(today_on_start=True)
def a_data_folder_that_cannot_be_opened_is_said(s):
    os.makedirs(s.data_home, exist_ok=True)
    folder = os.path.join(s.data_home, APP_ID)
    os.symlink(folder, folder)
    app = s.start()
    app.find("label", TITLE)
    message = [w.name for w in app.find_all("label") if w.name.startswith("Quorvel keeps")]
    if not message or folder not in message[0] or "symbolic links" not in message[0]:
        raise JourneyError(f"the message does not say where the folder is and why: {message}")
    for role, name in (("push_button", "Tasks"), ("label", NOT_KEPT)):
        if app.find_all(role, name):
            raise JourneyError(f"{role} '{name}' is shown beside the data folder's problem")


if __name__ == "__main__":
    main()
