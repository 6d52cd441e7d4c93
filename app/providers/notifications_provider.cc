#include "app/providers/notifications_provider.h"

namespace quorvel {

void NotificationsProvider::init() {
  if (initialized_) return;
  initialized_ = true;
  notifyListeners();
}

}  // namespace quorvel
