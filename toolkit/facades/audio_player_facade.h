#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

class AudioPlayerFacade {
 public:
  static constexpr const char* kName = "audio_player";
  virtual ~AudioPlayerFacade() = default;

  using Error = std::optional<std::string>;

  virtual void playFile(const std::string& path, std::function<void(Error error)> done) = 0;
  virtual void playBytes(std::vector<std::uint8_t> bytes,
                         std::function<void(Error error)> done) = 0;
  virtual void pause() = 0;
  // Called when playback reaches the end.
  virtual void setCompletionListener(std::function<void()> listener) = 0;
  virtual void release() = 0;
};

}  // namespace quorvel
