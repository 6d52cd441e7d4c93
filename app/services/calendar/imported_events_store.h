#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/imported_calendar_event_record.h"

namespace quorvel {

struct ImportedCalendarMergeResult {
  size_t created = 0;
  size_t updated = 0;
  size_t deleted = 0;
  friend bool operator==(const ImportedCalendarMergeResult&,
                         const ImportedCalendarMergeResult&) = default;
};

// Where a linked-calendar pass puts what it read. The events repository is the one store; the
// pass only knows this much of it.
class ImportedEventsStore {
 public:
  // The events of one calendar of one account share this scope key.
  static std::string scopeKey(const std::string& accountId, const std::string& calendarId) {
    return accountId + "|" + calendarId;
  }

  // A full read of the scopes in `scopeKeys` over the window: what it lacks is gone.
  virtual ImportedCalendarMergeResult mergeImportedCalendarSnapshot(
      const std::vector<ImportedCalendarEventRecord>& records,
      const std::set<std::string>& scopeKeys, const DateTime& windowStart,
      const DateTime& windowEnd, const DateTime& now) = 0;
  // An incremental read: changed events, deleted ids and cancelled series.
  virtual ImportedCalendarMergeResult applyImportedCalendarChanges(
      const std::vector<ImportedCalendarEventRecord>& records,
      const std::set<std::string>& deletedIds, const std::set<std::string>& cancelledSeriesKeys,
      const DateTime& now) = 0;

 protected:
  ~ImportedEventsStore() = default;
};

}  // namespace quorvel
