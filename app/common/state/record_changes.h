#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sigc++/sigc++.h>

#include "app/common/state/change_notifier.h"

namespace quorvel {

// Which records of a holder were added, changed or removed, by id. Lists and editors use it to
// touch only their rows; the coarse notification still tells everyone that something changed.
struct RecordChanges {
  std::vector<std::string> added;
  std::vector<std::string> changed;
  std::vector<std::string> removed;

  bool empty() const { return added.empty() && changed.empty() && removed.empty(); }
  friend bool operator==(const RecordChanges&, const RecordChanges&) = default;
};

// The changes from one loaded list of records to the next, by `id`. Records are immutable once
// stored and a change is a new object, so a record counts as changed when its object differs.
// Added and changed follow the order of `after`, removed that of `before`.
template <typename Record>
RecordChanges diffRecords(const std::vector<std::shared_ptr<const Record>>& before,
                          const std::vector<std::shared_ptr<const Record>>& after) {
  // Keyed by views of the ids: the records outlive the map.
  std::unordered_map<std::string_view, const Record*> old;
  old.reserve(before.size());
  for (const auto& record : before) old.emplace(record->id, record.get());
  RecordChanges changes;
  for (const auto& record : after) {
    auto found = old.find(record->id);
    if (found == old.end()) {
      changes.added.push_back(record->id);
      continue;
    }
    if (found->second != record.get()) changes.changed.push_back(record->id);
    old.erase(found);
  }
  for (const auto& record : before) {
    if (old.contains(record->id)) changes.removed.push_back(record->id);
  }
  return changes;
}

// A state holder whose records are shown one by one: beside the coarse notification it tells
// which records changed. A mutation still notifies once: one coarse notification, and one
// record notification when any record changed.
class RecordChangeNotifier : public ChangeNotifier {
 public:
  // Disconnect the returned connection (or let a sigc::trackable owner go away) to stop listening.
  sigc::connection addRecordListener(sigc::slot<void(const RecordChanges&)> listener) {
    return recordsChanged_.connect(std::move(listener));
  }

 protected:
  using ChangeNotifier::notifyListeners;
  // The record listeners first (when anything changed), then the coarse ones.
  void notifyListeners(const RecordChanges& changes) {
    if (!changes.empty()) recordsChanged_.emit(changes);
    notifyListeners();
  }

 private:
  sigc::signal<void(const RecordChanges&)> recordsChanged_;
};

}  // namespace quorvel
