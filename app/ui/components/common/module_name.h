#pragma once

#include <string>

#include "app/l10n/app_localizations.h"
#include "app/models/app_module.h"

namespace quorvel::ui {

// The module's name as the module bar shows it.
const std::string& moduleName(const AppLocalizations& l10n, AppModule module);

}  // namespace quorvel::ui
