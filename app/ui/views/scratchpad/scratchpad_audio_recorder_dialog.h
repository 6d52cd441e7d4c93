#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/async/task.h"
#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/voice_recorder.h"

namespace quorvel::ui {

// Minutes and seconds with two digits each ("01:15"); from one hour on the hours lead
// ("1:00:05").
std::string formatRecordingDuration(int64_t seconds);

// The scratchpad's "Record audio": the round button starts a recording into the path the page
// builds and stops it again, which closes the dialog with the file's path. The elapsed time runs
// from the recorder's record state. Cancel, Escape and a click outside end an unfinished
// recording and delete its file, also one they catch while it is being finished.
class ScratchpadAudioRecorderDialog : public Gtk::Box {
 public:
  static constexpr int kWidth = 420;
  static constexpr int kButtonSize = 88;
  static constexpr double kIconSize = 34;

  struct Params {
    const CatalogHolder& catalog;
    const TabTheme* tabTheme = nullptr;
    std::shared_ptr<AudioRecorderFacade> recorder;
    // The path of the next recording (its folder made).
    std::function<Task<std::string>()> pathBuilder;
  };

  // Answers the recorded file's path; none when cancelled, dismissed or nothing was recorded.
  static std::shared_ptr<DialogHandle<std::string>> show(Gtk::Widget& context, Params params,
                                                         DialogCallback<std::string> onResult);

  ScratchpadAudioRecorderDialog(Params params, DialogHandle<std::string>& handle);
  ~ScratchpadAudioRecorderDialog() override;

  Gtk::Button& recordButton() { return button_; }
  Gtk::Label& caption() { return caption_; }
  Gtk::Label& permissionText() { return permission_; }
  AppButton& cancelButton() { return *cancel_; }
  RecorderState state() const { return state_; }
  int64_t elapsedSeconds() const { return elapsed_; }
  bool recording() const { return recorder_.active(); }

  void toggleRecording();
  // Ends an unfinished recording (its file is deleted); a recording being finished is deleted
  // once it is.
  void abandon();

 private:
  class RoundButton : public Gtk::Button {
   public:
    explicit RoundButton(const TabTheme* tabTheme);

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

   private:
    const TabTheme* tabTheme_;
  };

  Task<void> begin();
  void onState(RecorderState state);
  static void discardRecording(const std::string& path);
  void refresh();

  Params params_;
  std::weak_ptr<DialogHandle<std::string>> handle_;
  VoiceRecorder recorder_;
  RecorderState state_ = RecorderState::kStopped;
  int64_t elapsed_ = 0;
  bool permissionRefused_ = false;
  // A permission test or the path builder is running.
  bool pending_ = false;
  // Cancelled or dismissed while the recording was being finished.
  bool abandoned_ = false;
  sigc::connection ticker_;
  RoundButton button_;
  AppIcon icon_{"mic", kIconSize, 0xFFFFFFFF};
  Gtk::Label caption_;
  Gtk::Label permission_;
  AppButton* cancel_ = nullptr;
  AliveToken alive_;
};

}  // namespace quorvel::ui
