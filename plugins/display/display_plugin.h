#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Registers the DisplayFacade over GDK's monitors.
void registerDisplayPlugin(PluginRegistrar& registrar);

}  // namespace quorvel
