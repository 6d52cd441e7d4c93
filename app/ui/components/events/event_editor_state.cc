/*
 * Turns an event, or the defaults for a new one, into editable values, keeps those values
 * consistent while they change, and turns them into a save. The values start from forEvent or
 * forNew, and comparing two snapshots tells whether something changed. The all-day switch and the
 * date pickers share one convention: an all-day end is the midnight after the last day. On save,
 * planEventSave copies the fields into a plan and runEventSave carries the plan out through the
 * EventsProvider, so typing after that point does not reach the save.
 */
#include "app/ui/components/events/event_editor_state.h"

#include <algorithm>
#include <chrono>

#include "app/common/text/unicode_text.h"
#include "app/l10n/app_localizations.h"

namespace quorvel {
namespace {

constexpr std::chrono::seconds kHour{3600};
constexpr std::chrono::seconds kMinute{60};

std::string trimmed(std::string_view text) { return std::string(trimUnicode(text)); }

DateTime midnightOf(const DateTime& date) {
  return DateTime::local(date.year(), date.month(), date.day());
}

bool hasTimeOfDay(const DateTime& date) {
  return date.hour() != 0 || date.minute() != 0 || date.second() != 0 || date.millisecond() != 0;
}

// Order counts: the tags a, b give "a|b" and b, a give "b|a", so a mere reordering also reads as a
// change in the snapshot.
template <typename T>
std::string joined(const std::vector<T>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += '|';
    if constexpr (std::is_same_v<T, std::string>)
      out += values[i];
    else
      out += std::to_string(values[i]);
  }
  return out;
}

}  // namespace

bool isCalendarEvent(const EventItem& event) { return event.sourceType == kEventSourceCalendar; }

std::string targetIdOfEvent(const EventItem& event) {
  if (!isCalendarEvent(event)) return kInternalEventTarget;
  return "calendar::" + event.sourceProvider + "::" + event.sourceCalendarId;
}

bool isValidParticipantEmail(std::string_view text) {
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  if (std::any_of(text.begin(), text.end(), isSpace)) return false;
  const size_t at = text.find('@');
  // Rejects a missing "@", an "@" with nothing before it, and a second one.
  if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos)
    return false;
  const std::string_view domain = text.substr(at + 1);
  // A dot with something on both sides of it.
  for (size_t i = 1; i + 1 < domain.size(); ++i) {
    if (domain[i] == '.') return true;
  }
  return false;
}

std::string reminderLabel(const AppLocalizations& l10n, int64_t minutes) {
  // Zero has to go first, since 0 % 1440 is also 0 and would be labelled as days. After that the
  // largest unit that divides evenly wins: 2880 becomes 2 days, 120 becomes 2 hours, 90 stays 90
  // minutes.
  if (minutes == 0) return l10n.eventsReminderAtStart();
  if (minutes % 1440 == 0) return l10n.eventsReminderDays(minutes / 1440);
  if (minutes % 60 == 0) return l10n.eventsReminderHours(minutes / 60);
  return l10n.eventsReminderMinutes(minutes);
}

DateTime dayAfter(const DateTime& date) {
  // Steps the day field rather than adding 24 hours, so the result is a midnight even when the
  // clocks change. On the last day of a month it relies on DateTime::local carrying the extra day
  // over.
  return DateTime::local(date.year(), date.month(), date.day() + 1);
}

EventEditorFields EventEditorFields::forEvent(const EventItem& event) {
  EventEditorFields fields;
  fields.name = event.name;
  fields.summary = event.summary;
  fields.description = event.description;
  fields.meetingUrl = event.meetingUrl;
  fields.startAt = event.startAt;
  fields.endAt = event.endAt;
  fields.isAllDay = event.isAllDay;
  fields.reminderMinutes = event.reminderMinutes;
  fields.participantEmails = event.participantEmails;
  fields.tagIds = event.tagIds;
  fields.backgroundColorKey = event.backgroundColorKey;
  fields.projectId = event.projectId;
  // The target is derived from the event's source, not stored on the event. It decides
  // usesInternalTarget, while saving an existing event does not read it.
  fields.targetId = targetIdOfEvent(event);
  return fields;
}

EventEditorFields EventEditorFields::forNew(std::optional<DateTime> start,
                                            std::optional<DateTime> end, bool allDay,
                                            std::optional<std::string> projectId,
                                            const DateTime& now) {
  EventEditorFields fields;
  fields.startAt = start.value_or(now);
  if (end)
    fields.endAt = *end;
  else
    fields.endAt = allDay ? dayAfter(fields.startAt) : fields.startAt.add(kHour);
  fields.isAllDay = allDay;
  fields.projectId = std::move(projectId);
  return fields;
}

// Texts are trimmed as they are on saving, so a trailing space is no change. The participant input
// is included, so an address typed but not yet added does count as one.
std::vector<std::string> EventEditorFields::snapshot() const {
  return {trimmed(name),
          trimmed(summary),
          trimmed(description),
          trimmed(meetingUrl),
          trimmed(participantInput),
          startAt.toIso8601String(),
          endAt.toIso8601String(),
          isAllDay ? "true" : "false",
          backgroundColorKey ? std::to_string(*backgroundColorKey) : "",
          projectId.value_or(""),
          targetId,
          joined(reminderMinutes),
          joined(participantEmails),
          joined(tagIds)};
}

DateTime EventEditorFields::displayAllDayEnd() const { return endAt.subtract(kMinute); }

