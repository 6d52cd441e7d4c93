#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Registers the WindowEffectsFacade of the view's window.
void registerWindowEffectsPlugin(PluginRegistrar& registrar);

}  // namespace quorvel
