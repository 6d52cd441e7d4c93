"""Keyboard focus on the account page and the pages it opens, read back as a screen reader hears
it: a guest on a German desktop and a signed-in user on a French one reach the page and each of
its pages from the keyboard, and Back or Escape gives the focus to the row or the avatar that
opened them."""

from account_support import signed_in_routes
from harness import journey, main
from keyboard_focus import FocusWatch, start_as_guest


def account_subpages(s, app, focus, rows):
    """Each row of the account page opens its page with the focus in it; its Back and Escape
    both give the focus back to the row."""
    keys = s.keyboard
    for key in rows:
        row = focus.tab_to(keys, app, "push_button", s.text(key))
        focus.press(keys, app, "Return")
        focus.tab_to(keys, app, "push_button", s.text("windowBack"))
        focus.press(keys, app, "Return", "push_button", row.name)
        focus.press(keys, app, "Return")
        focus.press(keys, app, "Escape", "push_button", row.name)


@journey(locale="de_DE.UTF-8")
def a_german_guest_goes_through_the_account_pages(s):
    focus = FocusWatch()
    keys = s.keyboard
    app = start_as_guest(s, focus)
    account = focus.tab_to(keys, app, "push_button", s.text("account"))
    focus.press(keys, app, "Return")
    account_subpages(s, app, focus, ["trashTitle", "portabilityTitle", "help"])

    # The options row opens the settings list over the page, and the list a dialog of a row;
    # Escape from either is back on the options row.
    options = focus.tab_to(keys, app, "push_button", s.text("accountOptions"))
    focus.press(keys, app, "Return", "push_button", s.text("themeMode"))
    focus.press(keys, app, "Escape", "push_button", options.name)
    focus.press(keys, app, "Return", "push_button", s.text("themeMode"))
    focus.press(keys, app, "Return", "radio_button")
    focus.press(keys, app, "Escape", "push_button", options.name)

    # The page's own back arrow and Escape give the focus back to the avatar.
    focus.tab_to(keys, app, "push_button", s.text("windowBack"))
    focus.press(keys, app, "Return", "push_button", account.name)
    focus.press(keys, app, "Return")
    focus.press(keys, app, "Escape", "push_button", account.name)


@journey(locale="fr_FR.UTF-8", keyring=True)
def a_french_user_comes_back_from_the_lists_shared_with_them(s):
    s.set_layout("fr")
    waiting = [{"id": "inv-team", "module": "tasks", "list_name": "Équipe", "inviter_name": "Bo",
                "inviter_email": "bo@example.com", "expires_at": "2030-01-01T00:00:00Z"}]
    invitations = [
        {"method": "GET", "path": "/api/sharing/invitations", "json": {"invitations": waiting}},
        {"method": "POST", "path": "/api/sharing/invitations/inv-team/decline", "json": {}},
    ]
    s.start_backend(signed_in_routes("ann@example.com", "Ann", invitations))
    s.sign_in_as_earlier_version("ann@example.com", "Ann", "tok-ann")
    focus = FocusWatch()
    keys = s.keyboard
    app = s.start()
    app.resize(1500, 1050)
    focus.expect(app)
    account = focus.tab_to(keys, app, "push_button", s.text("account"))
    focus.press(keys, app, "Return")
    # An invitation declined from the keyboard goes with the button that had the focus; the
    # focus stays on the page.
    shared = focus.tab_to(keys, app, "push_button", s.text("invitationsTitle"))
    focus.press(keys, app, "Return")
    focus.tab_to(keys, app, "push_button", s.text("invitationsDecline"))
    focus.press(keys, app, "Return")
    app.find("label", s.text("invitationsEmpty"))
    focus.expect(app, "push_button", s.text("windowBack"))
    focus.press(keys, app, "Escape", "push_button", shared.name)
    account_subpages(s, app, focus, ["invitationsTitle", "accountSecurity"])
    # The log-out question is answered or left from the keyboard too.
    logout = focus.tab_to(keys, app, "push_button", s.text("accountLogout"))
    focus.press(keys, app, "Return")
    focus.press(keys, app, "Escape", "push_button", logout.name)
    focus.press(keys, app, "Escape", "push_button", account.name)


if __name__ == "__main__":
    main()
