#include "app/ui/shell/prompt_queue.h"

#include <deque>
#include <optional>

#include "app/common/async/spawn.h"
#include "app/common/async/sync_signal.h"
#include "toolkit/error_reporting.h"

namespace quorvel::ui {

void afterNextFrame(Gtk::Widget& widget, std::function<void()> callback) {
  auto once = std::make_shared<std::function<void()>>(std::move(callback));
  auto run = [once] {
    if (!*once) return;
    auto call = std::move(*once);
    *once = nullptr;
    call();
  };
  Glib::RefPtr<Gdk::FrameClock> clock = widget.get_frame_clock();
  if (!clock) {
    Glib::signal_idle().connect_once(run);
    return;
  }
  auto connection = std::make_shared<sigc::connection>();
  // Once the frame is drawn, outside its paint: what runs may change the widgets.
  *connection = clock->signal_paint().connect(
      [connection, run] {
        connection->disconnect();
        Glib::signal_idle().connect_once(run, Glib::PRIORITY_HIGH_IDLE);
      },
      true);
  // A frame is asked for, so the callback does not wait for something else to change.
  widget.queue_draw();
}

struct PromptQueue::State {
  Gtk::Widget* view = nullptr;
  std::deque<Prompt> prompts;
  bool running = false;
  bool disposed = false;
  // The frame the next prompt waits for; set at disposal so the wait ends.
  std::optional<SyncSignal> frame;
};

PromptQueue::PromptQueue(Gtk::Widget& view) : state_(std::make_shared<State>()) {
  state_->view = &view;
}

PromptQueue::~PromptQueue() {
  state_->disposed = true;
  state_->view = nullptr;
  state_->prompts.clear();
  if (state_->frame) state_->frame->set();
}

void PromptQueue::queue(Prompt prompt) {
  if (!prompt) return;
  state_->prompts.push_back(std::move(prompt));
  if (state_->running) return;
  state_->running = true;
  spawn(run(state_), "the prompt queue");
}

size_t PromptQueue::waiting() const { return state_->prompts.size(); }

Task<void> PromptQueue::run(std::shared_ptr<State> state) {
  while (!state->disposed && !state->prompts.empty()) {
    SyncSignal frame;
    state->frame = frame;
    afterNextFrame(*state->view, [frame]() mutable { frame.set(); });
    co_await frame;
    state->frame.reset();
    if (state->disposed) break;
    Prompt prompt = std::move(state->prompts.front());
    state->prompts.pop_front();
    try {
      co_await prompt();
    } catch (...) {
      // A broken offer must not keep the next ones away.
      reportException("while showing a prompt");
    }
  }
  state->running = false;
}

}  // namespace quorvel::ui
