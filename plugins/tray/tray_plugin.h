#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// System tray (TrayFacade); no facade is registered until it is implemented.
void registerTrayPlugin(PluginRegistrar& registrar);

}  // namespace quorvel
