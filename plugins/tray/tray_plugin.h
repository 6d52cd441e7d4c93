#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Registers the TrayFacade: a StatusNotifier item with its menu over libayatana-appindicator.
void registerTrayPlugin(PluginRegistrar& registrar);

}  // namespace quorvel
