#pragma once

#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/facades/secure_storage_facade.h"

namespace quorvel::testing {

// A secret service in memory. Completions are held until the test releases them (in call order by
// default), so tests decide when each call ends; `failing` makes every call report a platform error
// and `throwing` makes every call throw.
class FakeSecureStorage : public SecureStorageFacade {
 public:
  std::map<std::string, std::string> values;
  // "read:key", "contains:key", "write:key", "remove:key", "unlock"
  std::vector<std::string> calls;
  bool failing = false;
  bool throwing = false;
  bool holdCompletions = false;  // false: every call completes at once
  // A keyring that stays locked: whether an item exists is answered, reading one fails.
  bool keyringLocked = false;
  // What unlock() does to a locked keyring: the user unlocks it in the prompt, or dismisses it.
  bool unlockOpens = false;

  void read(const std::string& key,
            std::function<void(std::optional<std::string>, Error)> done) override {
    start("read:" + key);
    finish([this, key, done] {
      if (failing) return done(std::nullopt, Error("service failed"));
      if (keyringLocked) return done(std::nullopt, Error("the keyring is locked"));
      auto it = values.find(key);
      done(it == values.end() ? std::nullopt : std::optional(it->second), std::nullopt);
    });
  }
  void containsKey(const std::string& key, std::function<void(bool, Error)> done) override {
    start("contains:" + key);
    finish([this, key, done] {
      if (failing) return done(false, Error("service failed"));
      done(values.count(key) > 0, std::nullopt);
    });
  }
  void write(const std::string& key, const std::string& value,
             std::function<void(Error)> done) override {
    start("write:" + key);
    finish([this, key, value, done] {
      if (failing) return done(Error("service failed"));
      values[key] = value;
      done(std::nullopt);
    });
  }
  void remove(const std::string& key, std::function<void(Error)> done) override {
    start("remove:" + key);
    finish([this, key, done] {
      if (failing) return done(Error("service failed"));
      values.erase(key);
      done(std::nullopt);
    });
  }

  void unlock(std::function<void(Error)> done) override {
    start("unlock");
    finish([this, done] {
      if (failing) return done(Error("service failed"));
      if (unlockOpens) keyringLocked = false;
      done(keyringLocked ? Error("the prompt was dismissed") : std::nullopt);
    });
  }

  size_t heldCount() const { return held_.size(); }
  // Completes the oldest (or newest) held call; false when none is held.
  bool releaseOldest() { return release(held_.begin()); }
  bool releaseNewest() { return held_.empty() ? false : release(std::prev(held_.end())); }

 private:
  bool release(std::deque<std::function<void()>>::iterator which) {
    if (which == held_.end()) return false;
    auto next = std::move(*which);
    held_.erase(which);
    next();
    return true;
  }
  void start(std::string call) {
    calls.push_back(std::move(call));
    if (throwing) throw std::logic_error("facade broke");
  }
  void finish(std::function<void()> completion) {
    if (holdCompletions) {
      held_.push_back(std::move(completion));
    } else {
      completion();
    }
  }

  std::deque<std::function<void()>> held_;
};

}  // namespace quorvel::testing
