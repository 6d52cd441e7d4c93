#include "app/providers/app_lock_provider.h"

namespace quorvel {

Task<void> AppLockProvider::load() {
  loaded_ = true;
  locked_ = enabled_;
  notifyListeners();
  co_return;
}

Task<void> AppLockProvider::reset() {
  enabled_ = false;
  locked_ = false;
  notifyListeners();
  co_return;
}

}  // namespace quorvel
