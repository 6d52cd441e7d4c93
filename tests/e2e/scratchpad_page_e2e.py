"""The scratchpad page: a guest writes a text through the composer, adds to it in its card, adds a
picture from the file chooser, makes a second page and turns back; after a restart the first page
holds the whole text and the picture."""

import harness
from harness import journey, main, wait_for
from notes_support import click_end_of, picture_file, type_into_file_chooser
from scratchpad_support import add_text, scroll_to

CARD_FIELD = "Start typing here..."


@journey
def guest_fills_a_scratchpad_page(s):
    app = s.start()
    app.resize(1500, 1050)
    app.click("push_button", "Start without an account")
    app.click("push_button", "Use locally")
    app.click("push_button", "Scratchpad")
    app.find("label", "Jot down anything...")
    app.find("label", "1/1")

    # A text through the composer, written with the keyboard.
    add_text(s, app, ["milk", "eggs"])
    card = app.find("text", CARD_FIELD)
    wait_for(lambda: card.text == "milk\neggs", "the text card")

    # More typed into the card, saved a moment after the last key.
    click_end_of(s, card)
    s.keyboard.press_keys("ctrl+End")
    s.keyboard.type_text(" and bread")
    wait_for(lambda: card.text == "milk\neggs and bread", "the typing in the card")
    harness._pump(0.5)

    # A picture from the file chooser: a picture card named after the file.
    path = picture_file(s, "harbour.png")
    app.click("push_button", "Add content")
    app.click("push_button", "Add file")
    type_into_file_chooser(app, s.keyboard, "Add file", path)
    app.find("label", "Take photo")
    scroll_to(s, app, [("label", "harbour.png")])

    # A second page, then back to the first.
    app.click("push_button", "Add scratchpad")
    app.find("label", "2/2")
    app.find("label", "Jot down anything...")
    app.click("push_button", "Previous page")
    app.find("label", "1/2")
    scroll_to(s, app, [("label", "harbour.png")])

    app = s.restart()
    app.resize(1500, 1050)
    app.click("push_button", "Scratchpad")
    app.find("label", "1/2")
    card = app.find("text", CARD_FIELD)
    wait_for(lambda: card.text == "milk\neggs and bread", "the kept text")
    app.find("push_button", "Open")
    scroll_to(s, app, [("label", "harbour.png")])


if __name__ == "__main__":
    main()
