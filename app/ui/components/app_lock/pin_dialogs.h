#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/common/async/task.h"
#include "app/l10n/catalog_holder.h"
#include "app/providers/app_lock_provider.h"

namespace quorvel::ui {

// A confirmed identity: the PIN typed, or none for a biometric confirmation.
struct PinConfirmation {
  std::optional<std::string> pin;
};

std::string biometricLabel(const AppLocalizations& l10n, BiometricKind kind);
// The text of a check that answered `failed`.
std::string appLockFailureText(const AppLocalizations& l10n, const AppLockProvider& lock);

// Asks for a new six-digit PIN twice; none when the user cancels or the two differ and the user
// then gives up. The dialog opens on the overlay of `context`, which must live until it is shown.
Task<std::optional<std::string>> showPinSetupDialog(Gtk::Widget* context,
                                                    const CatalogHolder* catalog);
// Asks for the current PIN, checked by the lock so that wrong ones count towards its lock-outs;
// none when the user cancels.
Task<std::optional<PinConfirmation>> showPinConfirmDialog(Gtk::Widget* context,
                                                          const CatalogHolder* catalog,
                                                          AppLockProvider* lock);

}  // namespace quorvel::ui
