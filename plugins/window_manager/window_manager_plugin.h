#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Registers the WindowManagerFacade of the view's window.
void registerWindowManagerPlugin(PluginRegistrar& registrar);

}  // namespace quorvel
