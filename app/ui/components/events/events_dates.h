#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/common/locale/date_skeleton.h"
#include "app/common/time/date_time.h"
#include "app/providers/events/events_provider.h"

namespace quorvel {

class AppLocalizations;

// Calendar arithmetic of the events views: built from year, month and day fields, so midnights
// stay midnights across daylight-saving changes. Weeks begin on Monday.
DateTime dayOf(const DateTime& date);
DateTime addDays(const DateTime& date, int days);
DateTime startOfWeek(const DateTime& date);
DateTime endOfWeek(const DateTime& date);  // 00:00 of the Sunday
// Whole calendar days from a's date to b's.
int daysBetween(const DateTime& a, const DateTime& b);
bool isSameDay(const DateTime& a, const DateTime& b);
// Monday 2024-01-01 to Sunday 2024-01-07, for weekday names.
std::array<DateTime, 7> weekdayHeaderDates();

// The first values of a new event made by the add button.
struct EventDraftSeed {
  DateTime start;
  DateTime end;
  bool allDay = false;
  friend bool operator==(const EventDraftSeed&, const EventDraftSeed&) = default;
};
EventDraftSeed defaultDraftSeed(EventViewMode mode, const DateTime& activeDate);

// The desktop's clock setting (GNOME's clock-format): true for the 24-hour clock, false for the
// 12-hour one, none where the desktop has no such setting.
std::optional<bool> desktopClockIs24Hour();
// The text of an hour (hour:00) of the timeline: in the clock form given, else the language's.
std::string hourLabel(int hour, const std::string& language, std::optional<bool> clock24);

// The header title of a view mode on a date, and the text of a range of days.
std::string selectionLabel(const AppLocalizations& l10n, const std::string& language,
                           EventViewMode mode, const DateTime& date);
std::string rangeLabel(const AppLocalizations& l10n, const std::string& language,
                       const DateTime& first, const DateTime& last);

}  // namespace quorvel
