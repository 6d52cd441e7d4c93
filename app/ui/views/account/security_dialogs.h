#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>

#include "app/common/time/date_time.h"
#include "app/l10n/catalog_holder.h"
#include "app/repositories/account_repository.h"

namespace quorvel {
class AccountProvider;
class AuthProvider;
}  // namespace quorvel

namespace quorvel::ui {

// What the password and deletion dialogs read and call, and what they hand back to the page.
struct SecurityDialogServices {
  AuthProvider& auth;
  AccountProvider& account;
  const CatalogHolder& catalog;
  // Every reply of the password change, whether or not its dialog is still open.
  std::function<void(const AccountResult&)> passwordChanged = {};
  // A deletion scheduled while its dialog stayed open, once the session has ended; the dialog has
  // closed.
  std::function<void(std::optional<DateTime>)> deletionScheduled = {};
};

// The dialogs confirmed by an e-mailed code, opened on the overlay of `context` (the page): first
// what is to change, then the code.
void openChangePasswordDialog(Gtk::Widget& context, SecurityDialogServices services);
void openDeleteAccountDialog(Gtk::Widget& context, SecurityDialogServices services);

}  // namespace quorvel::ui
