#include "app/services/secure_store/key_sequencer.h"

#include <glib.h>

#include <utility>

namespace quorvel {

// Opens once the turn that owns it has ended; an abandoned turn hands its gate on to the turn
// before it, so that the line keeps its order.
struct KeySequencer::Gate {
  bool open = false;
  std::coroutine_handle<> waiter;
  std::shared_ptr<Gate> openWith;
};

namespace {

gboolean resumeWaiter(gpointer data) {
  auto& gate = *static_cast<std::shared_ptr<KeySequencer::Gate>*>(data);
  if (auto waiter = std::exchange(gate->waiter, {})) waiter.resume();
  return G_SOURCE_REMOVE;
}

void deleteGateRef(gpointer data) {
  delete static_cast<std::shared_ptr<KeySequencer::Gate>*>(data);
}

void openGate(std::shared_ptr<KeySequencer::Gate> gate);

}  // namespace

KeySequencer::Turn KeySequencer::enqueue(std::string key) {
  auto mine = std::make_shared<Gate>();
  auto& tail = (*tails_)[key];
  std::shared_ptr<Gate> before = tail.lock();
  tail = mine;
  return Turn(tails_, std::move(key), std::move(before), std::move(mine));
}

KeySequencer::Turn::Turn(std::shared_ptr<Tails> tails, std::string key,
                         std::shared_ptr<Gate> before, std::shared_ptr<Gate> mine)
    : tails_(std::move(tails)),
      key_(std::move(key)),
      before_(std::move(before)),
      mine_(std::move(mine)) {}

KeySequencer::Turn::Turn(Turn&& other) noexcept
    : tails_(std::move(other.tails_)),
      key_(std::move(other.key_)),
      before_(std::move(other.before_)),
      mine_(std::move(other.mine_)) {}

KeySequencer::Turn::~Turn() {
  if (!mine_) return;
  if (before_ && !before_->open) {
    // Ended before its own turn came (the task was dropped): the next in line waits for ours.
    before_->openWith = mine_;
    return;
  }
  auto it = tails_->find(key_);
  if (it != tails_->end() && it->second.lock() == mine_) tails_->erase(it);
  openGate(mine_);
}

KeySequencer::Turn::Ready::~Ready() {
  if (before_) before_->waiter = {};
}

bool KeySequencer::Turn::Ready::await_ready() const noexcept { return !before_ || before_->open; }

void KeySequencer::Turn::Ready::await_suspend(std::coroutine_handle<> waiting) noexcept {
  before_->waiter = waiting;
}

namespace {

void openGate(std::shared_ptr<KeySequencer::Gate> gate) {
  while (gate) {
    gate->open = true;
    if (gate->waiter) {
      // Resumed from the loop, not from inside the finishing operation.
      GSource* source = g_idle_source_new();
      g_source_set_priority(source, G_PRIORITY_DEFAULT);
      g_source_set_callback(source, resumeWaiter, new std::shared_ptr<KeySequencer::Gate>(gate),
                            deleteGateRef);
      GMainContext* context = g_main_context_ref_thread_default();
      g_source_attach(source, context);
      g_main_context_unref(context);
      g_source_unref(source);
    }
    gate = std::exchange(gate->openWith, nullptr);
  }
}

}  // namespace

}  // namespace quorvel
