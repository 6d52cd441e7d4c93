#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/sync_stamp.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

inline constexpr const char* kEventSourceApp = "app";
inline constexpr const char* kEventSourceCalendar = "calendar";

struct EventItemEdit;

// An event of the box "events_items": made here ("app") or imported from a linked calendar.
struct EventItem : vurn::VurnObject, SyncStamp {
  std::string id;
  std::string name;
  std::string summary;
  std::string description;
  DateTime startAt;
  DateTime endAt;
  bool isAllDay = false;
  // Minutes before startAt at which each reminder fires.
  std::vector<int64_t> reminderMinutes;
  std::vector<std::string> participantEmails;
  std::string meetingUrl;
  // None: the module's default colour.
  std::optional<int64_t> backgroundColorKey;
  std::vector<std::string> tagIds;
  std::string sourceType = kEventSourceApp;
  // For an imported event: its linked calendar account, calendar and event ids.
  std::string sourceProvider;
  std::string sourceCalendarId;
  std::string sourceEventId;
  std::optional<std::string> projectId;

  // The editor's copy: the edited fields replace these, source fields and syncedAt stay; stamps
  // updatedAt with now and raises version.
  std::shared_ptr<EventItem> copyWith(const EventItemEdit& edit) const;

  // Starts strictly before rangeEnd and ends strictly after rangeStart.
  bool overlaps(const DateTime& rangeStart, const DateTime& rangeEnd) const;
  // Overlaps the local day of `day` (midnight to the next midnight).
  bool occursOnDay(const DateTime& day) const;
};

struct EventItemEdit {
  std::string name{};
  std::string summary{};
  std::string description{};
  DateTime startAt{};
  DateTime endAt{};
  bool isAllDay = false;
  std::vector<int64_t> reminderMinutes{};
  std::vector<std::string> participantEmails{};
  std::string meetingUrl{};
  std::vector<std::string> tagIds{};
  // None keeps the event's value unless the matching clearing flag is set.
  std::optional<int64_t> backgroundColorKey{};
  std::optional<std::string> projectId{};
  bool clearBackgroundColor = false;
  bool clearProject = false;
};

// The fields every event-shaped value carries (an event, its edit, a new event's fields, a linked
// calendar's record, what is written to Google), from one onto another.
template <typename From, typename To>
void copyEventContent(const From& from, To& to) {
  to.name = from.name;
  to.summary = from.summary;
  to.description = from.description;
  to.startAt = from.startAt;
  to.endAt = from.endAt;
  to.isAllDay = from.isAllDay;
  to.reminderMinutes = from.reminderMinutes;
  to.participantEmails = from.participantEmails;
  to.meetingUrl = from.meetingUrl;
}

}  // namespace quorvel
