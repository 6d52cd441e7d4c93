#pragma once

#include <optional>
#include <string_view>

#include "app/common/state/change_notifier.h"
#include "app/models/app_module.h"

namespace quorvel {

// Requests that screens other than the main view leave for it: open an item, show Today, open
// quick capture. The main view takes each pending request once; raising notifies, taking does not.
class NavigationProvider : public ChangeNotifier {
 public:
  // An id that is empty after trimming is ignored; otherwise replaces any pending item.
  void openItem(AppModule module, std::string_view id);
  void openToday();
  void openCapture();

  std::optional<AppModule> consumePendingModule();
  std::optional<AppItemRef> consumePendingItem();
  bool consumePendingToday();
  bool consumePendingSearch();
  bool consumePendingCapture();

 private:
  // Nothing raises the module and search requests yet; the main view still takes them in turn.
  std::optional<AppModule> pendingModule_;
  std::optional<AppItemRef> pendingItem_;
  bool pendingToday_ = false;
  bool pendingSearch_ = false;
  bool pendingCapture_ = false;
};

}  // namespace quorvel
