"""Desktops whose locale writes a decimal comma: the application opens in the desktop's language,
keeps a new task across a restart, and writes its machine texts (stylesheets, the preference
file, the start-up line) with a "." in every number."""

import json
import os
import re

import harness
from harness import journey, main

START_LINE = re.compile(r"start-up \(monotonic ms\): first frame (\S+), ready (\S+), finished (\S+)")


def keeps_a_task(s, title):
    app = s.start()
    # Tall enough for every field of the task sheet without scrolling it.
    app.resize(1500, 1050)
    app.click("push_button", s.text("startWithoutAccount"))
    app.click("push_button", s.text("startWithoutAccountAction"))
    app.click("push_button", s.text("tasks"))
    app.click("push_button", s.text("taskNew"))
    app.find("text", s.text("taskTextHint")).type(title)
    close = s.text("dialogCloseTooltip")
    app.click("push_button", close)
    app.absent("push_button", close)
    app.find("list_item", title)

    app = s.restart()
    app.find("list_item", title)
    assert any(title in json.dumps(frame, ensure_ascii=False) for frame in s.vurn_dump("tasks")), \
        "the task is not in the tasks box"

    # Every stylesheet loaded; the start-up line and the preference file read as a machine does.
    if not harness._wait(lambda: len(START_LINE.findall(s.log())) == 2):
        raise harness.JourneyError(f"no start-up line after each start:\n{s.log()}")
    assert "did not load" not in s.log(), s.log()
    for times in START_LINE.findall(s.log()):
        for value in times:
            assert re.fullmatch(r"\d+\.\d", value), f"start-up time written as {value!r}"
    with open(os.path.join(s.data_home, harness.APP_ID, "preferences.json"), encoding="utf-8") as f:
        json.load(f)


@journey(locale="de_DE.UTF-8")
def german_desktop_opens_and_keeps_a_task(s):
    keeps_a_task(s, "Milch kaufen")


@journey(locale="fr_FR.UTF-8")
def french_desktop_opens_and_keeps_a_task(s):
    keeps_a_task(s, "Acheter du pain")


if __name__ == "__main__":
    main()
