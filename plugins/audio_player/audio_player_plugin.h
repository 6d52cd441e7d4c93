#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Audio playback (AudioPlayerFacade); no facade is registered until it is implemented.
void registerAudioPlayerPlugin(PluginRegistrar& registrar);

}  // namespace quorvel
