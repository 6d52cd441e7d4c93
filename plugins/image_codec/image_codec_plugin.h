#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Registers the ImageCodecFacade over gdk-pixbuf.
void registerImageCodecPlugin(PluginRegistrar& registrar);

}  // namespace quorvel
