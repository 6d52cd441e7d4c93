#pragma once

#include <glibmm/main.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/facades/file_dialog_facade.h"

namespace quorvel::ui {

// Awaits the one answer of the file dialog that `open` shows; resumes from the main loop, never
// inside the dialog's callback. A second answer, or one after the awaiter is gone, is dropped.
template <typename Options, typename Answer,
          void (FileDialogFacade::*open)(const Options&, std::function<void(Answer)>)>
class FileDialogAwaiter {
 public:
  FileDialogAwaiter(std::shared_ptr<FileDialogFacade> dialog, Options options)
      : dialog_(std::move(dialog)), options_(std::move(options)) {}
  ~FileDialogAwaiter() {
    if (state_) state_->abandoned = true;
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    state_ = std::make_shared<State>();
    std::weak_ptr<State> weak = state_;
    ((*dialog_).*open)(options_, [weak, waiting](Answer answer) {
      auto state = weak.lock();
      if (!state || state->abandoned || state->answered) return;
      state->answered = true;
      state->answer = std::move(answer);
      Glib::signal_idle().connect_once([weak, waiting] {
        if (auto s = weak.lock(); s && !s->abandoned) waiting.resume();
      });
    });
  }
  Answer await_resume() { return std::move(state_->answer); }

 private:
  struct State {
    Answer answer;
    bool answered = false;
    bool abandoned = false;
  };
  std::shared_ptr<FileDialogFacade> dialog_;
  Options options_;
  std::shared_ptr<State> state_;
};

// The file chooser's chosen paths (none when cancelled).
using OpenFilesAwaiter =
    FileDialogAwaiter<OpenFileOptions, std::vector<std::string>, &FileDialogFacade::openFiles>;
// The save dialog's path, or none when cancelled.
using SaveFileAwaiter =
    FileDialogAwaiter<SaveFileOptions, std::optional<std::string>, &FileDialogFacade::saveFile>;

}  // namespace quorvel::ui
