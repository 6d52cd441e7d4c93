/*
 * Records sound into an AAC track in an MP4 file through a GStreamer pipeline. A start creates the
 * file, builds the pipeline and watches its bus, whose messages become state reports and, after a
 * stop, the final result. Stopping sends an end-of-stream through the pipeline and waits for it to
 * come out, since the file is complete only then. Every way out goes through tearDown, which also
 * decides whether the file stays. Callbacks run from the main loop, and those waiting there hold
 * the recorder weakly, so they lapse once it is gone or released.
 */
#include "plugins/audio_recorder/gst_audio_recorder.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace quorvel {
namespace {

using Weak = std::weak_ptr<GstAudioRecorder>;

bool testSourceChosen() {
  const char* value = g_getenv(kAudioSourceVariable);
  return value && std::string_view(value) == "audiotestsrc";
}

// Sets a numeric property whatever its declared type (voaacenc's bitrate is an int, avenc_aac's
// an int64).
void setNumber(GstElement* element, const char* name, int value) {
  // An element without the property is left as it is, and so is one whose property type an int
  // cannot be transformed to.
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name);
  if (!spec) return;
  GValue given = G_VALUE_INIT;
  GValue typed = G_VALUE_INIT;
  g_value_init(&given, G_TYPE_INT);
  g_value_set_int(&given, value);
  g_value_init(&typed, spec->value_type);
  if (g_value_transform(&given, &typed)) g_object_set_property(G_OBJECT(element), name, &typed);
  g_value_unset(&typed);
  g_value_unset(&given);
}

// A failure does not stop the caller: it adds the other elements and checks `missing` once at the
// end, which by then names the first one not found. The pipeline owns what is added, so releasing
// it frees them all.
GstElement* addElement(GstElement* pipeline, const char* factory, std::string& missing) {
  GstElement* element = gst_element_factory_make(factory, nullptr);
  if (!element) {
    if (missing.empty()) missing = factory;
    return nullptr;
  }
  gst_bin_add(GST_BIN(pipeline), element);
  return element;
}

// The parsed error and debug text are copies that belong to the caller, hence both are freed; the
// message itself stays the caller's.
std::string errorText(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  std::string text = error && error->message ? error->message : "unknown GStreamer error";
  if (error) g_error_free(error);
  g_free(debug);
  return text;
}

// The target exists from the start with owner-only rights; filesink truncates it and keeps them.
std::optional<std::string> createPrivateFile(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The mode
  // given here counts only for a new file; the fchmod below sets it on one that already existed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::string("cannot create the recording file: ") + std::strerror(errno);
  ::fchmod(fd, 0600);
  ::close(fd);
  return std::nullopt;
}

// Anything that cannot be read or is not a regular file counts as empty, which the end of a
// recording treats as nothing recorded.
int64_t fileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return info.st_size;
}

// Loading GStreamer's plugin registry can take a while the first time: the permission test runs
// it on its worker. Safe on any thread.
bool gstreamerReady() {
  // The first caller does the work and callers on other threads wait for it; a failure is printed
  // once and then kept.
  static const bool initialised = [] {
    GError* error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error)) return true;
    g_printerr("Quorvel: GStreamer is not available: %s\n", error ? error->message : "");
    if (error) g_error_free(error);
    return false;
  }();
  return initialised;
}

}  // namespace

// The recorder must be owned by a shared_ptr: weak_from_this, which later, hasPermission, start
// and stop use, yields an empty reference otherwise.
std::shared_ptr<GstAudioRecorder> GstAudioRecorder::make() {
  return std::shared_ptr<GstAudioRecorder>(new GstAudioRecorder());
}

// A recording still running is deleted with its recorder. A finished one stays, because its path
// was cleared when it ended.
GstAudioRecorder::~GstAudioRecorder() { tearDown(false); }

// Runs `fn` in a later turn of the main loop, so a caller never gets its answer before its own
// call has returned.
void GstAudioRecorder::later(std::function<void()> fn) {
  struct Call {
    Weak owner;
    std::function<void()> fn;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* call = static_cast<Call*>(data);
        auto owner = call->owner.lock();
        // The locked owner keeps the recorder alive while `fn` runs, which is why stop and cancel
        // can capture a plain `this`.
        if (owner && !owner->released_) call->fn();
        return G_SOURCE_REMOVE;
      },
      new Call{weak_from_this(), std::move(fn)},
      [](gpointer data) { delete static_cast<Call*>(data); });
}

void GstAudioRecorder::hasPermission(std::function<void(bool allowed)> done) {
  if (released_) return;
  struct Job {
    Weak owner;
    std::function<void(bool)> done;
  };
  // Probing the sound server (and loading GStreamer) can take a while: on a worker, answered on
  // the main loop.
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // Taken over first, so the job is freed even when the recorder has gone and nobody is
        // answered.
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        const bool present = g_task_propagate_boolean(G_TASK(result), nullptr);
        auto owner = job->owner.lock();
        if (owner && !owner->released_) job->done(present);
      },
      new Job{weak_from_this(), std::move(done)});
  // The worker uses neither the recorder nor the job; its only result is the boolean the task
  // carries back to the main loop.
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer, GCancellable*) {
    if (!gstreamerReady()) {
      g_task_return_boolean(running, false);
      return;
    }
    if (testSourceChosen()) {
      g_task_return_boolean(running, true);
      return;
    }
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor);
    // GLib's empty list is a null pointer, so a single audio source is enough for a yes.
    const bool present = devices != nullptr;
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    g_task_return_boolean(running, present);
  });
  // The running task holds a reference of its own until its callback has been called.
  g_object_unref(task);
}

