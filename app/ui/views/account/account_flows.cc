// The account page's sheet and dialogs: the picture source, the name and the log-out.

#include "app/bootstrap/app_bootstrap.h"
#include "app/common/async/spawn.h"
#include "app/providers/account_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/sync_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/views/account/account_parts.h"
#include "app/ui/views/account/account_view.h"
#include "toolkit/error_reporting.h"

namespace quorvel::ui {
namespace {

// There is no value for a dismissed sheet: that arrives as an empty optional.
enum class AvatarSource { chooseFile, remove };
// Cancel is a button of its own here, yet runLogOut() treats it just like a dialog closed without
// an answer.
enum class LogOutAnswer { cancel, syncNow, logOut };

// A row of the picture source sheet: icon and text, in the error colour for the removal.
Gtk::Button* sheetRow(const char* icon, const std::string& text, bool destructive,
                      std::function<void()> pressed) {
  auto* glyph = Gtk::manage(new AppIcon(icon, 22));
  auto* label = Gtk::manage(new Gtk::Label(text));
  if (destructive) {
    glyph->get_style_context()->add_class("app-error-text");
    label->get_style_context()->add_class("app-error-text");
  }
  return choiceRow(*glyph, *label, std::move(pressed));
}

// The edit-name dialog's body and buttons: Save is busy while the account holder is.
class EditNameForm : public Gtk::Box {
 public:
  // The form keeps the dialog handle only weakly, since a save can finish after the dialog has
  // closed. Both buttons are created here but not packed: runEditName() hands them to the dialog
  // as its actions.
  EditNameForm(AccountProvider& account, const AppLocalizations& l10n, DialogHandle<bool>& handle)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6),
        account_(account),
        l10n_(l10n),
        handle_(handle.weak()) {
    caption_.set_text(l10n.accountNewName());
    caption_.set_xalign(0);
    setLabelFont(caption_, 12, 400);
    caption_.get_style_context()->add_class("app-muted");
    field_.set_text(account.name());
    // Enter goes to save() through the activate signal below, so it must not also press a default
    // button of the window.
    field_.set_activates_default(false);
    field_.set_width_chars(32);
    field_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_WORDS);
    setAccessible(field_, ATK_ROLE_TEXT, l10n.accountNewName());
    field_.signal_activate().connect([this] { save(); });
    // The message about a missing name goes away at the next edit, not at the next save.
    field_.signal_changed().connect([this] { error_.hide(); });
    error_.set_xalign(0);
    // Keeps a show_all() on the dialog from revealing the empty error line; only the explicit
    // show() in save() does.
    error_.set_no_show_all(true);
    setLabelFont(error_, 12, 400);
    error_.get_style_context()->add_class("app-error-text");
    pack_start(caption_, false, false);
    pack_start(field_, false, false);
    pack_start(error_, false, false);

    cancel_ = AppButton::moduleText(
        l10n.accountCancel(), [this] { closeIfOpen(handle_); }, &accountTabTheme());
    save_ = Gtk::manage(new BusyButton(l10n.accountSave(), [this] { save(); }));
    // Connected after save_ is built, because followBusy() dereferences it.
    account_.addListener(sigc::mem_fun(*this, &EditNameForm::followBusy));
    // Focused once shown, caret after the name.
    field_.signal_map().connect([this] {
      field_.grab_focus();
      // Taking the focus can select the whole text, and the next key would then replace the name.
      // Setting the position afterwards drops the selection and puts the caret at the end.
      field_.set_position(-1);
    });
    // Covers an account that is already loading when the dialog opens, before any notification
    // comes.
    followBusy();
  }

  Gtk::Button* cancelButton() const { return cancel_; }
  Gtk::Button* saveButton() const { return save_; }

 private:
  void followBusy() { save_->setBusy(account_.isLoading()); }

  void save() {
    // The disabled button does not stop Enter in the field, which also leads here, so a second
    // save is turned away while one is running.
    if (account_.isLoading()) return;
    const std::string name = trimmedText(field_.get_text());
    // A name with nothing left after trimming never reaches the provider: the error shows, the
    // field gets the focus back and the dialog stays open.
    if (name.empty()) {
      error_.set_text(l10n_.nameRequired());
      error_.show();
      field_.grab_focus();
      return;
    }
    spawn(saveName(&account_, name, handle_), "saving the account name");
  }

