#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Audio playback (AudioPlayerFacade) over GStreamer.
void registerAudioPlayerPlugin(PluginRegistrar& registrar);

}  // namespace quorvel
