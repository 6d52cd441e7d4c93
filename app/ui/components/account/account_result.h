#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/repositories/account_repository.h"

namespace quorvel::ui {

// The text of an account call's outcome, by its message key alone (compared exactly); a key it
// does not know, or none, gives the general failure text.
const std::string& accountMessageFor(const AppLocalizations& l10n, const AccountResult& result);

// One snack bar on the overlay of `context`: `successMessage` for a success when given, else
// accountMessageFor.
void showAccountResult(Gtk::Widget& context, const AppLocalizations& l10n,
                       const AccountResult& result,
                       const std::optional<std::string>& successMessage = std::nullopt);

}  // namespace quorvel::ui