void EventEditorFields::toggleReminder(int64_t minutes) {
  auto found = std::find(reminderMinutes.begin(), reminderMinutes.end(), minutes);
  if (found != reminderMinutes.end()) {
    reminderMinutes.erase(found);
    return;
  }
  reminderMinutes.push_back(minutes);
  // Sorting after each addition makes the click order irrelevant: with 5, 15, 60, switching 15 off
  // and on again gives the same list and so the same snapshot.
  std::sort(reminderMinutes.begin(), reminderMinutes.end());
}

EventEditorFields::ParticipantAdd EventEditorFields::addParticipant() {
  const std::string email = trimmed(participantInput);
  if (email.empty()) return ParticipantAdd::empty;
  if (!isValidParticipantEmail(email)) return ParticipantAdd::invalid;
  // Reached by valid addresses only, so a rejected one stays in the input to be corrected. A
  // duplicate is cleared too, as it is already in the list.
  participantInput.clear();
  if (std::find(participantEmails.begin(), participantEmails.end(), email) !=
      participantEmails.end())
    return ParticipantAdd::duplicate;
  participantEmails.push_back(email);
  return ParticipantAdd::added;
}

void EventEditorFields::removeParticipant(const std::string& email) {
  std::erase(participantEmails, email);
}

void EventEditorFields::setAllDay(bool on) {
  if (on == isAllDay) return;
  isAllDay = on;
  if (on) {
    startAt = midnightOf(startAt);
    // An end inside a day makes that day the last one, so the end moves to the next midnight. An
    // end at midnight already closes the day before: 3 March 22:00 to 4 March 00:00 becomes the
    // single day 3 March.
    if (hasTimeOfDay(endAt)) endAt = dayAfter(endAt);
    if (!endAt.isAfter(startAt)) endAt = dayAfter(startAt);
    return;
  }
  // The minute leads back from the closing midnight to the last day itself. All-day 3 to 5 March
  // ends on 6 March 00:00, so last falls on 5 March and the timed event runs from 3 March 9:00 to
  // 5 March 10:00.
  const DateTime last = endAt.subtract(kMinute);
  startAt = DateTime::local(startAt.year(), startAt.month(), startAt.day(), 9);
  endAt = DateTime::local(last.year(), last.month(), last.day(), 10);
  if (!endAt.isAfter(startAt)) endAt = startAt.add(kHour);
}

void EventEditorFields::pickStart(const DateTime& picked) {
  if (isAllDay) {
    startAt = midnightOf(picked);
    if (!endAt.isAfter(startAt)) endAt = dayAfter(startAt);
    return;
  }
  startAt = picked;
  // The end stays put while it is still later, so the length may change: moving the start of a
  // 9:00 to 10:00 event to 9:30 leaves half an hour, moving it to 11:00 sets the end to 12:00.
  if (!endAt.isAfter(startAt)) endAt = startAt.add(kHour);
}

bool EventEditorFields::pickEnd(const DateTime& picked) {
  // A picked last day of 5 March is stored as 6 March 00:00, which also lets the start day itself
  // be picked for a one-day event.
  const DateTime candidate = isAllDay ? dayAfter(picked) : picked;
  if (!candidate.isAfter(startAt)) return false;
  endAt = candidate;
  return true;
}

namespace {

// What a new event and an edited one take alike from the editor (the colour depends on the
// target, so each sets it itself).
template <typename Target>
void putEditedFields(Target& out, const EventEditorFields& fields) {
  out.name = trimmed(fields.name);
  out.summary = trimmed(fields.summary);
  out.description = trimmed(fields.description);
  out.startAt = fields.startAt;
  out.endAt = fields.endAt;
  out.isAllDay = fields.isAllDay;
  out.reminderMinutes = fields.reminderMinutes;
  out.participantEmails = fields.participantEmails;
  out.meetingUrl = trimmed(fields.meetingUrl);
  out.tagIds = fields.tagIds;
  out.projectId = fields.projectId;
}

}  // namespace

EventSavePlan planEventSave(const StoredEvent& existing, const EventEditorFields& fields) {
  EventSavePlan plan;
  plan.existing = existing;
  if (!existing) {
    NewEvent& created = plan.created;
    putEditedFields(created, fields);
    // The colour is written only for the internal target; one chosen for a linked calendar is
    // dropped here.
    if (fields.usesInternalTarget()) created.backgroundColorKey = fields.backgroundColorKey;
    plan.targetId = fields.targetId;
    return plan;
  }
  EventItemEdit edit;
  putEditedFields(edit, fields);
  // A project or colour that was removed is passed as an explicit clear flag beside the empty
  // value. An imported event has its colour cleared whatever the fields hold.
  edit.clearProject = !fields.projectId.has_value();
  if (isCalendarEvent(*existing) || !fields.backgroundColorKey)
    edit.clearBackgroundColor = true;
  else
    edit.backgroundColorKey = fields.backgroundColorKey;
  plan.edited = existing->copyWith(edit);
  return plan;
}

// The plan is taken by value and so lives in the coroutine across the await, but the provider is a
// reference and must outlive the task. An edit returns the planned event once the update has
// finished, a creation returns what the provider made. A failure passes through to the awaiting
// caller.
Task<StoredEvent> runEventSave(EventsProvider& events, EventSavePlan plan) {
  if (plan.existing) {
    const StoredEvent edited = plan.edited;
    co_await events.updateEventInCalendar(edited);
    co_return edited;
  }
  NewEvent created = std::move(plan.created);
  std::string targetId = std::move(plan.targetId);
  co_return co_await events.createEventInTarget(std::move(created), std::move(targetId));
}

}  // namespace quorvel
