#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// One player: one sound at a time, paused where it stopped. Main thread only.
class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;

  using Error = std::optional<std::string>;

  // Starts the file (or goes on where a pause of the same file left it); `done` tells once
  // whether playback could start.
  virtual void playFile(const std::string& path, std::function<void(Error error)> done) = 0;
  virtual void playBytes(std::vector<std::uint8_t> bytes,
                         std::function<void(Error error)> done) = 0;
  virtual void pause() = 0;
  // Called when playback has ended: at the end of the sound, or on an error while it played.
  virtual void setCompletionListener(std::function<void()> listener) = 0;
  // Stops and frees what the player holds; no listener is called afterwards.
  virtual void release() = 0;
};

// Audio playback: each screen that plays takes a player of its own.
class AudioPlayerFacade {
 public:
  static constexpr const char* kName = "audio_player";
  virtual ~AudioPlayerFacade() = default;

  virtual std::unique_ptr<AudioPlayer> createPlayer() = 0;
};

}  // namespace quorvel
