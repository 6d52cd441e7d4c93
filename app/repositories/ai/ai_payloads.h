#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/json.h"
#include "app/models/document_item.h"
#include "app/models/event_item.h"
#include "app/models/note.h"
#include "app/models/task.h"
#include "app/models/task_list.h"
#include "app/repositories/ai/ai_result.h"

// The request bodies and reply readers of the assistant endpoints. Replies come from outside:
// a value of the wrong JSON type is an AiReplyShapeError, never a crash or a silent default.
namespace quorvel::ai_payloads {

// A reply value of the wrong JSON type.
class AiReplyShapeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Limits of the cut, in UTF-16 code units (items for the lists).
inline constexpr size_t kListNameLimit = 200;
inline constexpr size_t kPromptLimit = 4000;
inline constexpr size_t kTaskTextLimit = 500;
inline constexpr size_t kTaskNotesLimit = 5000;
inline constexpr size_t kSubtaskTextLimit = 300;
inline constexpr size_t kEventNameLimit = 300;
inline constexpr size_t kEventSummaryLimit = 1500;
inline constexpr size_t kEventDescriptionLimit = 5000;
inline constexpr size_t kEventLocationLimit = 200;
inline constexpr size_t kNoteTitleLimit = 300;
inline constexpr size_t kNoteContentLimit = 40000;
inline constexpr size_t kDocumentTitleLimit = 300;
inline constexpr size_t kFileNameLimit = 255;
inline constexpr size_t kMimeTypeLimit = 127;
inline constexpr size_t kDocumentTextLimit = 20000;
inline constexpr size_t kMaxTasks = 200;
inline constexpr size_t kMaxSubtasks = 100;
inline constexpr size_t kMaxEvents = 200;
inline constexpr size_t kMaxParticipants = 50;

// Trimmed, then its first `limit` UTF-16 units (a surrogate pair is never split).
std::string clamp(std::string_view text, size_t limit);

// {"locale", "timezoneOffsetMinutes"} of now.
OrderedJson baseBody();
void addLocaleKeys(OrderedJson& body);

// Tasks with a non-blank text, at most 200, as task items.
OrderedJson serializeTasks(const std::vector<std::shared_ptr<const TaskItem>>& tasks);
// Events with a label, at most 200, as event items.
OrderedJson serializeEvents(const std::vector<std::shared_ptr<const EventItem>>& events);
// The summary and the description of an event, each once, for task extraction.
std::string eventDescription(const EventItem& event);
// Local midnight of the date's day, as a date-time text.
std::string localMidnightText(const DateTime& day);

struct SerializedNote {
  std::string title;
  std::string content;
  bool isEmpty() const { return title.empty() && content.empty(); }
};
SerializedNote serializeNote(const Note& note);

// Replies. A missing or null value reads as empty.
const OrderedJson& member(const OrderedJson& object, const char* key);
std::string readText(const OrderedJson& value);
// "tasks" as drafts; none when it is not a list.
std::optional<std::vector<AiGeneratedTaskDraft>> readTaskDrafts(const OrderedJson& reply);
std::optional<std::vector<AiRewrittenTask>> readRewrittenTasks(const OrderedJson& reply);
// One "events" entry; none when it is to be skipped.
std::optional<GeneratedEventDraft> tryParseEventDraft(const OrderedJson& entry);
AiNoteDraft readNoteDraft(const OrderedJson& reply);

}  // namespace quorvel::ai_payloads
