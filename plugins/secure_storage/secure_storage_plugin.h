#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Registers the SecureStorageFacade over libsecret.
void registerSecureStoragePlugin(PluginRegistrar& registrar);

}  // namespace quorvel
