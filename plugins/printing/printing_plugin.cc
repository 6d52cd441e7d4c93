#include "plugins/printing/printing_plugin.h"

namespace quorvel {

// Until the implementation lands the registry has no facade here, which callers treat as a
// missing native plugin.
void registerPrintingPlugin(PluginRegistrar&) {}

}  // namespace quorvel

QUORVEL_PLUGIN_ENTRY(quorvel::registerPrintingPlugin)
