/*
 * Keeps the current holds in one list where an object's address is its identity; tokens from begin
 * and callers' own objects both enter through add and leave through release.
 */
#include "app/common/idle_holds.h"

#include <algorithm>

namespace quorvel {

// The hold keeps its key after release, so the address cannot be reused and a second call finds no
// entry.
void IdleHold::end() {
  if (key_) holds_->release(key_.get());
}

IdleHolds& IdleHolds::instance() {
  static IdleHolds holds;
  return holds;
}

IdleHold IdleHolds::begin() {
  auto key = std::make_shared<const char>('\0');
  add(key.get(), key);
  return IdleHold(this, std::move(key));
}

void IdleHolds::hold(const void* object) { add(object, nullptr); }

void IdleHolds::add(const void* object, std::shared_ptr<const char> keepAlive) {
  const bool held = std::any_of(holds_.begin(), holds_.end(),
                                [object](const Entry& entry) { return entry.object == object; });
  if (!held) holds_.push_back({object, std::move(keepAlive)});
}

void IdleHolds::release(const void* object) {
  auto found = std::find_if(holds_.begin(), holds_.end(),
                            [object](const Entry& entry) { return entry.object == object; });
  if (found == holds_.end()) return;
  holds_.erase(found);
  // Runs after the erase, so active() already reflects the release inside the callback.
  if (onActivity) onActivity();
}

}  // namespace quorvel
