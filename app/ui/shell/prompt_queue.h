#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/common/async/task.h"

namespace quorvel::ui {

// Runs `callback` once after the widget's next drawn frame (at the next idle when it has no frame
// clock yet). Dropped with the widget.
void afterNextFrame(Gtk::Widget& widget, std::function<void()> callback);

// Offers that open a dialog, one at a time: each prompt opens after the previous one has closed
// and a frame has been drawn, in the order queued. A prompt that throws is handed to the error
// reporter and the next one still opens. Once the queue is gone (its view disposed) nothing more
// opens; a prompt already open closes on its own.
class PromptQueue {
 public:
  // Returns when the prompt's dialog has closed.
  using Prompt = std::function<Task<void>()>;

  // Frames are those of `view`, which outlives the queue.
  explicit PromptQueue(Gtk::Widget& view);
  ~PromptQueue();
  PromptQueue(const PromptQueue&) = delete;
  PromptQueue& operator=(const PromptQueue&) = delete;

  void queue(Prompt prompt);
  // Prompts queued and not yet opened.
  size_t waiting() const;

 private:
  struct State;
  static Task<void> run(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
};

}  // namespace quorvel::ui
