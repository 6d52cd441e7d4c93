#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/l10n/catalog_holder.h"
#include "app/repositories/account_repository.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/views/account/account_view.h"

namespace quorvel::ui {

class AppLockPanel;
class ChevronRow;
class PendingDeletionBanner;
class ScreenPanel;
class WindowChrome;

// The security page of a signed-in account: the pending deletion, the password, the second
// factor, the app lock and the deletion of the account. It keeps nothing of its own: it follows
// the session and account holders.
class AccountSecurityView : public Gtk::Box {
 public:
  AccountSecurityView(AccountViewHolders holders, const CatalogHolder& catalog,
                      std::function<void()> onBack);
  ~AccountSecurityView() override;

  // What the controls run (the pointer, the keyboard and tests share them).
  void openChangePassword();
  void openDeleteAccount();

  PendingDeletionBanner& deletionBanner() { return *banner_; }
  ChevronRow& passwordRow() { return *passwordRow_; }
  Gtk::Button& deleteButton() { return *delete_; }
  AppLockPanel* appLockPanel() { return appLockPanel_; }
  // Where the second factor's panel goes.
  Gtk::Box& twoFactorSlot() { return twoFactorSlot_; }

  // The end of a scheduled deletion after the session ended: "Deletion scheduled", the sign-in
  // view, then the wipe. Runs on its own: the page goes on the way.
  static Task<void> finishDeletion(Gtk::Widget* context, const CatalogHolder* catalog,
                                   std::optional<DateTime> date, std::function<void()> showSignIn,
                                   std::function<LocalStateHolders()> localState);

 private:
  void refresh();
  void passwordChanged(const AccountResult& result);

  AccountViewHolders holders_;
  const CatalogHolder& catalog_;
  AliveToken alive_;
  std::vector<sigc::connection> connections_;
  PendingDeletionBanner* banner_ = nullptr;
  ScreenPanel* passwordPanel_ = nullptr;
  ChevronRow* passwordRow_ = nullptr;
  Gtk::Box twoFactorSlot_{Gtk::ORIENTATION_VERTICAL};
  AppLockPanel* appLockPanel_ = nullptr;
  Gtk::Button* delete_ = nullptr;
};

// Pushes the security page below the window's title row.
void openAccountSecurityView(Gtk::Widget& context, AccountViewHolders holders,
                             const CatalogHolder& catalog, WindowChrome& chrome);

}  // namespace quorvel::ui
