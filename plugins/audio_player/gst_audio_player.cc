/*
 * Plays a file or a block of bytes through a GStreamer playbin, with at most one pipeline per
 * player. Both play calls end in resume, when the same sound is paused, or in start, which tears
 * down the old pipeline and builds a new one. From then on the bus watch follows the pipeline and
 * turns its end or an error into the completion callback. The done callbacks run before the play
 * call returns and tell only whether the state change was accepted, not that sound was heard.
 */
#include "plugins/audio_player/gst_audio_player.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <utility>

namespace quorvel {
namespace {

// Initialisation runs once, and its outcome is kept for the life of the process: after a failure,
// later calls give the same message without trying again. An empty message means ready.
bool gstReady(std::string& error) {
  static const std::string initError = [] {
    GError* failure = nullptr;
    if (gst_init_check(nullptr, nullptr, &failure)) return std::string();
    std::string message = failure ? failure->message : "GStreamer did not start";
    g_clear_error(&failure);
    return message;
  }();
  error = initError;
  return initError.empty();
}

class GstAudioPlayer : public AudioPlayer {
 public:
  explicit GstAudioPlayer(std::string audioSink) : audioSink_(std::move(audioSink)) {}
  ~GstAudioPlayer() override { release(); }

  // The path must be absolute, as g_filename_to_uri refuses a relative one; the refusal reaches
  // `done` and leaves the current sound alone.
  void playFile(const std::string& path, std::function<void(Error)> done) override {
    GError* failure = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &failure);
    if (!uri) {
      std::string message = failure ? failure->message : "not a file path";
      g_clear_error(&failure);
      done(message);
      return;
    }
    std::string target(uri);
    g_free(uri);
    // Only a paused sound continues. The same file asked for while it still plays starts again
    // from the beginning.
    if (pipeline_ && target == uri_ && paused_) {
      resume(std::move(done));
      return;
    }
    bytes_.clear();
    start(std::move(target), std::move(done));
  }

  void playBytes(std::vector<std::uint8_t> bytes, std::function<void(Error)> done) override {
    if (bytes.empty()) {
      done(std::string("nothing to play"));
      return;
    }
    // Bytes have no address to compare, so the whole content decides whether this is the paused
    // sound.
    if (pipeline_ && paused_ && uri_ == "appsrc://" && bytes == bytes_) {
      resume(std::move(done));
      return;
    }
    bytes_ = std::move(bytes);
    start("appsrc://", std::move(done));
  }

  void pause() override {
    if (!pipeline_ || paused_) return;
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    paused_ = true;
  }

  void setCompletionListener(std::function<void()> listener) override {
    completed_ = std::move(listener);
  }

  void release() override {
    completed_ = nullptr;
    teardown();
    bytes_.clear();
  }

 private:
  // A pipeline that refuses to play is dropped, so the next play call builds a fresh one instead
  // of trying to resume it again.
  void resume(std::function<void(Error)> done) {
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      teardown();
      done(std::string("playback did not resume"));
      return;
    }
    paused_ = false;
    done(std::nullopt);
  }

