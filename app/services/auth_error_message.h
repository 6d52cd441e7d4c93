#pragma once

#include <string>
#include <string_view>

#include "app/l10n/app_localizations.h"

namespace quorvel {

// The text a sign-in, two-factor, registration or recovery screen shows for the settled error key
// of the session holder. The key is matched exactly; an unknown key shows the `requestFailed` text.
const std::string& resolveAuthErrorMessage(const AppLocalizations& l10n, std::string_view key);

}  // namespace quorvel
