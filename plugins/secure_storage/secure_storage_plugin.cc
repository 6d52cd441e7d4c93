#include "plugins/secure_storage/secure_storage_plugin.h"

namespace quorvel {

// Until the implementation lands the registry has no facade here, which callers treat as a
// missing native plugin.
void registerSecureStoragePlugin(PluginRegistrar&) {}

}  // namespace quorvel
