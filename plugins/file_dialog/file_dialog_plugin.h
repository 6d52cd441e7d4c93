#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Registers the FileDialogFacade over GTK's file chooser.
void registerFileDialogPlugin(PluginRegistrar& registrar);

}  // namespace quorvel
