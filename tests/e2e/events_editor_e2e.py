"""The event editor: a guest creates events with the add button, sets a time, reopens one, renames
and tags it, deletes another; after a restart the changes are there."""

import harness
from harness import JourneyError, journey, main

CLOSE = "Save and close. Long-press to close without saving."




def new_event(app, name):
    app.click("push_button", "New Event")
    app.find("label", "New Event")
    app.find("text", "Event name").type(name)


def save(app):
    app.click("push_button", CLOSE)
    app.absent("text", "Event name")


@journey
def a_guest_creates_changes_tags_and_deletes_events(s):
    app = s.start()
    # Tall enough for the whole editor without scrolling.
    app.resize(1900, 1060)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Events")
    app.click("push_button", "Day view")

    # A new event at a chosen time: today 14:30, an hour long.
    new_event(app, "Dentist")
    app.find_starting("push_button", "Start: ").click()
    app.click("push_button", "OK")  # the day picker: today
    app.find("spin_button", "hour").type("14")
    app.find("spin_button", "minute").type("30")
    app.click("push_button", "OK")
    start = app.find_starting("push_button", "Start: ")
    assert "2:30" in start.name, start.name
    assert "3:30" in app.find_starting("push_button", "End: ").name
    save(app)

    new_event(app, "Gym")
    save(app)

    # Reopened from the upcoming cards: renamed and tagged.
    app.click("push_button", "Upcoming Events")
    app.find_starting("push_button", "Dentist, ").click()
    app.find("label", "Edit Event")
    app.find("text", "Event name").type("Dentist appointment")
    app.click("push_button", "Select")
    # Enter in the field adds the tag.
    app.find("text", "New tag").type("Health").click()
    s.keyboard.press_keys("Return")
    app.find("check_box", "Health")
    app.click("push_button", "OK")
    app.find("label", "Health")
    save(app)
    app.find_starting("push_button", "Dentist appointment, ")

    # The other one is deleted.
    app.find_starting("push_button", "Gym, ").click()
    app.click("push_button", "Delete Event")
    app.find("label", "Delete this event?")
    app.click("push_button", "OK")
    app.absent_starting("push_button", "Gym, ")

    app = s.restart()
    app.resize(1900, 1060)
    app.find_starting("push_button", "Dentist appointment, ").click()
    assert "2:30" in app.find_starting("push_button", "Start: ").name
    app.find("label", "Health")
    app.absent_starting("push_button", "Gym, ")


if __name__ == "__main__":
    main()
