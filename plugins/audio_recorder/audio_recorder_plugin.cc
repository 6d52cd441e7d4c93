#include "plugins/audio_recorder/audio_recorder_plugin.h"

namespace quorvel {

// Until the implementation lands the registry has no facade here, which callers treat as a
// missing native plugin.
void registerAudioRecorderPlugin(PluginRegistrar&) {}

}  // namespace quorvel
