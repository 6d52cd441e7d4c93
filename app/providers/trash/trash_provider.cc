/*
 * Merges the deleted records of four repositories into one newest-first list and restores or
 * erases them. load rebuilds all_ from the repositories, and refilter derives filtered_ from it
 * when the list or the filter changes. Restoring and erasing run inside attempt, which turns an
 * exception into an outcome, and use onRepository to pick the store. reread then reports the
 * touched modules and loads again, so the list is never edited in place.
 */
#include "app/providers/trash/trash_provider.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <string>

#include "app/common/debug_log.h"
#include "app/common/retention.h"
#include "app/repositories/documents/documents_repository.h"
#include "app/repositories/events/events_repository.h"
#include "app/repositories/links/item_links_repository.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/repositories/tasks/tasks_repository.h"

namespace quorvel {
namespace {

template <typename Records, typename Title>
void collect(std::vector<TrashedItem>& into, AppModule module, const Records& records,
             Title title) {
  for (const auto& record : records) {
    if (!record || !record->deletedAt) continue;
    try {
      into.emplace_back(module, record->id, title(*record), *record->deletedAt, record->syncedAt);
    } catch (const std::range_error&) {
      // A deletion time whose purge date lies beyond any date: a damaged record, not shown.
      debugLog("a deleted item with an impossible deletion time is left out of the trash");
    }
  }
}

}  // namespace

TrashProvider::TrashProvider(TrashSources sources) : sources_(std::move(sources)) {}

// Listeners hear twice: first with loading() true and the old list still in place, then with the
// new list.
void TrashProvider::load() {
  loading_ = true;
  notifyListeners();
  std::vector<TrashedItem> items;
  collect(items, AppModule::tasks, sources_.tasks.getDeleted(),
          [](const TaskItem& task) { return task.text; });
  collect(items, AppModule::notes, sources_.notes.getDeleted(),
          [](const Note& note) { return note.title; });
  collect(items, AppModule::documents, sources_.documents.getDeleted(),
          [](const DocumentItem& document) {
            return document.title.empty() ? document.fileName : document.title;
          });
  collect(items, AppModule::events, sources_.events.getDeleted(),
          [](const EventItem& event) { return event.name; });
  // Stable: at one instant the modules keep their order.
  std::stable_sort(items.begin(), items.end(), [](const TrashedItem& a, const TrashedItem& b) {
    return a.deletedAt().isAfter(b.deletedAt());
  });
  all_ = std::move(items);
  // A filter whose module has no items left is dropped, or items() would be empty while other
  // modules still have some. This must come before refilter, which reads filter_.
  if (filter_ && std::none_of(all_.begin(), all_.end(), [this](const TrashedItem& item) {
        return item.module() == *filter_;
      })) {
    filter_.reset();
  }
  refilter();
  loading_ = false;
  notifyListeners();
}

void TrashProvider::refilter() {
  filtered_.clear();
  // Without a filter filtered_ stays empty, as items() then answers all_.
  if (!filter_) return;
  std::copy_if(all_.begin(), all_.end(), std::back_inserter(filtered_),
               [this](const TrashedItem& item) { return item.module() == *filter_; });
}

std::vector<std::pair<AppModule, std::size_t>> TrashProvider::countsByModule() const {
  std::vector<std::pair<AppModule, std::size_t>> counts;
  for (const TrashedItem& item : all_) {
    auto entry = std::find_if(counts.begin(), counts.end(),
                              [&item](const auto& count) { return count.first == item.module(); });
    if (entry == counts.end()) {
      counts.emplace_back(item.module(), 1);
    } else {
      ++entry->second;
    }
  }
  return counts;
}

void TrashProvider::setFilter(std::optional<AppModule> module) {
  if (module == filter_) return;
  filter_ = module;
  refilter();
  notifyListeners();
}

// When signed out, or with no isSignedIn callback set, nothing holds an item back.
bool TrashProvider::canPurge(const TrashedItem& item) const {
  if (sources_.isSignedIn && sources_.isSignedIn())
    return isTombstoneSynced(item.deletedAt(), item.syncedAt());
  return true;
}

// The call is compiled against each of the four repository types, so it must be a generic lambda
// and the method it uses must exist on all of them.
template <typename Call>
bool TrashProvider::onRepository(AppModule module, Call call) {
  switch (module) {
    case AppModule::tasks:
      return call(sources_.tasks);
    case AppModule::notes:
      return call(sources_.notes);
    case AppModule::documents:
      return call(sources_.documents);
    case AppModule::events:
      return call(sources_.events);
    case AppModule::scratchpad:
      break;
  }
  return false;
}

TrashProvider::Outcome TrashProvider::attempt(const char* what, const std::function<bool()>& step) {
  try {
    const bool done = step();
    // A step that answers false counts as having changed nothing, so the callers skip the reload;
    // one that throws is not done but still changed.
    return {done, done};
  } catch (const std::exception& error) {
    // A store failure may have left part of the work done: the module is read again all the same.
    debugLog(std::string("could not ") + what + ": " + error.what());
    return {false, true};
  }
}

bool TrashProvider::purgeRecord(const TrashedItem& item) {
  const bool erased =
      onRepository(item.module(), [&item](auto& records) { return records.purgeDeleted(item.id()); });
  // The links go only after the record is erased, so a record that stays keeps them. If this call
  // throws, the record is already gone and attempt reports a change without success.
  if (erased) sources_.links.removeAllFor(item.module(), item.id());
  return erased;
}

bool TrashProvider::purge(const TrashedItem& item) {
  if (!canPurge(item)) return false;
  const AppModule module = item.module();
  const Outcome outcome = attempt("erase a deleted item", [&] { return purgeRecord(item); });
  // The item may be a reference into items(), whose contents reread replaces, so it must not be
  // used after this call.
  if (outcome.changed) reread({module});
  return outcome.done;
}

bool TrashProvider::restore(const TrashedItem& item) {
  const AppModule module = item.module();
  const Outcome outcome = attempt("restore a deleted item", [&] {
    return onRepository(module,
                        [&item](auto& records) { return records.restoreDeleted(item.id()); });
  });
  if (outcome.changed) reread({module});
  return outcome.done;
}

int TrashProvider::empty() {
  // A copy, so the loop does not depend on all_ or filtered_ staying as they are while the stores
  // change.
  const std::vector<TrashedItem> shown = items();
  std::vector<AppModule> touched;
  // Counts only the items canPurge holds back, not failed ones: of five shown, two unsynced and
  // one failing give 2.
  int deferred = 0;
  for (const TrashedItem& item : shown) {
    if (!canPurge(item)) {
      ++deferred;
      continue;
    }
    const Outcome outcome = attempt("erase a deleted item", [&] { return purgeRecord(item); });
    // Each module is listed once, so ten erased notes lead to a single onModuleChanged call for
    // notes.
    if (outcome.changed && std::find(touched.begin(), touched.end(), item.module()) == touched.end())
      touched.push_back(item.module());
  }
  reread(touched);
  return deferred;
}

// With no modules given, as when every item was deferred, the trash itself is still loaded and its
// listeners notified.
void TrashProvider::reread(const std::vector<AppModule>& modules) {
  if (sources_.onModuleChanged)
    for (AppModule module : modules) sources_.onModuleChanged(module);
  load();
}

// The cast cuts toward zero, so 36 hours give 1 and 23 hours give 0. Without the first check, 30
// hours past the purge time would give -1.
std::int64_t wholeDaysLeft(std::chrono::microseconds remaining) {
  if (remaining.count() <= 0) return 0;
  return std::chrono::duration_cast<std::chrono::days>(remaining).count();
}

}  // namespace quorvel
