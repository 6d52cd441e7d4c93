#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Audio recording (AudioRecorderFacade) over GStreamer.
void registerAudioRecorderPlugin(PluginRegistrar& registrar);

}  // namespace quorvel
