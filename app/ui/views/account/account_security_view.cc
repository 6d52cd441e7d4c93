/*
 * Shows the account's security page and runs its two larger flows, changing the password and
 * deleting the account. The constructor builds the panels once; after that, provider notifications
 * and language changes all end in refresh(), which brings the state-dependent parts up to date.
 * The dialogs get their services and callbacks from here and report back through them. Deletion
 * finishes in a static coroutine, because the page can disappear before its last steps have run.
 */
#include "app/ui/views/account/account_security_view.h"

#include "app/common/async/spawn.h"
#include "app/common/locale/date_skeleton.h"
#include "app/providers/account_provider.h"
#include "app/providers/auth_provider.h"
#include "app/ui/components/account/account_result.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/views/account/account_parts.h"
#include "app/ui/views/account/app_lock_panel.h"
#include "app/ui/views/account/pending_deletion_banner.h"
#include "app/ui/views/account/security_dialogs.h"
#include "app/ui/views/account/two_factor_panel.h"
#include "app/ui/views/common/subpage_route.h"

namespace quorvel::ui {
namespace {

constexpr int kSecurityHeaderHeight = 128;

}  // namespace

AccountSecurityView::AccountSecurityView(AccountViewHolders holders, const CatalogHolder& catalog,
                                         std::function<void()> onBack)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), holders_(std::move(holders)), catalog_(catalog) {
  set_name("account-security-view");
  get_style_context()->add_class("app-content");
  const AppLocalizations& l10n = catalog.l10n();
  auto* header = Gtk::manage(
      new SubpageHeader(l10n.accountSecurity(), l10n.accountSecuritySubtitle(), kSecurityHeaderHeight,
                        accountTabTheme(), l10n.windowBack(), std::move(onBack)));
  pack_start(*header, false, false);

  auto* panels = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
  banner_ = Gtk::manage(new PendingDeletionBanner(holders_.account, catalog));
  panels->pack_start(*banner_, false, false);

  // Has no title yet: refresh() names the row and its panel, since the wording depends on whether
  // a password exists.
  passwordRow_ = Gtk::manage(new ChevronRow(nullptr, [this] { openChangePassword(); }));
  passwordPanel_ = Gtk::manage(
      new ScreenPanel(*passwordRow_, l10n.accountChangePassword(), std::string("lock")));
  panels->pack_start(*passwordPanel_, false, false);
  panels->pack_start(twoFactorSlot_, false, false);
  twoFactorSlot_.pack_start(*Gtk::manage(new TwoFactorPanel(holders_.account, catalog)), false, false);
  // App lock is optional; without its holder the page has no such panel.
  if (holders_.appLock) {
    appLockPanel_ = Gtk::manage(new AppLockPanel(*holders_.appLock, catalog));
    panels->pack_start(*appLockPanel_, false, false);
  }

  auto* danger = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  // Starts empty, like the other texts of this panel; the relabel callback below fills them in.
  auto* intro = wrappedLabel("");
  danger->pack_start(*intro, false, false);
  auto* grace = wrappedLabel("");
  setLabelFont(*grace, 12, 400);
  grace->get_style_context()->add_class("app-muted");
  danger->pack_start(*grace, false, false);
  auto* deleteRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* deleteLabel = Gtk::manage(new Gtk::Label());
  deleteRow->pack_start(*Gtk::manage(new AppIcon("delete", 18)), false, false);
  deleteRow->pack_start(*deleteLabel, false, false);
  auto* deleteButton = Gtk::manage(new AppButton(
      *deleteRow, [this] { openDeleteAccount(); }, AppButtonVariant::outlined));
  AppButton::redTextStyle(*deleteButton);
  deleteButton->set_halign(Gtk::ALIGN_START);
  delete_ = deleteButton;
  danger->pack_start(*deleteButton, false, false);
  auto* dangerPanel =
      Gtk::manage(new ScreenPanel(*danger, l10n.accountDangerZone(), std::string("warning")));
  panels->pack_start(*dangerPanel, false, false);

  pack_start(*scrollingScreenColumn(*panels), true, true);
  show_all();
  // Shown once a panel fills it.
  twoFactorSlot_.set_visible(!twoFactorSlot_.get_children().empty());

  // The listeners hold a plain pointer to the view, so their connections are kept for the
  // destructor to cut.
  connections_.push_back(holders_.auth.addListener([this] { refresh(); }));
  connections_.push_back(holders_.account.addListener([this] { refresh(); }));
  // The captured pointers are to managed widgets inside this view, so they last as long as it
  // does. The callback ends with refresh(), because the password titles depend on the language as
  // well as on the account.
  relabel(*this, catalog_,
          [this, header, intro, grace, deleteLabel, deleteButton,
           dangerPanel](const AppLocalizations& texts) {
            header->setTexts(texts.accountSecurity(), texts.accountSecuritySubtitle(),
                             texts.windowBack());
            intro->set_text(texts.accountDeleteAccountIntro());
            grace->set_text(texts.accountDeleteGraceIntro());
            deleteLabel->set_text(texts.accountDeleteAccountButton());
            setAccessibleName(*deleteButton, texts.accountDeleteAccountButton());
            dangerPanel->setTitle(texts.accountDangerZone());
            refresh();
          });
}

