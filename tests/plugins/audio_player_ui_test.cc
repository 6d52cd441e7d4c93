/*
 * Runs the GStreamer audio player against a fake sink, with tones synthesized by toneWav so that
 * the tests need no sound files. Completion notices are counted in a local variable captured by
 * reference, and waitUntil waits for the count to move. The count grows through a test, so later
 * steps expect 2 or 3 rather than 1. The callback passed to playFile or playBytes is separate from
 * that notice and answers the request itself.
 */
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

#include "plugins/audio_player/audio_player_plugin.h"
#include "plugins/audio_player/gst_audio_player.h"
#include "tests/plugins/plugin_test.h"
#include "toolkit/facades/audio_player_facade.h"

namespace quorvel::testing {
namespace {

// A mono 16-bit tone of `seconds` as a WAV file.
std::string toneWav(double seconds) {
  const uint32_t rate = 8000;
  const auto samples = static_cast<uint32_t>(rate * seconds);
  std::string out;
  // WAV fields are little-endian, so the lowest byte goes first: 8000 (0x1F40) in four bytes
  // becomes 40 1F 00 00.
  auto put = [&out](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  out += "RIFF";
  // The RIFF size leaves out its own eight-byte preamble: 36 header bytes plus two per sample. For
  // 0.4 s that is 3200 samples, so 6436.
  put(36 + samples * 2, 4);
  out += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  out += "data";
  put(samples * 2, 4);
  for (uint32_t i = 0; i < samples; ++i)
    put(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.3))), 2);
  return out;
}

class AudioPlayerPluginTest : public PluginTest {
 protected:
  std::unique_ptr<AudioPlayer> player_ = makeGstAudioPlayers("fakesink")->createPlayer();
};

TEST_F(AudioPlayerPluginTest, PlaysToTheEndPausesAndResumesAndReleases) {
  ASSERT_NE(registerPlugin<AudioPlayerFacade>(registerAudioPlayerPlugin), nullptr);
  const auto path = tempPath() / "tone.wav";
  writeFile(path, toneWav(0.4));
  int completions = 0;
  player_->setCompletionListener([&] { ++completions; });
  // Starts as an error so that nullopt proves the callback ran, and ran before playFile returned.
  AudioPlayer::Error started = std::string("not called");
  player_->playFile(path.string(), [&](AudioPlayer::Error error) { started = error; });
  EXPECT_EQ(started, std::nullopt);
  EXPECT_TRUE(waitUntil([&] { return completions == 1; }, std::chrono::seconds(5)));

  // Paused it does not end; played again it goes on and ends.
  player_->playFile(path.string(), [](AudioPlayer::Error) {});
  // A condition that never holds makes waitUntil a plain delay.
  waitUntil([] { return false; }, std::chrono::milliseconds(100));
  player_->pause();
  // Longer than the whole 400 ms tone, so a player that ignored the pause would have ended by now.
  waitUntil([] { return false; }, std::chrono::milliseconds(700));
  EXPECT_EQ(completions, 1);
  player_->playFile(path.string(), [](AudioPlayer::Error) {});
  EXPECT_TRUE(waitUntil([&] { return completions == 2; }, std::chrono::seconds(5)));

  // From memory as well.
  const std::string wav = toneWav(0.2);
  player_->playBytes(std::vector<std::uint8_t>(wav.begin(), wav.end()), [](AudioPlayer::Error) {});
  EXPECT_TRUE(waitUntil([&] { return completions == 3; }, std::chrono::seconds(5)));

  // Released while playing: no notice afterwards.
  player_->playFile(path.string(), [](AudioPlayer::Error) {});
  player_->release();
  // Again outlasts the tone, giving an unwanted notice time to show up.
  waitUntil([] { return false; }, std::chrono::milliseconds(700));
  EXPECT_EQ(completions, 3);
}

TEST_F(AudioPlayerPluginTest, WhatCannotBePlayedEndsOrIsRefused) {
  int completions = 0;
  player_->setCompletionListener([&] { ++completions; });
  const auto garbage = tempPath() / "noise.wav";
  writeFile(garbage, "definitely not a sound");
  player_->playFile(garbage.string(), [](AudioPlayer::Error) {});
  EXPECT_TRUE(waitUntil([&] { return completions == 1; }, std::chrono::seconds(5)))
      << "a file that cannot be decoded ends playback";
  AudioPlayer::Error refused;
  player_->playFile("relative.wav", [&](AudioPlayer::Error error) { refused = error; });
  EXPECT_TRUE(refused.has_value());
  player_->playBytes({}, [&](AudioPlayer::Error error) { refused = error; });
  EXPECT_TRUE(refused.has_value());
}

}  // namespace
}  // namespace quorvel::testing