// Success and failure are both answered through later. Success means the pipeline accepted the
// change to playing; a device that fails afterwards is reported over the bus.
void GstAudioRecorder::start(const RecordingConfig& config, const std::string& path,
                             std::function<void(Error error)> done) {
  if (released_) return;
  // The pipeline also exists while a stop waits for the end of the stream, so a new start is
  // refused until then.
  if (pipeline_) {
    later([done = std::move(done)] { done(std::string("a recording is already running")); });
    return;
  }
  if (!gstreamerReady()) {
    later([done = std::move(done)] { done(std::string("GStreamer is not available")); });
    return;
  }
  // path_ is set only after this succeeds: tearDown deletes what path_ names and must not touch a
  // file this call could not create.
  if (auto failure = createPrivateFile(path)) {
    later([done = std::move(done), failure] { done(failure); });
    return;
  }
  path_ = path;
  pipeline_ = gst_pipeline_new("quorvel-recorder");
  std::string missing;
  GstElement* source =
      addElement(pipeline_, testSourceChosen() ? "audiotestsrc" : "autoaudiosrc", missing);
  GstElement* convert = addElement(pipeline_, "audioconvert", missing);
  GstElement* resample = addElement(pipeline_, "audioresample", missing);
  GstElement* format = addElement(pipeline_, "capsfilter", missing);
  // Either encoder will do. When neither is installed the message names the first, unless an
  // element before it was already missing.
  GstElement* encoder = gst_element_factory_make("voaacenc", nullptr);
  if (!encoder) encoder = gst_element_factory_make("avenc_aac", nullptr);
  if (encoder) {
    gst_bin_add(GST_BIN(pipeline_), encoder);
  } else if (missing.empty()) {
    missing = "voaacenc";
  }
  GstElement* muxer = addElement(pipeline_, "mp4mux", missing);
  GstElement* sink = addElement(pipeline_, "filesink", missing);
  Error failure;
  if (!missing.empty()) {
    failure = "the GStreamer element " + missing + " is not installed";
  } else {
    // A live test source produces sound at real-time pace; otherwise it would fill the file as
    // fast as the encoder can take it.
    if (testSourceChosen()) g_object_set(source, "is-live", TRUE, nullptr);
    // The filter fixes the format the encoder gets: with a rate of 44100 and 1 channel, the two
    // elements before it convert whatever the source delivers to 44100 Hz mono.
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, config.sampleRate,
                                        "channels", G_TYPE_INT, config.channels, nullptr);
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    setNumber(encoder, "bitrate", config.bitRate);
    g_object_set(sink, "location", path.c_str(), nullptr);
    if (!gst_element_link_many(source, convert, resample, format, encoder, muxer, sink, nullptr))
      failure = "the recording pipeline could not be linked";
  }
  if (!failure) {
    // Set from a streaming thread and read by stop on the main loop, hence atomic. The probe owns
    // a share of its own, so the flag outlives the reset in tearDown.
    encoded_ = std::make_shared<std::atomic<bool>>(false);
    GstPad* pad = gst_element_get_static_pad(encoder, "src");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
          (*static_cast<std::shared_ptr<std::atomic<bool>>*>(data))->store(true);
          // One encoded buffer answers the question, so the probe removes itself after the first.
          return GST_PAD_PROBE_REMOVE;
        },
        new std::shared_ptr<std::atomic<bool>>(encoded_),
        [](gpointer data) { delete static_cast<std::shared_ptr<std::atomic<bool>>*>(data); });
    gst_object_unref(pad);
    GstBus* bus = gst_element_get_bus(pipeline_);
    busWatch_ = gst_bus_add_watch_full(
        bus, G_PRIORITY_DEFAULT,
        [](GstBus*, GstMessage* message, gpointer data) -> gboolean {
          if (auto self = static_cast<Weak*>(data)->lock()) self->onBusMessage(message);
          return G_SOURCE_CONTINUE;
        },
        new Weak(weak_from_this()), [](gpointer data) { delete static_cast<Weak*>(data); });
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      // The reason is taken from the bus directly, since tearDown removes the watch before the
      // main loop could deliver it.
      GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
      failure = message ? errorText(message) : std::string("the recording could not start");
      if (message) gst_message_unref(message);
    }
    gst_object_unref(bus);
  }
  // Deletes the file just created and clears the pipeline, so another start can follow.
  if (failure) tearDown(false);
  later([done = std::move(done), failure] { done(failure); });
}

