#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/time/date_time.h"
#include "app/providers/events/events_provider.h"

namespace quorvel {

class AppLocalizations;

// Imported from a linked calendar.
bool isCalendarEvent(const EventItem& event);
// "calendar::" + account + "::" + calendar for an imported event, else the internal target.
std::string targetIdOfEvent(const EventItem& event);

// An address with one "@" and a dot inside the part after it, without spaces.
bool isValidParticipantEmail(std::string_view text);

// The reminder values offered as chips, in minutes before the start.
inline constexpr int64_t kEventReminderChoices[] = {0, 5, 15, 30, 60, 120, 1440, 2880};
std::string reminderLabel(const AppLocalizations& l10n, int64_t minutes);

// The local midnight of the calendar day after `date`'s.
DateTime dayAfter(const DateTime& date);

// The editor's values as typed. All-day events run from the first day's midnight to the midnight
// after the last day; the last day shown is the end minus a minute.
struct EventEditorFields {
  std::string name;
  std::string summary;
  std::string description;
  std::string meetingUrl;
  std::string participantInput;
  DateTime startAt;
  DateTime endAt;
  bool isAllDay = false;
  std::vector<int64_t> reminderMinutes;
  std::vector<std::string> participantEmails;
  std::vector<std::string> tagIds;
  std::optional<int64_t> backgroundColorKey;
  std::optional<std::string> projectId;
  std::string targetId = kInternalEventTarget;

  static EventEditorFields forEvent(const EventItem& event);
  // Without a start: now; without an end: the next midnight (all-day) or an hour later.
  static EventEditorFields forNew(std::optional<DateTime> start, std::optional<DateTime> end,
                                  bool allDay, std::optional<std::string> projectId,
                                  const DateTime& now);

  // The fourteen values compared to find unsaved changes.
  std::vector<std::string> snapshot() const;
  bool usesInternalTarget() const { return targetId == kInternalEventTarget; }
  DateTime displayAllDayEnd() const;

  void toggleReminder(int64_t minutes);
  enum class ParticipantAdd { empty, invalid, duplicate, added };
  // Adds the trimmed input (not lower-cased); clears it unless empty or invalid.
  ParticipantAdd addParticipant();
  void removeParticipant(const std::string& email);
  void setAllDay(bool on);
  // All-day: the day becomes the start; timed: the date-time. The end follows when not after it.
  void pickStart(const DateTime& picked);
  // All-day: the picked last day; timed: the date-time. False (nothing changes) when the end
  // would not be after the start.
  bool pickEnd(const DateTime& picked);
};

// Everything a save writes, taken from the fields when save is pressed.
struct EventSavePlan {
  StoredEvent existing;               // none: a new event
  NewEvent created;                   // for a new event
  std::string targetId;               // for a new event
  std::shared_ptr<EventItem> edited;  // for an existing event
};
EventSavePlan planEventSave(const StoredEvent& existing, const EventEditorFields& fields);
// Runs the plan: an event of a writable linked calendar (new or edited) is written there first.
// Throws what the holder throws (CalendarFailure for a calendar that refused or cannot be written).
Task<StoredEvent> runEventSave(EventsProvider& events, EventSavePlan plan);

}  // namespace quorvel
