#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"

namespace quorvel {

// An event as a linked calendar hands it over.
struct ImportedCalendarEventRecord {
  // The event's id in the events box.
  std::string externalId{};
  std::string name{};
  std::string summary{};
  std::string description{};
  DateTime startAt{};
  DateTime endAt{};
  bool isAllDay = false;
  std::vector<int64_t> reminderMinutes{};
  std::vector<std::string> participantEmails{};
  std::string meetingUrl{};
  std::string accountId{};
  std::string calendarId{};
  std::string sourceEventId{};
};

}  // namespace quorvel
