/*
 * Drives the audio recorder plugin through real recordings, with GStreamer's test source standing
 * in for a microphone, and checks the resulting files and state notices. The fixture chooses the
 * source through an environment variable, gathers the notices in states_, and turns the callback
 * answers of start and stop into blocking calls. The answer of start and the recording state are
 * separate events, so recordFor first waits for a notice before it times the recording.
 */
#include <gst/pbutils/pbutils.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plugins/audio_recorder/audio_recorder_plugin.h"
#include "plugins/audio_recorder/gst_audio_recorder.h"
#include "tests/plugins/plugin_test.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;

// What a stop answers.
struct Stopped {
  // Tells an answer with neither path nor error, which is valid for an early stop, from no answer
  // at all.
  bool answered = false;
  std::optional<std::string> path;
  AudioRecorder::Error error;
};

class AudioRecorderPluginTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // Set before the recorder is registered and created, so the plugin finds the test source
    // whenever it looks the variable up.
    g_setenv(kAudioSourceVariable, "audiotestsrc", TRUE);
    recorder_ = registerPlugin<AudioRecorderFacade>(registerAudioRecorderPlugin)->create();
    ASSERT_NE(recorder_, nullptr);
    recorder_->setStateListener([this](RecorderState state) { states_.push_back(state); });
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed, so the recorder may be null. After the release test
    // this is a second release, which the recorder has to accept.
    if (recorder_) recorder_->release();
    g_unsetenv(kAudioSourceVariable);
    PluginTest::TearDown();
  }

  // Starts into `path` and waits for the answer of start (not for the record state).
  AudioRecorder::Error start(const fs::path& path) {
    bool answered = false;
    AudioRecorder::Error error;
    recorder_->start(RecordingConfig{}, path.string(), [&](AudioRecorder::Error e) {
      answered = true;
      error = std::move(e);
    });
    // Checked before the main loop runs again: a callback called from inside start would already
    // have set the flag.
    EXPECT_FALSE(answered) << "answers come from the main loop";
    EXPECT_TRUE(waitUntil([&] { return answered; }));
    return error;
  }

  Stopped stop() {
    Stopped stopped;
    recorder_->stop([&](std::optional<std::string> path, AudioRecorder::Error error) {
      stopped = {true, std::move(path), std::move(error)};
    });
    EXPECT_TRUE(waitUntil([&] { return stopped.answered; }));
    return stopped;
  }

  void recordFor(std::chrono::milliseconds span) {
    // An empty list means the recorder has not reported yet. A notice left from an earlier
    // recording would end this wait at once.
    ASSERT_TRUE(waitUntil([&] { return !states_.empty(); }));
    ASSERT_EQ(states_.back(), RecorderState::kRecording);
    const auto until = std::chrono::steady_clock::now() + span;
    // The timeout is twice the span, so the clock condition ends the wait and not the timeout: 300
    // ms of recording may take up to 600 ms.
    waitUntil([&] { return std::chrono::steady_clock::now() >= until; }, span * 2);
  }

  std::shared_ptr<AudioRecorder> recorder_;
  std::vector<RecorderState> states_;
};