  void start(std::string uri, std::function<void(Error)> done) {
    teardown();
    std::string error;
    if (!gstReady(error)) {
      done(error);
      return;
    }
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    if (!pipeline_) {
      done(std::string("no playbin element (GStreamer's base plugins are missing)"));
      return;
    }
    // The factory returns a floating reference; sinking it makes it the player's own, which
    // teardown gives back.
    gst_object_ref_sink(pipeline_);
    // Sound only: a file with pictures in it opens no video window.
    gint flags = 0;
    g_object_get(pipeline_, "flags", &flags, nullptr);
    // The mask is 5: flags of 7 (video, audio and text) become 2, audio alone.
    flags &= ~(1 << 0 | 1 << 2);  // GST_PLAY_FLAG_VIDEO, GST_PLAY_FLAG_TEXT
    g_object_set(pipeline_, "flags", flags, nullptr);
    if (!audioSink_.empty()) {
      GstElement* sink = gst_element_factory_make(audioSink_.c_str(), nullptr);
      if (!sink) {
        teardown();
        done("no audio sink " + audioSink_);
        return;
      }
      // A fake sink still plays in real time, so the end comes when it would be heard.
      if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync"))
        g_object_set(sink, "sync", TRUE, nullptr);
      g_object_set(pipeline_, "audio-sink", sink, nullptr);
    }
    uri_ = std::move(uri);
    // Connected before the state change below, during which playbin creates its source and emits
    // the signal.
    if (uri_ == "appsrc://")
      g_signal_connect(pipeline_, "source-setup", G_CALLBACK(&GstAudioPlayer::onSourceSetup), this);
    g_object_set(pipeline_, "uri", uri_.c_str(), nullptr);
    GstBus* bus = gst_element_get_bus(pipeline_);
    // The watch holds a plain pointer to the player, so it must be gone before the player is;
    // teardown, which the destructor reaches through release, removes it.
    busWatch_ = gst_bus_add_watch(bus, &GstAudioPlayer::onBusMessage, this);
    gst_object_unref(bus);
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      teardown();
      done(std::string("playback did not start"));
      return;
    }
    paused_ = false;
    done(std::nullopt);
  }

  // May run at any stage, also with nothing built. An element must be in the NULL state before its
  // last reference goes. The held bytes stay: start calls this after playBytes has stored the new
  // ones.
  void teardown() {
    if (busWatch_ != 0) g_source_remove(busWatch_);
    busWatch_ = 0;
    if (pipeline_) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
    pipeline_ = nullptr;
    uri_.clear();
    paused_ = false;
  }

  // The whole sound in one buffer: held bytes are small enough to be kept in memory already.
  static void onSourceSetup(GstElement*, GstElement* source, gpointer self) {
    auto* player = static_cast<GstAudioPlayer*>(self);
    if (!GST_IS_APP_SRC(source)) return;
    GstAppSrc* app = GST_APP_SRC(source);
    gst_app_src_set_size(app, static_cast<gint64>(player->bytes_.size()));
    gst_app_src_set_stream_type(app, GST_APP_STREAM_TYPE_STREAM);
    // The buffer is a copy, so the pipeline never reads bytes_ after this call; pushing it hands
    // over its ownership.
    GstBuffer* buffer = gst_buffer_new_memdup(player->bytes_.data(), player->bytes_.size());
    gst_app_src_push_buffer(app, buffer);
    // Without this the source would wait for more data, and the end of the sound would never be
    // announced.
    gst_app_src_end_of_stream(app);
  }

  // An error during playback counts as an end too: the listener is called without being told which
  // of the two it was.
  static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer self) {
    auto* player = static_cast<GstAudioPlayer*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS:
      case GST_MESSAGE_ERROR:
        // The next play starts from the beginning; the watch goes with the pipeline.
        player->busWatch_ = 0;
        player->teardown();
        if (player->completed_) {
          // A copy, because the listener may replace itself or release the player while it runs.
          // Nothing after the call touches the player.
          auto completed = player->completed_;
          completed();
        }
        return G_SOURCE_REMOVE;
      default:
        return G_SOURCE_CONTINUE;
    }
  }

  std::string audioSink_;
  GstElement* pipeline_ = nullptr;
  guint busWatch_ = 0;
  std::string uri_;
  bool paused_ = false;
  // What playBytes was last given, kept past the end of the sound until another play call or
  // release replaces or clears it.
  std::vector<std::uint8_t> bytes_;
  std::function<void()> completed_;
};

class GstAudioPlayers : public AudioPlayerFacade {
 public:
  explicit GstAudioPlayers(std::string audioSink) : audioSink_(std::move(audioSink)) {}
  std::unique_ptr<AudioPlayer> createPlayer() override {
    return std::make_unique<GstAudioPlayer>(audioSink_);
  }

 private:
  std::string audioSink_;
};

}  // namespace

std::shared_ptr<AudioPlayerFacade> makeGstAudioPlayers(std::string audioSink) {
  return std::make_shared<GstAudioPlayers>(std::move(audioSink));
}

}  // namespace quorvel