  // Static, with its own copies of the name and the weak handle, so that nothing after the await
  // touches the form, which may have been destroyed by then. Closing with true is what makes
  // runEditName() report the new name.
  static Task<void> saveName(AccountProvider* account, std::string name,
                             std::weak_ptr<DialogHandle<bool>> handle) {
    co_await account->updateName(std::move(name));
    // Closed only when still open: the page may have gone meanwhile.
    if (auto open = handle.lock(); open && open->isOpen()) open->close(true);
  }

  AccountProvider& account_;
  const AppLocalizations& l10n_;
  std::weak_ptr<DialogHandle<bool>> handle_;
  Gtk::Label caption_;
  Gtk::Entry field_;
  Gtk::Label error_;
  AppButton* cancel_ = nullptr;
  BusyButton* save_ = nullptr;
};

}  // namespace

Task<void> AccountView::runAvatarSheet() {
  // Taken before the first suspension. After each await the view may be gone, so the watch is
  // tested before any member is used again.
  auto watch = alive_.watch();
  // Pulled out of holders_ now, so that the steps after an await can reach the provider without
  // going through the view.
  AccountProvider& account = holders_.account;
  const AppLocalizations& l10n = catalog_.l10n();
  const bool hasAvatar = account.hasAvatar();
  auto answer = awaitDialog<AvatarSource>([&](DialogCallback<AvatarSource> done) {
    return showAppBottomSheet<AvatarSource>(
        *this,
        [&](DialogHandle<AvatarSource>& handle) -> Gtk::Widget* {
          auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
          column->set_margin_start(16);
          column->set_margin_end(16);
          column->set_margin_bottom(16);
          auto* title = Gtk::manage(new Gtk::Label(l10n.accountChooseAvatarSource()));
          title->set_xalign(0);
          title->set_margin_bottom(8);
          setLabelFont(*title, 16, 600);
          column->pack_start(*title, false, false);
          column->pack_start(*sheetRow("folder", l10n.accountChooseFile(), false,
                                       [&handle] { handle.close(AvatarSource::chooseFile); }),
                             false, false);
          // Without a picture the sheet offers the file row alone.
          if (hasAvatar) {
            column->pack_start(*sheetRow("delete", l10n.accountRemoveAvatar(), true,
                                         [&handle] { handle.close(AvatarSource::remove); }),
                               false, false);
          }
          column->show_all();
          return column;
        },
        std::move(done), true);
  });
  std::optional<AvatarSource> source = co_await answer;
  // Ends here both when the sheet was dismissed and when the page went away while it was open.
  if (!source || !watch) co_return;
  if (*source == AvatarSource::remove) {
    co_await account.removeAvatar();
    // The removal itself does not depend on the page; only the message does. The catalog is asked
    // again here, so the text is the one current after the wait.
    if (watch) showSnack(catalog_.l10n().accountAvatarRemoved());
    co_return;
  }
  const bool applied = co_await account.pickAvatarFromFile();
  // Three outcomes: a picture was applied and is confirmed, picking failed and is reported, or
  // neither, in which case nothing is shown and an error with another key stays with the provider.
  if (applied) {
    if (watch) showSnack(catalog_.l10n().accountAvatarUpdated());
  } else if (account.errorKey() == "avatarPickFailed") {
    // Cleared even when the page is gone, so that a failure reported as a short message does not
    // stay behind in the account state.
    account.clearError();
    if (watch) showSnack(catalog_.l10n().accountAvatarPickFailed());
  }
}

Task<void> AccountView::runEditName() {
  auto watch = alive_.watch();
  AccountProvider& account = holders_.account;
  const AppLocalizations& l10n = catalog_.l10n();
  auto answer = awaitDialog<bool>([&](DialogCallback<bool> done) {
    return showAppDialog<bool>(
        *this,
        [&](DialogHandle<bool>& handle) -> Gtk::Widget* {
          auto* form = Gtk::manage(new EditNameForm(account, l10n, handle));
          AppDialogParams params;
          params.title = l10n.accountEditName();
          params.content = form;
          // The buttons come from the form, because it has to switch Save between busy and ready
          // while it is shown in the dialog's action row.
          params.actions = {form->cancelButton(), form->saveButton()};
          params.tabTheme = &accountTabTheme();
          return Gtk::manage(new AppDialog(std::move(params)));
        },
        std::move(done));
  });
  std::optional<bool> saved = co_await answer;
  // Compared with true, so an empty answer and a false one both end without a message.
  if (saved == true && watch) showSnack(catalog_.l10n().accountNameUpdated());
}

