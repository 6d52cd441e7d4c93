/*
 * Drives a recording from the permission question to the finished file and shows its progress on a
 * round button and a caption. A click enters toggleRecording(): when idle it asks for permission
 * and hands over to the coroutine begin(), which waits for a path and starts the recorder; when
 * active it stops the recorder and closes the dialog with the path. The recorder reports back
 * through onState(), which runs the one-second ticker, and refresh() redraws the widgets from the
 * current state. Two flags bridge the asynchronous gaps: pending_ blocks a second click during the
 * start, and abandoned_ marks a file that must be deleted once it is finished.
 */
#include "app/ui/views/scratchpad/scratchpad_audio_recorder_dialog.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/common/async/spawn.h"
#include "app/common/debug_log.h"
#include "app/common/layout/tile_layout.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

constexpr int kTickMs = 1000;
constexpr double kContentWidth = ScratchpadAudioRecorderDialog::kWidth - 48;

std::string twoDigits(int64_t value) {
  return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

}  // namespace

// Hours are not padded and appear only when above zero. For 4509 seconds: 4509 / 3600 is 1, 4509 /
// 60 % 60 is 15 and 4509 % 60 is 9, which gives "1:15:09".
std::string formatRecordingDuration(int64_t seconds) {
  // Without the clamp a negative remainder would put minus signs into the digits.
  if (seconds < 0) seconds = 0;
  const int64_t hours = seconds / 3600;
  const std::string minutesAndSeconds =
      twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
  return hours > 0 ? std::to_string(hours) + ":" + minutesAndSeconds : minutesAndSeconds;
}

std::shared_ptr<DialogHandle<std::string>> ScratchpadAudioRecorderDialog::show(
    Gtk::Widget& context, Params params, DialogCallback<std::string> onResult) {
  const double screenWidth = context.get_toplevel() ? context.get_toplevel()->get_width() : 0;
  // Both holders are filled by the builder below and read by the result callback, which may run
  // after the dialog widget is gone. The raw pointer in dialog may be used only while the watch in
  // content still holds.
  auto content = std::make_shared<AliveToken::Watch>();
  auto dialog = std::make_shared<ScratchpadAudioRecorderDialog*>(nullptr);
  return showAppDialog<std::string>(
      context,
      [params = std::move(params), screenWidth, content,
       dialog](DialogHandle<std::string>& handle) -> Gtk::Widget* {
        auto* recorder = Gtk::manage(new ScratchpadAudioRecorderDialog(params, handle));
        *content = recorder->alive_.watch();
        *dialog = recorder;
        AppDialogParams frame;
        frame.title = params.catalog.l10n().scratchpadRecordAudio();
        frame.content = recorder;
        frame.actions = {&recorder->cancelButton()};
        frame.tabTheme = params.tabTheme;
        const auto inset = layout::detail_sheet::insetPadding(screenWidth);
        frame.insetPadding =
            AppDialogStyle::Insets{inset.left, inset.top, inset.right, inset.bottom};
        auto* widget = Gtk::manage(new AppDialog(std::move(frame)));
        widget->show_all();
        return widget;
      },
      [content, dialog, onResult = std::move(onResult)](std::optional<std::string> path) {
        // A click outside or Escape: the recording goes at once, not after the fade.
        if (!path && *content) (*dialog)->abandon();
        onResult(std::move(path));
      });
}

