#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Registers the LaunchFacade: the command line and opened addresses.
void registerGtkIntegrationPlugin(PluginRegistrar& registrar);

}  // namespace quorvel
