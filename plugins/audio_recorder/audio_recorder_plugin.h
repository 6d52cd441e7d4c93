#pragma once

#include "toolkit/plugin_registrar.h"

namespace quorvel {

// Audio recording (AudioRecorderFacade); no facade is registered until it is implemented.
void registerAudioRecorderPlugin(PluginRegistrar& registrar);

}  // namespace quorvel