AccountSecurityView::~AccountSecurityView() {
  for (sigc::connection& connection : connections_) connection.disconnect();
}

// Reached from both providers and from a language change. It only reads their state and writes the
// result to the widgets, so repeated calls do no harm.
void AccountSecurityView::refresh() {
  const AppLocalizations& l10n = catalog_.l10n();
  const std::string& password =
      holders_.auth.hasPassword() ? l10n.accountChangePassword() : l10n.accountSetPassword();
  passwordPanel_->setTitle(password);
  passwordRow_->setTitle(password);
  // A date already set for the deletion disables the button; once the date is gone, the next
  // notification enables it again.
  delete_->set_sensitive(!holders_.account.deletionScheduledAt());
}

void AccountSecurityView::openChangePassword() {
  SecurityDialogServices services{holders_.auth, holders_.account, catalog_};
  // The reply can come after the page has closed, so the callback carries a watch and drops the
  // result when the view no longer exists.
  services.passwordChanged = [this, watch = alive_.watch()](const AccountResult& result) {
    if (watch) passwordChanged(result);
  };
  openChangePasswordDialog(*this, std::move(services));
}

void AccountSecurityView::passwordChanged(const AccountResult& result) {
  // The server has the new password and has signed the other devices out: said while the page
  // is shown, even when the dialog was closed before the reply.
  if (result.ok) holders_.auth.markPasswordChosen();
  showAccountResult(*this, catalog_.l10n(), result);
}

void AccountSecurityView::openDeleteAccount() {
  // Tests the same condition as refresh(), so a deletion that is already scheduled opens no second
  // dialog.
  if (holders_.account.deletionScheduledAt()) return;
  SecurityDialogServices services{holders_.auth, holders_.account, catalog_};
  // The sign-in and local state functions are captured as copies, because they are needed after
  // the page may have been replaced.
  services.deletionScheduled = [this, showSignIn = holders_.showSignIn,
                                localState = holders_.localState](std::optional<DateTime> date) {
    spawn(finishDeletion(this, &catalog_, date, showSignIn, localState),
          "finishing the account deletion");
  };
  openDeleteAccountDialog(*this, std::move(services));
}

// Static, with all it needs passed in: the context and the catalog serve to build the dialog, and
// after the await only the function's own copies are used.
Task<void> AccountSecurityView::finishDeletion(Gtk::Widget* context, const CatalogHolder* catalog,
                                               std::optional<DateTime> date,
                                               std::function<void()> showSignIn,
                                               std::function<LocalStateHolders()> localState) {
  const AppLocalizations& l10n = catalog->l10n();
  // The date is optional. Without one the message is built with an empty text in its place, and
  // the flow goes on.
  const std::string dateText = date ? formatMediumDate(*date, catalog->language()) : "";
  auto closed = awaitDialog<bool>([&](DialogCallback<bool> done) {
    return showAppDialog<bool>(
        *context,
        [&](DialogHandle<bool>& handle) -> Gtk::Widget* {
          auto* text = wrappedLabel(l10n.accountDeletionScheduledMessage(dateText), 52);
          auto* close = AppButton::moduleText(
              l10n.close(), [weak = handle.weak()] { closeIfOpen(weak); }, &accountTabTheme());
          AppDialogParams params;
          params.title = l10n.accountDeletionScheduledTitle();
          params.content = text;
          params.actions = {close};
          params.tabTheme = &accountTabTheme();
          return Gtk::manage(new AppDialog(std::move(params)));
        },
        std::move(done));
  });
  // The answer is not looked at: however the dialog is closed, the deletion is scheduled and the
  // steps below follow.
  co_await closed;
  // Unlike the log-out, the sign-in view comes before the wipe here. Showing it may remove this
  // page, which is why nothing after this line refers to the view.
  if (showSignIn) showSignIn();
  co_await wipeSignedOutData(std::move(localState));
}

void openAccountSecurityView(Gtk::Widget& context, AccountViewHolders holders,
                             const CatalogHolder& catalog, WindowChrome& chrome) {
  pushSubpage(context, catalog, chrome,
              [holders = std::move(holders),
               &catalog](std::function<void()> close) -> std::unique_ptr<Gtk::Widget> {
                // The holders are copied into the view, so the factory keeps its own set. The
                // catalog is held by reference and must outlive the page. The close function
                // becomes the header's back action.
                return std::make_unique<AccountSecurityView>(holders, catalog, std::move(close));
              });
}

}  // namespace quorvel::ui
