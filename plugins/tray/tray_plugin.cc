#include "plugins/tray/tray_plugin.h"

namespace quorvel {

// Until the implementation lands the registry has no facade here, which callers treat as a
// missing native plugin.
void registerTrayPlugin(PluginRegistrar&) {}

}  // namespace quorvel
