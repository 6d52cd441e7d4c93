#pragma once

#include <memory>

namespace quorvel::ui {

// A screen component owns an AliveToken; code that waits for something (a dialog answer, a
// request) keeps a Watch and asks `alive()` before touching the component again.
class AliveToken {
 public:
  class Watch {
   public:
    Watch() = default;
    bool alive() const { return !flag_.expired(); }
    explicit operator bool() const { return alive(); }

   private:
    friend class AliveToken;
    explicit Watch(std::weak_ptr<bool> flag) : flag_(std::move(flag)) {}
    std::weak_ptr<bool> flag_;
  };

  AliveToken() = default;
  AliveToken(const AliveToken&) = delete;
  AliveToken& operator=(const AliveToken&) = delete;

  Watch watch() const { return Watch(flag_); }
  // Ends every watch now (for a component that is hidden but not yet destroyed).
  void invalidate() { flag_ = std::make_shared<bool>(true); }

 private:
  std::shared_ptr<bool> flag_ = std::make_shared<bool>(true);
};

}  // namespace quorvel::ui