// The recorder and the button read params_, not the moved-from parameter; this relies on params_
// being declared before them in the class. The handle is kept weak, so the dialog's content does
// not keep its own handle alive.
ScratchpadAudioRecorderDialog::ScratchpadAudioRecorderDialog(Params params,
                                                             DialogHandle<std::string>& handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      params_(std::move(params)),
      handle_(handle.weak()),
      recorder_(params_.recorder),
      button_(params_.tabTheme) {
  const AppLocalizations& l10n = params_.catalog.l10n();
  set_size_request(static_cast<int>(kContentWidth), -1);
  button_.add(icon_);
  button_.set_halign(Gtk::ALIGN_CENTER);
  button_.signal_clicked().connect(
      sigc::mem_fun(*this, &ScratchpadAudioRecorderDialog::toggleRecording));
  pack_start(button_, false, false);
  styleLabel(caption_, 16, std::nullopt, false, true);
  caption_.set_halign(Gtk::ALIGN_CENTER);
  pack_start(caption_, false, false);
  permission_.set_text(l10n.scratchpadRecordingPermissionDenied());
  wrapCentred(permission_);
  permission_.get_style_context()->add_class("app-error-text");
  // show() calls show_all() on the whole dialog, which would otherwise reveal the refusal text;
  // its visibility is left to refresh().
  permission_.set_no_show_all(true);
  pack_start(permission_, false, false);
  cancel_ = AppButton::moduleText(
      l10n.dialogCancel(),
      [this] {
        // The recording is ended before the dialog is asked to close, while this object surely
        // still exists.
        abandon();
        closeIfOpen(handle_);
      },
      params_.tabTheme);
  recorder_.onState = [this](RecorderState state) { onState(state); };
  refresh();
}

// The ticker's lambda holds a bare this and is not disconnected by sigc on its own, so a tick
// after destruction would touch freed memory.
ScratchpadAudioRecorderDialog::~ScratchpadAudioRecorderDialog() { ticker_.disconnect(); }

void ScratchpadAudioRecorderDialog::onState(RecorderState state) {
  state_ = state;
  if (state == RecorderState::kRecording) {
    // A repeated recording state must not leave two tickers running, which would count two seconds
    // per second. elapsed_ is not reset here but in begin().
    ticker_.disconnect();
    ticker_ = Glib::signal_timeout().connect(
        [this] {
          // The time is a count of ticks, not a clock reading; returning true keeps the timeout
          // running.
          ++elapsed_;
          refresh();
          return true;
        },
        kTickMs);
  } else if (state == RecorderState::kStopped) {
    ticker_.disconnect();
  }
  refresh();
}

void ScratchpadAudioRecorderDialog::toggleRecording() {
  if (pending_ || recorder_.stopping()) return;
  if (!recorder_.active()) {
    // Set before the question is asked, so the button is already insensitive while the answer is
    // awaited. It is cleared on a refusal below or in begin() once the path is there.
    pending_ = true;
    refresh();
    recorder_.hasPermission([this](bool allowed) {
      if (allowed) {
        spawn(begin(), "while starting a scratchpad recording");
        return;
      }
      pending_ = false;
      permissionRefused_ = true;
      refresh();
    });
    return;
  }
  // The answer has three outcomes: an error keeps the dialog open, a dialog that is still wanted
  // closes with the path, and otherwise the finished file is deleted.
  recorder_.stop([this](std::optional<std::string> path, AudioRecorder::Error error) {
    ticker_.disconnect();
    // A failed stop leaves the dialog open with what it showed last.
    if (error) {
      refresh();
      return;
    }
    auto handle = handle_.lock();
    if (!abandoned_ && handle && handle->isOpen()) {
      handle->close(std::move(path));
      return;
    }
    // Cancelled, dismissed or closed while the file was being finished: nothing will name it.
    if (path) discardRecording(*path);
  });
  refresh();
}

Task<void> ScratchpadAudioRecorderDialog::begin() {
  // Taken before the wait, because the dialog can be destroyed while the path is being built; no
  // member may be touched afterwards until the watch has been checked.
  AliveToken::Watch watch = alive_.watch();
  std::string path;
  try {
    // An exception leaves path empty, so nothing is started below and the button becomes usable
    // again.
    path = co_await params_.pathBuilder();
  } catch (const std::exception& failure) {
    debugLog(std::string("the recording's file could not be prepared: ") + failure.what());
  }
  if (!watch) co_return;
  pending_ = false;
  if (!path.empty()) {
    permissionRefused_ = false;
    // Reset before the start, so a second recording in the same dialog counts from "00:00" again.
    elapsed_ = 0;
    recorder_.start(path, [this](AudioRecorder::Error) { refresh(); });
  }
  refresh();
}

void ScratchpadAudioRecorderDialog::abandon() {
  ticker_.disconnect();
  // A stop under way cannot be cancelled: its file is deleted once it is finished (or, should the
  // dialog go first, with the unfinished recording when the recorder is released).
  if (recorder_.stopping()) {
    // Read by the callback in toggleRecording(), which then deletes the file instead of answering
    // with it.
    abandoned_ = true;
    return;
  }
  if (recorder_.active()) recorder_.cancel();
}

void ScratchpadAudioRecorderDialog::discardRecording(const std::string& path) {
  // The overload with an error code does not throw, so a file that is already gone or cannot be
  // removed is passed over silently.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Icon and caption follow state_, the last state reported, while the accessible name and the
// sensitivity ask the recorder itself. Callers therefore run it after changing a flag as well as
// after a state change.
void ScratchpadAudioRecorderDialog::refresh() {
  const AppLocalizations& l10n = params_.catalog.l10n();
  const bool stopped = state_ == RecorderState::kStopped;
  icon_.setIcon(stopped ? "mic" : "stop");
  caption_.set_text(stopped ? l10n.scratchpadRecordAudio() : formatRecordingDuration(elapsed_));
  setAccessible(button_, ATK_ROLE_PUSH_BUTTON,
                recorder_.active() ? l10n.documentsStopAndSave() : l10n.scratchpadRecordAudio());
  button_.set_sensitive(!pending_ && !recorder_.stopping());
  permission_.set_visible(permissionRefused_);
}

ScratchpadAudioRecorderDialog::RoundButton::RoundButton(const TabTheme* tabTheme)
    : tabTheme_(tabTheme) {
  set_relief(Gtk::RELIEF_NONE);
  set_size_request(kButtonSize, kButtonSize);
  set_can_focus(true);
}

// Replaces the button's own drawing entirely, so the focus ring and the icon have to be drawn here
// too.
bool ScratchpadAudioRecorderDialog::RoundButton::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  // The smaller side decides, so the shape stays a circle: at 120 by 88 the radius is 44 around
  // the point (60, 44), and the gradient runs from 0 to 88.
  const double radius = std::min(w, h) / 2;
  const TabTheme& theme = UiTheme::instance().effectiveTabTheme(tabTheme_);
  auto gradient = Cairo::LinearGradient::create(0, h / 2 - radius, 0, h / 2 + radius);
  // The index doubles as the stop's offset: colour 0 sits at the top, colour 1 at the bottom.
  for (int i = 0; i < 2; ++i) {
    const color::Argb c = theme.gradient[i];
    gradient->add_color_stop_rgba(i, color::redOf(c) / 255.0, color::greenOf(c) / 255.0,
                                  color::blueOf(c) / 255.0, is_sensitive() ? 1.0 : 0.6);
  }
  cr->arc(w / 2, h / 2, radius, 0, 2 * M_PI);
  cr->set_source(gradient);
  cr->fill();
  if (has_visible_focus()) {
    // The 2 px line is centred 2 px inside the edge, so with a radius of 44 it covers 41 to 43 and
    // stays within the disc.
    cr->arc(w / 2, h / 2, radius - 2, 0, 2 * M_PI);
    setSourceArgb(cr, theme.accent);
    cr->set_line_width(2);
    cr->stroke();
  }
  if (Gtk::Widget* child = get_child()) propagate_draw(*child, cr);
  return true;
}

}  // namespace quorvel::ui
