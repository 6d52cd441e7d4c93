#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bootstrap/local_app_state_service.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/avatar_widget.h"
#include "app/ui/components/common/gentle_stats_card.h"

namespace quorvel {
class AccountProvider;
class AppLockProvider;
class AuthProvider;
class SyncProvider;
class TrashProvider;
class UrlOpenerFacade;
}  // namespace quorvel

namespace quorvel::ui {

class AccountErrorBanner;
class ActionTile;
class WindowChrome;

// What the account page reads and calls.
struct AccountViewHolders {
  AuthProvider& auth;
  AccountProvider& account;
  GentleStatsSources stats = {};
  // The changes waiting for upload and "Sync now"; null: the log-out asks without them.
  SyncProvider* sync = nullptr;
  // The security page's app lock panel; null: the page shows none.
  AppLockProvider* appLock = nullptr;
  // The holders the sign-out wipe clears.
  std::function<LocalStateHolders()> localState = {};
  // Replaces the whole route stack with a fresh default sign-in view.
  std::function<void()> showSignIn = {};
  std::shared_ptr<UrlOpenerFacade> urlOpener = {};
  // Pushes the "Your data" page above `context`; unset: no such row.
  std::function<void(Gtk::Widget& context)> openYourData = {};
  // The trash's entry; null: the row is left out.
  TrashProvider* trash = nullptr;
  // Opens the settings list over `context`; unset: no options row.
  std::function<void(Gtk::Widget& context)> openOptions = {};
  // Pushes the invitations page above `context` (signed in only); unset: no such row.
  std::function<void(Gtk::Widget& context)> openInvitations = {};
};

// The text of the account error banner for a key of the account holder.
std::string accountErrorMessage(const AppLocalizations& l10n, const std::string& key);

// The sign-out wipe of the local data; a failure is reported "while removing local data".
Task<void> wipeSignedOutData(std::function<LocalStateHolders()> localState);

// "v.<version>+<build number>" of this build.
std::string appVersionLine();

// The account page, opened from the main view's top bar as a full page: the hero (header,
// picture, name, e-mail), the guest panel or the week's numbers, the actions, the version. It
// keeps nothing of its own: it follows the session and account holders and the language.
class AccountView : public Gtk::Box {
 public:
  AccountView(AccountViewHolders holders, const CatalogHolder& catalog, WindowChrome& chrome,
              std::function<void()> onBack);
  ~AccountView() override;

  // What the controls run (the pointer, the keyboard and tests share them).
  void openAvatarSheet();
  void openEditName();
  void openLogOut();

  bool showsGuestBody() const;
  AvatarWidget& avatar() { return avatar_; }
  Gtk::Button& cameraButton() { return camera_; }
  Gtk::Button& editNameButton() { return editName_; }
  Gtk::Button& guestSignInButton() { return *guestSignIn_; }
  Gtk::Label& nameLabel() { return name_; }
  Gtk::Label& emailLabel() { return email_; }
  Gtk::Label& versionLabel() { return version_; }
  AccountErrorBanner& errorBanner() { return *errorBanner_; }
  Gtk::Button& helpAction();
  // Null without the trash.
  Gtk::Button* trashAction();
  Gtk::Button& logOutAction();
  // The titles of the action rows shown, in order.
  std::vector<std::string> shownActions() const;

 private:
  void buildHero();
  void buildBodies();
  void refresh();
  void relabelAll(const AppLocalizations& l10n);
  void showSnack(const std::string& text);
  Task<void> runAvatarSheet();
  Task<void> runEditName();
  Task<void> runLogOut();
  Task<void> leaveGuestMode();

  AccountViewHolders holders_;
  const CatalogHolder& catalog_;
  WindowChrome& chrome_;
  AliveToken alive_;
  std::vector<sigc::connection> connections_;

  Gtk::Box heroColumn_{Gtk::ORIENTATION_VERTICAL};
  // The header and the avatar on its lower edge.
  Gtk::Overlay hero_;
  Gtk::Box heroTop_{Gtk::ORIENTATION_VERTICAL};
  Gtk::EventBox avatarArea_;
  AvatarWidget avatar_{44};
  Gtk::Button camera_;
  AppIcon cameraIcon_{"camera_alt", 16};
  Gtk::Box nameRow_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Label name_;
  Gtk::Button editName_;
  AppIcon editIcon_{"edit", 18};
  Gtk::Label guestTitle_;
  Gtk::Label email_;

  Gtk::Box signedInBody_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box guestBody_{Gtk::ORIENTATION_VERTICAL, 10};
  AccountErrorBanner* errorBanner_ = nullptr;
  Gtk::Label guestMessage_;
  Gtk::Button* guestSignIn_ = nullptr;
  // One actions panel a body: a guest's and a signed-in user's.
  std::vector<ActionTile*> guestActions_;
  std::vector<ActionTile*> signedInActions_;
  ActionTile* guestHelp_ = nullptr;
  ActionTile* signedInHelp_ = nullptr;
  ActionTile* guestTrash_ = nullptr;
  ActionTile* signedInTrash_ = nullptr;
  Gtk::Label version_;
  std::vector<std::function<void(const AppLocalizations&)>> relabels_;
};

// Pushes the account page below the window's title row.
void openAccountView(Gtk::Widget& context, AccountViewHolders holders, const CatalogHolder& catalog,
                     WindowChrome& chrome);

}  // namespace quorvel::ui
