/*
 * Holds requests left for another screen until it collects them: an open call fills a slot and
 * notifies, and the matching consume call hands the slot's value over and empties it.
 */
#include "app/providers/navigation_provider.h"

#include <string>
#include <utility>

#include "app/common/text/key_text.h"

namespace quorvel {
namespace {

template <typename T>
T take(T& slot, T empty) {
  // Moving out of an optional alone would leave it engaged, so the slot is refilled with the empty
  // value.
  return std::exchange(slot, std::move(empty));
}

}  // namespace

void NavigationProvider::openItem(AppModule module, std::string_view id) {
  std::string_view trimmed = trimKeyText(id);
  if (trimmed.empty()) return;
  // Copied because trimmed only views the caller's characters.
  pendingItem_ = AppItemRef{module, std::string(trimmed)};
  notifyListeners();
}

void NavigationProvider::openToday() {
  pendingToday_ = true;
  notifyListeners();
}

void NavigationProvider::openCapture() {
  pendingCapture_ = true;
  notifyListeners();
}

std::optional<AppModule> NavigationProvider::consumePendingModule() {
  return take(pendingModule_, std::optional<AppModule>());
}

std::optional<AppItemRef> NavigationProvider::consumePendingItem() {
  return take(pendingItem_, std::optional<AppItemRef>());
}

bool NavigationProvider::consumePendingToday() { return take(pendingToday_, false); }
bool NavigationProvider::consumePendingSearch() { return take(pendingSearch_, false); }
bool NavigationProvider::consumePendingCapture() { return take(pendingCapture_, false); }

}  // namespace quorvel
