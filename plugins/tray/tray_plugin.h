#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Registers the TrayFacade: a StatusNotifier item of its own on the session bus, with its menu
// exported through the dbusmenu library.
void registerTrayPlugin(PluginRegistrar& registrar);

}  // namespace quorvel