Task<void> AccountView::runLogOut() {
  auto watch = alive_.watch();
  const AppLocalizations& l10n = catalog_.l10n();
  // Sync can be absent. The count is then 0 and the dialog looks as if nothing were waiting.
  SyncProvider* sync = holders_.sync;
  // Records the server never got go with the wipe: say how many, and offer to send them first.
  const size_t pending = sync ? sync->pendingUploadCount() : 0;
  auto answer = awaitDialog<LogOutAnswer>([&](DialogCallback<LogOutAnswer> done) {
    return showAppDialog<LogOutAnswer>(
        *this,
        [&](DialogHandle<LogOutAnswer>& handle) -> Gtk::Widget* {
          auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
          auto* confirm = wrappedLabel(l10n.accountLogoutConfirm(), 52);
          column->pack_start(*confirm, false, false);
          std::vector<Gtk::Widget*> actions;
          auto* cancel = AppButton::moduleText(
              l10n.accountCancel(), [&handle] { handle.close(LogOutAnswer::cancel); },
              &accountTabTheme());
          actions.push_back(cancel);
          // With 3 records waiting the dialog adds a warning that names 3 and puts the sync button
          // between Cancel and Log out; with 0 it has just those two.
          if (pending > 0) {
            auto* warning = Gtk::manage(
                new Gtk::Label(l10n.accountLogoutUnsynced(static_cast<int64_t>(pending))));
            wrapLeft(*warning, 52);
            warning->get_style_context()->add_class("app-error-text");
            setAccessible(*warning, ATK_ROLE_LABEL, warning->get_text());
            column->pack_start(*warning, false, false);
            auto* syncNow = AppButton::moduleText(
                l10n.syncNow(), [&handle] { handle.close(LogOutAnswer::syncNow); },
                &accountTabTheme());
            actions.push_back(syncNow);
          }
          auto* logOut = AppButton::redText(l10n.accountLogout(),
                                            [&handle] { handle.close(LogOutAnswer::logOut); });
          actions.push_back(logOut);
          AppDialogParams params;
          params.title = l10n.accountLogout();
          params.content = column;
          params.actions = actions;
          params.tabTheme = &accountTabTheme();
          return Gtk::manage(new AppDialog(std::move(params)));
        },
        std::move(done));
  });
  std::optional<LogOutAnswer> choice = co_await answer;
  if (!choice || *choice == LogOutAnswer::cancel) co_return;
  // Choosing to sync does not log out afterwards: the sync is started without being awaited and
  // the flow ends, so the user has to ask for the log-out again.
  if (*choice == LogOutAnswer::syncNow) {
    if (sync) spawn(sync->requestManualSync(), "syncing before logging out");
    co_return;
  }
  // What the rest needs is copied: the page may go while the session ends.
  AuthProvider& auth = holders_.auth;
  std::function<LocalStateHolders()> localState = holders_.localState;
  std::function<void()> showSignIn = holders_.showSignIn;
  // The order matters: the session ends first, then the local data is wiped, and the sign-in view
  // comes last. The first two go on even if the page has gone; the watch guards only the last.
  co_await auth.signOut();
  co_await wipeSignedOutData(std::move(localState));
  if (watch && showSignIn) showSignIn();
}

// Shared by the log-out and the account deletion. Exceptions thrown while wiping are caught here,
// so a caller can carry on with its next step.
Task<void> wipeSignedOutData(std::function<LocalStateHolders()> localState) {
  // Calling an empty function would throw, so without a source of holders there is nothing to do.
  if (!localState) co_return;
  try {
    // The holders are collected inside the try as well, so a failure to build them is reported in
    // the same way as a failure to clear them.
    co_await LocalAppStateService::clearForSignedOutProviders(localState());
  } catch (...) {
    // The user is on the sign-in view either way: the failure is only reported.
    reportException(AppBootstrap::kRemoveLocalDataContext);
  }
}

}  // namespace quorvel::ui
