#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Printing (PrintingFacade); no facade is registered until it is implemented.
void registerPrintingPlugin(PluginRegistrar& registrar);

}  // namespace quorvel
