/*
 * Hands the registrar a player facade built without a sink name, so sound goes to the default
 * output.
 */
#include "plugins/audio_player/audio_player_plugin.h"

#include "plugins/audio_player/gst_audio_player.h"

namespace quorvel {

void registerAudioPlayerPlugin(PluginRegistrar& registrar) {
  registrar.addFacade<AudioPlayerFacade>(makeGstAudioPlayers());
}

}  // namespace quorvel

QUORVEL_PLUGIN_ENTRY(quorvel::registerAudioPlayerPlugin)
