#pragma once

#include <memory>
#include <string>

#include "toolkit/facades/audio_player_facade.h"

namespace quorvel {

// Players over GStreamer's playbin, driven from the GLib main loop. `audioSink` names the sink
// element to play into (a test's "fakesink"); empty: the desktop's default output.
std::shared_ptr<AudioPlayerFacade> makeGstAudioPlayers(std::string audioSink = {});

}  // namespace quorvel
