#include "plugins/audio_player/audio_player_plugin.h"

namespace quorvel {

// Until the implementation lands the registry has no facade here, which callers treat as a
// missing native plugin.
void registerAudioPlayerPlugin(PluginRegistrar&) {}

}  // namespace quorvel
