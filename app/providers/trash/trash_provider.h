#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/common/state/change_notifier.h"
#include "app/models/app_module.h"
#include "app/models/trashed_item.h"

namespace quorvel {

class DocumentsRepository;
class EventsRepository;
class ItemLinksRepository;
class NotesRepository;
class TasksRepository;

// What the trash reads and writes: the four modules' repositories, the links, a reload of a
// module's holder after the trash changed its records, and whether the user is signed in (then
// only tombstones whose deletion has synced may be erased).
struct TrashSources {
  TasksRepository& tasks;
  NotesRepository& notes;
  DocumentsRepository& documents;
  EventsRepository& events;
  ItemLinksRepository& links;
  std::function<void(AppModule)> onModuleChanged;
  std::function<bool()> isSignedIn;
};

// The deleted tasks, notes, documents and events of every module in one list, newest deletion
// first, with a module filter; restores them or erases them for good. It reads the boxes only in
// `load`, so a change made elsewhere shows at the next load.
class TrashProvider : public ChangeNotifier {
 public:
  explicit TrashProvider(TrashSources sources);

  void load();
  bool loading() const { return loading_; }

  // The filter's module only, when one is set; stored order.
  const std::vector<TrashedItem>& items() const { return filter_ ? filtered_ : all_; }
  // Every module's items are gone.
  bool isEmpty() const { return all_.empty(); }
  // The modules in the order in which they first occur in the newest-first list.
  std::vector<std::pair<AppModule, std::size_t>> countsByModule() const;
  const std::optional<AppModule>& filter() const { return filter_; }
  void setFilter(std::optional<AppModule> module);

  bool canPurge(const TrashedItem& item) const;
  // Erases the record (and tombstones its links); false when that may not be done yet or failed.
  bool purge(const TrashedItem& item);
  bool restore(const TrashedItem& item);
  // Erases what may be erased among the shown items; answers how many stay until their deletion
  // has synced.
  int empty();

 private:
  // What a step did: done as asked, or changed the boxes anyhow (a failure halfway).
  struct Outcome {
    bool done;
    bool changed;
  };
  static Outcome attempt(const char* what, const std::function<bool()>& step);
  // `call` with the item module's repository; false for the scratchpad, which has no trash.
  template <typename Call>
  bool onRepository(AppModule module, Call call);
  bool purgeRecord(const TrashedItem& item);
  // The holders of the modules the trash changed reload, then the trash itself.
  void reread(const std::vector<AppModule>& modules);
  void refilter();

  TrashSources sources_;
  std::vector<TrashedItem> all_;
  std::vector<TrashedItem> filtered_;
  std::optional<AppModule> filter_;
  bool loading_ = false;
};

// Whole days left, rounded down; 0 below one day and once the purge time has passed.
std::int64_t wholeDaysLeft(std::chrono::microseconds remaining);

}  // namespace quorvel
