#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Secure storage (SecureStorageFacade); no facade is registered until it is implemented.
void registerSecureStoragePlugin(PluginRegistrar& registrar);

}  // namespace quorvel
