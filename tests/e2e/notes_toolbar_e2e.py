"""The note editor's toolbar as a person uses it: Undo and Redo are on whenever there is a step to
take back or to take again, the letters typed after an emoji from the picker follow the emoji,
and a picture chosen over selected text takes the text's place; the toolkit warns of nothing."""

import harness
from harness import JourneyError, journey, main
from notes_support import (choose_picture_file, click_end_of, picture_file, pictures_in,
                           start_new_note)


def sensitive(widget):
    return widget.accessible.get_state_set().contains(harness._atspi.StateType.SENSITIVE)


def wait_text(editor, condition, what):
    if not harness._wait(lambda: condition(editor.text)):
        raise JourneyError(f"{what}; the editor holds {editor.text!r}")


@journey
def a_guest_undoes_redoes_adds_an_emoji_and_a_picture_over_a_selection(s):
    picture = picture_file(s, "dock.png")
    keys = s.keyboard
    app = start_new_note(s)
    editor = app.find("text", "Edit Note")
    click_end_of(s, editor)
    keys.type_text("Ropes")
    wait_text(editor, lambda text: text.startswith("Ropes"), "typing did not reach the editor")
    undo = app.find("push_button", "Undo")
    redo = app.find("push_button", "Redo")
    if not harness._wait(lambda: sensitive(undo) and not sensitive(redo)):
        raise JourneyError(f"after typing: Undo on {sensitive(undo)}, Redo on {sensitive(redo)}")

    undo.click()
    wait_text(editor, lambda text: "Ropes" not in text, "Undo did not take the typing back")
    if not harness._wait(lambda: sensitive(redo)):
        raise JourneyError("after Undo, Redo stays off")
    redo.click()
    wait_text(editor, lambda text: text.startswith("Ropes"), "Redo did not bring the typing back")
    if not harness._wait(lambda: sensitive(undo)):
        raise JourneyError("after Redo, Undo stays off")

    # The emoji goes in at the caret, and the keys go on writing after it.
    click_end_of(s, editor)
    app.click("push_button", "Insert emoji")
    app.find("push_button", "\U0001F525")
    # The first of the popular ones; the same emoji comes again in a group further down.
    min(app.find_all("push_button", "\U0001F525"), key=lambda cell: cell.extents()[1]).click()
    harness._wait(lambda: not app.find_all("push_button", "\U0001F525"))
    keys.type_text(" ok")
    wait_text(editor, lambda text: text.startswith("Ropes\U0001F525 ok"),
              "the letters typed after the emoji went elsewhere")

    # A picture chosen over the selected line stands in its place.
    keys.press_keys("shift+Home")
    choose_picture_file(app, keys, picture)
    if not pictures_in(editor):
        raise JourneyError(f"no picture in the editor; its text: {editor.text!r}")
    wait_text(editor, lambda text: "Ropes" not in text, "the selected text stayed beside the picture")

    # The editor opened and formatted without a toolkit warning.
    warnings = [line for line in s.all_logs().splitlines() if "Gtk-WARNING" in line]
    if warnings:
        raise JourneyError("the toolkit warned:\n" + "\n".join(warnings[:5]))


if __name__ == "__main__":
    main()
