/*
 * Builds the JSON bodies of assistant requests and reads the replies into drafts. Outgoing texts
 * are trimmed and cut to a limit, and lists are capped after unusable entries are skipped. Replies
 * are read through member, which turns an absent key into null, and then through readText and
 * optionalList, which throw AiReplyShapeError for a value of the wrong type. Entries that lack a
 * required text are dropped without failing the rest.
 */
#include "app/repositories/ai/ai_payloads.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/common/locale/app_locale.h"
#include "app/common/note_body/note_plain_text.h"
#include "app/common/sync/sync_helpers.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"

namespace quorvel::ai_payloads {
namespace {

// Indexed by the numeric value of TaskImportance, so the order must follow the enum.
constexpr std::string_view kImportanceNames[] = {"none", "low", "medium", "high", "critical"};

std::string_view importanceName(TaskImportance importance) {
  const auto index = static_cast<size_t>(importance);
  // A value outside the table gives "none"; a negative one turns into a huge index in the cast and
  // is caught by the same test.
  return index < std::size(kImportanceNames) ? kImportanceNames[index] : kImportanceNames[0];
}

bool isBlank(std::string_view text) { return trimUnicode(text).empty(); }

OrderedJson subtaskItem(const TaskSubtask& subtask) {
  OrderedJson item = OrderedJson::object();
  item["id"] = subtask.id;
  item["text"] = clamp(subtask.text, kSubtaskTextLimit);
  item["completed"] = subtask.completed;
  return item;
}

OrderedJson taskItem(const TaskItem& task) {
  OrderedJson subtasks = OrderedJson::array();
  for (const TaskSubtask& subtask : task.subtasks) {
    // The cap counts the subtasks kept, so deleted and blank ones use up no place.
    if (subtasks.size() >= kMaxSubtasks) break;
    if (subtask.deletedAt || isBlank(subtask.text)) continue;
    subtasks.push_back(subtaskItem(subtask));
  }
  OrderedJson item = OrderedJson::object();
  item["id"] = task.id;
  item["text"] = clamp(task.text, kTaskTextLimit);
  item["notes"] = clamp(task.notes, kTaskNotesLimit);
  item["completed"] = task.completed;
  item["importance"] = importanceName(task.importance);
  item["subtasks"] = std::move(subtasks);
  return item;
}

// The first of name, summary and description that is not blank, trimmed. An empty result means
// that the event has nothing to show, and serializeEvents leaves it out.
std::string eventLabel(const EventItem& event) {
  for (const std::string* text : {&event.name, &event.summary, &event.description}) {
    std::string_view trimmed = trimUnicode(*text);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return {};
}

// A list where one is read: missing and null give none, anything but a list is a shape error.
const OrderedJson* optionalList(const OrderedJson& object, const char* key) {
  const OrderedJson& value = member(object, key);
  if (value.is_null()) return nullptr;
  if (!value.is_array()) throw AiReplyShapeError(std::string("\"") + key + "\" is not a list");
  return &value;
}

// The text may come back empty, which readTaskDrafts uses to drop the draft. A subtask that is no
// object is skipped, but a text of the wrong type throws and ends the reading of the whole reply.
AiGeneratedTaskDraft taskDraftFrom(const OrderedJson& entry) {
  AiGeneratedTaskDraft draft;
  draft.text = readText(member(entry, "text"));
  draft.notes = readText(member(entry, "notes"));
  if (const OrderedJson* subtasks = optionalList(entry, "subtasks")) {
    for (const OrderedJson& subtask : *subtasks) {
      if (!subtask.is_object()) continue;
      if (draft.subtasks.size() == kMaxSubtasks) break;
      std::string text = readText(member(subtask, "text"));
      if (!text.empty()) draft.subtasks.push_back(std::move(text));
    }
  }
  return draft;
}

AiRewrittenTask rewrittenTaskFrom(const OrderedJson& entry) {
  AiRewrittenTask task;
  task.id = readText(member(entry, "id"));
  task.text = readText(member(entry, "text"));
  // Assigned only for a value that is not null: an absent "notes" keeps the field's default, while
  // "" assigns an empty text.
  if (!member(entry, "notes").is_null()) task.notes = readText(member(entry, "notes"));
  if (const OrderedJson* subtasks = optionalList(entry, "subtasks")) {
    for (const OrderedJson& item : *subtasks) {
      if (!item.is_object()) continue;
      if (task.subtasks.size() == kMaxSubtasks) break;
      AiRewrittenSubtask subtask{readText(member(item, "id")), readText(member(item, "text"))};
      // A rewritten subtask needs its id as well as its text, and one without either is dropped.
      if (!subtask.id.empty() && !subtask.text.empty()) task.subtasks.push_back(std::move(subtask));
    }
  }
  return task;
}

// A present "startAt" / "endAt": its local time, none when it is not a date-time text.
std::optional<DateTime> eventTime(const OrderedJson& value) {
  // get_ref requires a text; tryParseEventDraft has dealt with null and other types before it
  // calls this.
  auto parsed = DateTime::tryParse(value.get_ref<const std::string&>());
  if (!parsed) return std::nullopt;
  return parsed->toLocal();
}

}  // namespace

// Trimming comes before cutting, so leading blanks use up none of the limit: "  abcd" with a limit
// of 3 gives "abc". The limit counts UTF-16 units, not bytes.
std::string clamp(std::string_view text, size_t limit) {
  return std::string(utf16Prefix(trimUnicode(text), limit));
}

void addLocaleKeys(OrderedJson& body) {
  body["locale"] = AppLocale::resolve();
  // The offset is the one in force now, so it can change with daylight saving time between two
  // requests. An offset of five and a half hours is sent as 330.
  const auto offset = DateTime::now().timeZoneOffset();
  body["timezoneOffsetMinutes"] = std::chrono::duration_cast<std::chrono::minutes>(offset).count();
}

OrderedJson baseBody() {
  OrderedJson body = OrderedJson::object();
  addLocaleKeys(body);
  return body;
}

OrderedJson serializeTasks(const std::vector<std::shared_ptr<const TaskItem>>& tasks) {
  OrderedJson items = OrderedJson::array();
  for (const auto& task : tasks) {
    if (items.size() >= kMaxTasks) break;
    if (!task || isBlank(task->text)) continue;
    items.push_back(taskItem(*task));
  }
  return items;
}

OrderedJson serializeEvents(const std::vector<std::shared_ptr<const EventItem>>& events) {
  OrderedJson items = OrderedJson::array();
  for (const auto& event : events) {
    if (items.size() >= kMaxEvents) break;
    if (!event) continue;
    std::string label = eventLabel(*event);
    if (label.empty()) continue;
    OrderedJson item = OrderedJson::object();
    // The label stands in for a blank name: an event with only the summary "Lunch" is sent with
    // "Lunch" as both name and summary.
    item["name"] = clamp(label, kEventNameLimit);
    item["summary"] = clamp(event->summary, kEventSummaryLimit);
    item["description"] = clamp(event->description, kEventDescriptionLimit);
    item["startAt"] = event->startAt.toIso8601String();
    item["endAt"] = event->endAt.toIso8601String();
    item["isAllDay"] = event->isAllDay;
    items.push_back(std::move(item));
  }
  return items;
}

// Joins summary and description with a blank line between them, and drops the description when it
// equals the summary after trimming. "Call" and "Bring notes" give both, "Call" and " Call " give
// "Call" once. Since the cut is made at the end, the description is shortened first.
std::string eventDescription(const EventItem& event) {
  std::string_view summary = trimUnicode(event.summary);
  std::string_view description = trimUnicode(event.description);
  std::string joined(summary);
  if (!description.empty() && description != summary) {
    if (!joined.empty()) joined += "\n\n";
    joined += description;
  }
  return clamp(joined, kEventDescriptionLimit);
}

// Keeps the calendar date and drops the time: a day at 15:40 gives 00:00 of that date.
std::string localMidnightText(const DateTime& day) {
  const DateTimeFields fields = day.fields();
  return DateTime::local(fields.year, fields.month, fields.day).toIso8601String();
}

// The content becomes plain text before it is cut, so the limit counts readable text and the cut
// cannot split the stored JSON.
SerializedNote serializeNote(const Note& note) {
  return {clamp(note.title, kNoteTitleLimit),
          clamp(plainTextFromNoteContentJson(note.contentJson), kNoteContentLimit)};
}

// Absent, null and "not an object" all look the same to the caller. The reference points into
// `object` or to a shared null, so `object` must outlive it.
const OrderedJson& member(const OrderedJson& object, const char* key) {
  static const OrderedJson kNull;
  if (!object.is_object()) return kNull;
  auto found = object.find(key);
  return found == object.end() ? kNull : *found;
}

std::string readText(const OrderedJson& value) {
  if (value.is_null()) return {};
  if (!value.is_string()) throw AiReplyShapeError("a text value is not a text");
  return std::string(trimUnicode(value.get_ref<const std::string&>()));
}

// No value means that the reply has no "tasks" list; an empty vector means that the list held
// nothing usable.
std::optional<std::vector<AiGeneratedTaskDraft>> readTaskDrafts(const OrderedJson& reply) {
  const OrderedJson& tasks = member(reply, "tasks");
  if (!tasks.is_array()) return std::nullopt;
  std::vector<AiGeneratedTaskDraft> drafts;
  for (const OrderedJson& entry : tasks) {
    // A reply is applied as a whole: more than a request may carry is not taken.
    if (drafts.size() == kMaxTasks) break;
    if (!entry.is_object()) continue;
    AiGeneratedTaskDraft draft = taskDraftFrom(entry);
    if (!draft.text.empty()) drafts.push_back(std::move(draft));
  }
  return drafts;
}

std::optional<std::vector<AiRewrittenTask>> readRewrittenTasks(const OrderedJson& reply) {
  const OrderedJson& tasks = member(reply, "tasks");
  if (!tasks.is_array()) return std::nullopt;
  std::vector<AiRewrittenTask> rewritten;
  for (const OrderedJson& entry : tasks) {
    if (rewritten.size() == kMaxTasks) break;
    if (!entry.is_object()) continue;
    AiRewrittenTask task = rewrittenTaskFrom(entry);
    // The id is required too, since it is what links the rewritten text to an existing task.
    if (!task.id.empty() && !task.text.empty()) rewritten.push_back(std::move(task));
  }
  return rewritten;
}

// Times that cannot be used give no draft, but a text field of the wrong type still throws
// AiReplyShapeError, so callers must expect both. A missing start becomes the current time.
std::optional<GeneratedEventDraft> tryParseEventDraft(const OrderedJson& entry) {
  const OrderedJson& start = member(entry, "startAt");
  const OrderedJson& end = member(entry, "endAt");
  if ((!start.is_null() && !start.is_string()) || (!end.is_null() && !end.is_string())) {
    return std::nullopt;
  }
  GeneratedEventDraft draft;
  if (start.is_null()) {
    draft.startAt = DateTime::now();
  } else if (auto parsed = eventTime(start)) {
    draft.startAt = *parsed;
  } else {
    return std::nullopt;
  }
  // A start at the very end of the range has no hour after it.
  DateTime hourLater;
  // Worked out even when the reply has an end, so a start too late for this addition is refused in
  // either case.
  try {
    hourLater = draft.startAt.add(std::chrono::hours(1));
  } catch (const std::range_error&) {
    return std::nullopt;
  }
  if (end.is_null()) {
    draft.endAt = hourLater;
  } else if (auto parsed = eventTime(end)) {
    // An end that is not after the start is replaced, not refused: 10:00 to 09:30 becomes 10:00 to
    // 11:00, and so does 10:00 to 10:00.
    draft.endAt = parsed->isAfter(draft.startAt) ? *parsed : hourLater;
  } else {
    return std::nullopt;
  }
  draft.name = readText(member(entry, "name"));
  draft.summary = readText(member(entry, "summary"));
  draft.description = readText(member(entry, "description"));
  draft.meetingUrl = readText(member(entry, "meetingUrl"));
  const OrderedJson& allDay = member(entry, "isAllDay");
  draft.isAllDay = allDay.is_boolean() && allDay.get<bool>();
  if (const OrderedJson* emails = optionalList(entry, "participantEmails")) {
    // The list returned by readStringList lives as long as the loop. The trimmed view points into
    // one of its texts, so emplace_back has to store a copy.
    for (std::string& email : readStringList(*emails)) {
      std::string_view trimmed = trimUnicode(email);
      if (!trimmed.empty()) draft.participantEmails.emplace_back(trimmed);
    }
  }
  return draft;
}

// Missing fields come back as empty texts, so the caller has to decide whether an empty draft is
// of use.
AiNoteDraft readNoteDraft(const OrderedJson& reply) {
  return {readText(member(reply, "title")), readText(member(reply, "content"))};
}

}  // namespace quorvel::ai_payloads
