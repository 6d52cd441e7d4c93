#pragma once

#include <coroutine>
#include <map>
#include <memory>
#include <string>

namespace quorvel {

// Puts operations on the same key in a line, in the order they were called: an operation takes
// its turn when it is called (not when its task starts), waits until every earlier turn on that
// key has ended, and ends its own turn when it lets go of it. Operations on other keys never wait.
// Main thread only; a waiting operation is resumed from the thread-default main context.
class KeySequencer {
 public:
  struct Gate;  // internal
  using Tails = std::map<std::string, std::weak_ptr<Gate>, std::less<>>;

  class Turn {
   public:
    Turn(Turn&& other) noexcept;
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    // Ends the turn: the next operation on the key may go.
    ~Turn();

    // co_await turn.ready() (as a named local) before touching the key.
    class Ready {
     public:
      explicit Ready(std::shared_ptr<Gate> before) : before_(std::move(before)) {}
      Ready(const Ready&) = delete;
      Ready& operator=(const Ready&) = delete;
      ~Ready();
      bool await_ready() const noexcept;
      void await_suspend(std::coroutine_handle<> waiting) noexcept;
      void await_resume() const noexcept {}

     private:
      std::shared_ptr<Gate> before_;
    };
    Ready ready() const { return Ready(before_); }

   private:
    friend class KeySequencer;
    Turn(std::shared_ptr<Tails> tails, std::string key, std::shared_ptr<Gate> before,
         std::shared_ptr<Gate> mine);

    std::shared_ptr<Tails> tails_;
    std::string key_;
    std::shared_ptr<Gate> before_;
    std::shared_ptr<Gate> mine_;
  };

  KeySequencer() : tails_(std::make_shared<Tails>()) {}

  Turn enqueue(std::string key);

 private:
  std::shared_ptr<Tails> tails_;
};

}  // namespace quorvel