bool GstAudioRecorder::onBusMessage(GstMessage* message) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STATE_CHANGED: {
      // Each element in the pipeline announces its own changes; only those of the pipeline as a
      // whole count.
      if (GST_MESSAGE_SRC(message) != GST_OBJECT(pipeline_)) break;
      GstState before = GST_STATE_NULL, now = GST_STATE_NULL;
      gst_message_parse_state_changed(message, &before, &now, nullptr);
      // A starting pipeline passes through PAUSED on its way from READY to PLAYING, so PAUSED
      // counts as a pause only when it follows PLAYING.
      if (now == GST_STATE_PLAYING) {
        report(RecorderState::kRecording);
      } else if (now == GST_STATE_PAUSED && before == GST_STATE_PLAYING) {
        report(RecorderState::kPaused);
      }
      break;
    }
    case GST_MESSAGE_EOS: {
      if (!stopDone_) break;
      // Copied because tearDown clears path_. For the same reason an empty file is deleted here
      // and not there.
      const std::string path = path_;
      tearDown(true);
      // The muxer has written its index: the file is complete.
      if (fileSize(path) > 0) {
        finish(path, std::nullopt);
      } else {
        ::unlink(path.c_str());
        finish(std::nullopt, std::nullopt);
      }
      break;
    }
    // Also ends a recording nobody has asked to stop: the listener then hears of the stopped
    // state, and there is no stop callback to receive the text.
    case GST_MESSAGE_ERROR: {
      const std::string text = errorText(message);
      g_printerr("Quorvel: recording failed: %s\n", text.c_str());
      tearDown(false);
      finish(std::nullopt, text);
      break;
    }
    default:
      break;
  }
  return true;
}

// Repeated states are swallowed, so several ways of ending announce the stop once. The listener is
// called through a copy, as it may replace itself meanwhile.
void GstAudioRecorder::report(RecorderState state) {
  if (state == state_) return;
  state_ = state;
  if (auto listener = listener_) listener(state);
}

// The state is reported before the result. The callback is moved out before it is called, so it is
// answered once and may itself start or stop a recording; a moved-from function has no defined
// content, hence the explicit null.
void GstAudioRecorder::finish(std::optional<std::string> path, Error error) {
  report(RecorderState::kStopped);
  auto done = std::move(stopDone_);
  stopDone_ = nullptr;
  if (done) done(std::move(path), std::move(error));
}

void GstAudioRecorder::stop(
    std::function<void(std::optional<std::string> path, Error error)> done) {
  if (released_) return;
  // With nothing running, or with an earlier stop still waiting, the answer is neither a path nor
  // an error; the earlier stop keeps its own callback.
  if (!pipeline_ || stopDone_) {
    later([done = std::move(done)] { done(std::nullopt, std::nullopt); });
    return;
  }
  stopDone_ = std::move(done);
  if (!encoded_ || !encoded_->load()) {
    // Nothing reached the encoder: there is no recording to keep.
    tearDown(false);
    later([this] { finish(std::nullopt, std::nullopt); });
    return;
  }
  // The event travels behind the sound already in the pipeline, so the encoder empties itself and
  // the muxer writes its index before the bus reports the end.
  gst_element_send_event(pipeline_, gst_event_new_eos());
  finishTimeout_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kFinishTimeoutMs,
      [](gpointer data) -> gboolean {
        if (auto self = static_cast<Weak*>(data)->lock()) {
          // Cleared first, because this source ends through its return value and tearDown would
          // otherwise remove it as well.
          self->finishTimeout_ = 0;
          self->tearDown(false);
          self->finish(std::nullopt, std::string("the recording did not finish"));
        }
        return G_SOURCE_REMOVE;
      },
      new Weak(weak_from_this()), [](gpointer data) { delete static_cast<Weak*>(data); });
}

// The file is gone when this returns; the callbacks follow from the main loop. A stop still
// waiting is answered first, with neither path nor error, then `done`.
void GstAudioRecorder::cancel(std::function<void(Error error)> done) {
  if (released_) return;
  tearDown(false);
  later([this, done = std::move(done)] {
    finish(std::nullopt, std::nullopt);
    done(std::nullopt);
  });
}

void GstAudioRecorder::setStateListener(std::function<void(RecorderState state)> listener) {
  listener_ = std::move(listener);
}

// Final: the flag is never reset, so later calls to start, stop, cancel and hasPermission do
// nothing, and answers still queued are dropped.
void GstAudioRecorder::release() {
  released_ = true;
  listener_ = nullptr;
  stopDone_ = nullptr;
  tearDown(false);
}

// May be called repeatedly: each handle is cleared as it is released, and the cleared path keeps a
// second call from deleting a finished file. The timeout and watch go first, so neither fires for
// a pipeline that is gone.
void GstAudioRecorder::tearDown(bool keepFile) {
  if (finishTimeout_) g_source_remove(finishTimeout_);
  finishTimeout_ = 0;
  if (busWatch_) g_source_remove(busWatch_);
  busWatch_ = 0;
  if (pipeline_) {
    // Going to NULL stops the streaming threads and closes the file, which must happen before the
    // last reference goes and before the file is deleted below.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
  }
  if (!keepFile && !path_.empty()) ::unlink(path_.c_str());
  path_.clear();
  encoded_.reset();
}

}  // namespace quorvel
