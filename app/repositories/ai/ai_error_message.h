#pragma once

#include <string>
#include <string_view>

#include "app/l10n/app_localizations.h"

namespace quorvel {

// The text a screen shows for the key of a failed assistant result. Keys match exactly; any other
// key, the empty one included, shows the "AI unavailable" text.
std::string resolveAiErrorMessage(const AppLocalizations& l10n, std::string_view key);

}  // namespace quorvel
