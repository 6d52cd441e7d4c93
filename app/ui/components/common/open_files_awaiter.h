#pragma once

#include <glibmm/main.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/facades/file_dialog_facade.h"

namespace quorvel::ui {

// Awaits the file chooser's answer; resumes from the main loop, never inside its callback.
class OpenFilesAwaiter {
 public:
  OpenFilesAwaiter(std::shared_ptr<FileDialogFacade> dialog, OpenFileOptions options)
      : dialog_(std::move(dialog)), options_(std::move(options)) {}
  ~OpenFilesAwaiter() {
    if (state_) state_->abandoned = true;
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    state_ = std::make_shared<State>();
    std::weak_ptr<State> weak = state_;
    dialog_->openFiles(options_, [weak, waiting](std::vector<std::string> paths) {
      auto state = weak.lock();
      if (!state || state->abandoned || state->answered) return;
      state->answered = true;
      state->paths = std::move(paths);
      Glib::signal_idle().connect_once([weak, waiting] {
        if (auto s = weak.lock(); s && !s->abandoned) waiting.resume();
      });
    });
  }
  std::vector<std::string> await_resume() { return std::move(state_->paths); }

 private:
  struct State {
    std::vector<std::string> paths;
    bool answered = false;
    bool abandoned = false;
  };
  std::shared_ptr<FileDialogFacade> dialog_;
  OpenFileOptions options_;
  std::shared_ptr<State> state_;
};

// Awaits the save dialog's answer; resumes from the main loop, never inside its callback.
class SaveFileAwaiter {
 public:
  SaveFileAwaiter(std::shared_ptr<FileDialogFacade> dialog, SaveFileOptions options)
      : dialog_(std::move(dialog)), options_(std::move(options)) {}
  ~SaveFileAwaiter() {
    if (state_) state_->abandoned = true;
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    state_ = std::make_shared<State>();
    std::weak_ptr<State> weak = state_;
    dialog_->saveFile(options_, [weak, waiting](std::optional<std::string> path) {
      auto state = weak.lock();
      if (!state || state->abandoned || state->answered) return;
      state->answered = true;
      state->path = std::move(path);
      Glib::signal_idle().connect_once([weak, waiting] {
        if (auto s = weak.lock(); s && !s->abandoned) waiting.resume();
      });
    });
  }
  std::optional<std::string> await_resume() { return std::move(state_->path); }

 private:
  struct State {
    std::optional<std::string> path;
    bool answered = false;
    bool abandoned = false;
  };
  std::shared_ptr<FileDialogFacade> dialog_;
  SaveFileOptions options_;
  std::shared_ptr<State> state_;
};

}  // namespace quorvel::ui