TEST_F(AudioRecorderPluginTest, TheTestToneBecomesAnMp4FileWithOneAacTrack) {
  bool allowed = false;
  recorder_->hasPermission([&](bool a) { allowed = a; });
  // Only a positive answer ends the wait, so a denial shows up as a timeout.
  ASSERT_TRUE(waitUntil([&] { return allowed; }));

  const fs::path path = tempPath() / "memo.m4a";
  ASSERT_EQ(start(path), std::nullopt);
  recordFor(std::chrono::milliseconds(1200));
  const Stopped stopped = stop();
  ASSERT_EQ(stopped.error, std::nullopt);
  ASSERT_EQ(stopped.path, path.string());
  // Compares the whole list, so a repeated or additional notice fails as well.
  EXPECT_EQ(states_,
            (std::vector<RecorderState>{RecorderState::kRecording, RecorderState::kStopped}));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The muxer finished before the answer: the file probes without waiting for more data.
  GError* error = nullptr;
  GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
  ASSERT_NE(discoverer, nullptr);
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  GstDiscovererInfo* probed = gst_discoverer_discover_uri(discoverer, uri, &error);
  g_free(uri);
  ASSERT_NE(probed, nullptr) << (error ? error->message : "");
  EXPECT_EQ(gst_discoverer_info_get_result(probed), GST_DISCOVERER_OK);
  // Durations are in nanoseconds. Half a second is well below the 1.2 s recorded, which leaves
  // room for a slow start of the source.
  EXPECT_GT(gst_discoverer_info_get_duration(probed), GST_SECOND / 2);
  GstDiscovererStreamInfo* top = gst_discoverer_info_get_stream_info(probed);
  GstCaps* container = gst_discoverer_stream_info_get_caps(top);
  // GStreamer names the MP4 container family video/quicktime even when the file holds only audio.
  EXPECT_TRUE(gst_structure_has_name(gst_caps_get_structure(container, 0), "video/quicktime"));
  gst_caps_unref(container);
  gst_discoverer_stream_info_unref(top);
  GList* audio = gst_discoverer_info_get_audio_streams(probed);
  ASSERT_EQ(g_list_length(audio), 1u);
  // An empty GList is a null pointer, so the expected result leaves nothing to free.
  EXPECT_EQ(g_list_length(gst_discoverer_info_get_video_streams(probed)), 0u);
  auto* track = GST_DISCOVERER_AUDIO_INFO(audio->data);
  EXPECT_EQ(gst_discoverer_audio_info_get_sample_rate(track), 44100u);
  EXPECT_EQ(gst_discoverer_audio_info_get_channels(track), 2u);
  GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(track));
  const GstStructure* codec = gst_caps_get_structure(caps, 0);
  int version = 0;
  // The name audio/mpeg covers MP3 as well; version 4 is what marks the track as AAC.
  EXPECT_TRUE(gst_structure_has_name(codec, "audio/mpeg"));
  EXPECT_TRUE(gst_structure_get_int(codec, "mpegversion", &version));
  EXPECT_EQ(version, 4);
  gst_caps_unref(caps);
  // Frees the list together with its stream infos, so track must not be used after this.
  gst_discoverer_stream_info_list_free(audio);
  gst_discoverer_info_unref(probed);
  g_object_unref(discoverer);
}

TEST_F(AudioRecorderPluginTest, AStopBeforeTheFirstBufferAnswersNoFile) {
  const fs::path path = tempPath() / "early.m4a";
  recorder_->start(RecordingConfig{}, path.string(), [](AudioRecorder::Error) {});
  // The main loop does not run between the two calls, so the stop is requested before the start
  // could be answered.
  const Stopped stopped = stop();
  EXPECT_EQ(stopped.path, std::nullopt);
  EXPECT_EQ(stopped.error, std::nullopt);
  EXPECT_FALSE(fs::exists(path));
  // The recorder is ready for the next one.
  ASSERT_EQ(start(path), std::nullopt);
  recordFor(std::chrono::milliseconds(300));
  EXPECT_EQ(stop().path, path.string());
}

TEST_F(AudioRecorderPluginTest, CancelAndReleaseDeleteTheUnfinishedFile) {
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "release" : "cancel");
    // The recorder is shared by both rounds, and an old notice would satisfy the wait in recordFor
    // too early.
    states_.clear();
    const fs::path path = tempPath() / (release ? "released.m4a" : "cancelled.m4a");
    ASSERT_EQ(start(path), std::nullopt);
    recordFor(std::chrono::milliseconds(300));
    ASSERT_TRUE(fs::exists(path));
    if (release) {
      recorder_->release();
      // Checked without running the main loop: release has to delete the file before it returns,
      // while cancel may do so by the time it answers.
      EXPECT_FALSE(fs::exists(path));
      // Lets notices that are still queued arrive, so that the silence checked next means
      // something.
      pumpEvents();
      EXPECT_EQ(states_.back(), RecorderState::kRecording) << "a released recorder says nothing";
    } else {
      bool cancelled = false;
      recorder_->cancel([&](AudioRecorder::Error error) {
        EXPECT_EQ(error, std::nullopt);
        cancelled = true;
      });
      ASSERT_TRUE(waitUntil([&] { return cancelled; }));
      EXPECT_FALSE(fs::exists(path));
      EXPECT_EQ(states_.back(), RecorderState::kStopped);
    }
  }
}

TEST_F(AudioRecorderPluginTest, AnUnwritableTargetFailsTheStart) {
  // The parent folder is never created, so the file cannot be opened.
  const fs::path path = tempPath() / "missing-folder" / "memo.m4a";
  const AudioRecorder::Error error = start(path);
  ASSERT_NE(error, std::nullopt);
  EXPECT_NE(error->find("cannot create"), std::string::npos);
  pumpEvents();
  EXPECT_TRUE(states_.empty());
  // After a failed start there is nothing to stop, yet stop still answers, without a path.
  EXPECT_EQ(stop().path, std::nullopt);
}

}  // namespace
}  // namespace quorvel::testing
