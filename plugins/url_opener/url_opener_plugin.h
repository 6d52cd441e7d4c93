#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Registers the UrlOpenerFacade over GIO's default handlers.
void registerUrlOpenerPlugin(PluginRegistrar& registrar);

}  // namespace quorvel
