/*
 * Gives the plugin registrar a newly made GStreamer recorder facade to offer under the general
 * AudioRecorderFacade type.
 */
#include "plugins/audio_recorder/audio_recorder_plugin.h"

#include "plugins/audio_recorder/gst_audio_recorder.h"

namespace quorvel {

void registerAudioRecorderPlugin(PluginRegistrar& registrar) {
  registrar.addFacade<AudioRecorderFacade>(std::make_shared<GstAudioRecorderFacade>());
}

}  // namespace quorvel

QUORVEL_PLUGIN_ENTRY(quorvel::registerAudioRecorderPlugin)
