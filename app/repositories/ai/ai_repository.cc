/*
 * Turns each assistant operation into one POST and its reply into an AiResult. The public methods
 * clamp or serialize the caller's records into a JSON body, and some stop early with a failed
 * result when nothing usable is left to send. The body then goes to summarize, textFrom,
 * draftsFrom or noteFrom, or in two cases straight to post. Whoever awaits post reads the reply
 * with the ai_payloads readers and maps both exception types to failed results, so neither reaches
 * the caller.
 */
#include "app/repositories/ai/ai_repository.h"

#include <utility>

#include "app/common/text/utf16.h"
#include "app/repositories/ai/ai_payloads.h"

namespace quorvel {

using namespace ai_payloads;

namespace {

// The key of every failure made by invalid(), so screens can translate unusable replies alike
// while the English message still tells them apart.
constexpr const char* kInvalidKey = "invalidBackendResponse";
constexpr const char* kInvalidReplyMessage = "The backend returned an invalid response.";
constexpr const char* kInvalidTasksMessage =
    "The backend returned an invalid generated tasks payload.";

// Passes on the exception's own message and key; its status code has no place in an AiResult. T
// appears only in the return type, so each caller has to name it.
template <typename T>
AiResult<T> aiFailureOf(const CommonRepositoryException& error) {
  return AiResult<T>::err(error.message(), error.key());
}

template <typename T>
AiResult<T> invalid(std::string message) {
  return AiResult<T>::err(std::move(message), kInvalidKey);
}

std::string listName(const TaskList& list) { return clamp(list.name, kListNameLimit); }

}  // namespace

AiRepository::AiRepository(std::unique_ptr<BackendApiService> api)
    : CommonRepository(std::move(api)) {}

// Nothing is caught here: a CommonRepositoryException leaves through the co_await and reaches the
// awaiting method, whose catch block makes the failed result. Arguments taken by value live in the
// coroutine's frame and stay valid while the request is suspended.
Task<OrderedJson> AiRepository::post(std::string path, OrderedJson body, std::string token,
                                     std::string tokenType) {
  JsonRequestOptions options;
  options.bearerToken = std::move(token);
  // The default argument in the header helps only callers who leave the type out; this covers
  // those who pass an empty string.
  options.tokenType = tokenType.empty() ? "Bearer" : std::move(tokenType);
  co_return co_await postJson(std::move(path), std::move(body), std::move(options));
}

// Not a coroutine: it moves its strings into the task of textFrom and hands that task back, so
// nothing refers to these parameters after the return.
Task<AiResult<std::string>> AiRepository::summarize(std::string path, OrderedJson body,
                                                    std::string token, std::string tokenType) {
  return textFrom(std::move(path), std::move(body), std::move(token), std::move(tokenType),
                  "summary", "The backend returned an empty summary.");
}

// The two pointers are copied as pointers, not as text, so what they point to has to outlive the
// suspended call. The callers pass string literals, which do.
Task<AiResult<std::string>> AiRepository::textFrom(std::string path, OrderedJson body,
                                                   std::string token, std::string tokenType,
                                                   const char* name, const char* emptyMessage) {
  try {
    OrderedJson reply = co_await post(std::move(path), std::move(body), token, tokenType);
    // member returns a reference, so the reply is kept in a local variable while it is read. A
    // missing or null member reads as empty and fails the next check; one of the wrong type throws
    // AiReplyShapeError and gets the general message instead.
    std::string text = readText(member(reply, name));
    if (text.empty()) co_return invalid<std::string>(emptyMessage);
    co_return AiResult<std::string>::ok(std::move(text));
  } catch (const CommonRepositoryException& error) {
    co_return aiFailureOf<std::string>(error);
  } catch (const AiReplyShapeError&) {
    co_return invalid<std::string>(kInvalidReplyMessage);
  }
}

// emptyIsFailure decides what an empty list means. generateTasks passes true and reports an error;
// tasksFromEvent and tasksFromNote pass false, so their callers have to expect a successful result
// with an empty vector.
Task<AiResult<std::vector<AiGeneratedTaskDraft>>> AiRepository::draftsFrom(std::string path,
                                                                           OrderedJson body,
                                                                           std::string token,
                                                                           std::string tokenType,
                                                                           bool emptyIsFailure) {
  using Result = AiResult<std::vector<AiGeneratedTaskDraft>>;
  try {
    OrderedJson reply = co_await post(std::move(path), std::move(body), token, tokenType);
    auto drafts = readTaskDrafts(reply);
    if (!drafts) co_return invalid<std::vector<AiGeneratedTaskDraft>>(kInvalidTasksMessage);
    if (drafts->empty() && emptyIsFailure) {
      co_return Result::err("The AI did not return any tasks.", "aiNoTasksGenerated");
    }
    co_return Result::ok(std::move(*drafts));
  } catch (const CommonRepositoryException& error) {
    co_return aiFailureOf<std::vector<AiGeneratedTaskDraft>>(error);
  } catch (const AiReplyShapeError&) {
    co_return invalid<std::vector<AiGeneratedTaskDraft>>(kInvalidTasksMessage);
  }
}

Task<AiResult<AiNoteDraft>> AiRepository::noteFrom(std::string path, OrderedJson body,
                                                   std::string token, std::string tokenType) {
  try {
    OrderedJson reply = co_await post(std::move(path), std::move(body), token, tokenType);
    AiNoteDraft draft = readNoteDraft(reply);
    // One of the two is enough: a title without content still counts as a note.
    if (draft.title.empty() && draft.content.empty()) {
      co_return AiResult<AiNoteDraft>::err("The AI did not return a note.", "aiNoNoteGenerated");
    }
    co_return AiResult<AiNoteDraft>::ok(std::move(draft));
  } catch (const CommonRepositoryException& error) {
    co_return aiFailureOf<AiNoteDraft>(error);
  } catch (const AiReplyShapeError&) {
    co_return invalid<AiNoteDraft>(kInvalidReplyMessage);
  }
}

Task<AiResult<std::vector<AiGeneratedTaskDraft>>> AiRepository::generateTasks(
    std::string token, TaskList list, std::string prompt, std::string tokenType) {
  OrderedJson body = baseBody();
  body["listName"] = listName(list);
  body["prompt"] = clamp(prompt, kPromptLimit);
  co_return co_await draftsFrom("api/ai/tasks/generate", std::move(body), std::move(token),
                                std::move(tokenType), true);
}

Task<AiResult<std::string>> AiRepository::summarizeList(std::string token, TaskList list,
                                                        Tasks tasks, std::string tokenType) {
  // Blank tasks are dropped here, so the check below sees what would really be sent: a list of
  // three blank tasks counts as empty and costs no request.
  OrderedJson items = serializeTasks(tasks);
  if (items.empty()) {
    co_return AiResult<std::string>::err("There are no tasks in the current list.",
                                         "aiNoTasksInList");
  }
  OrderedJson body = baseBody();
  body["listName"] = listName(list);
  body["tasks"] = std::move(items);
  co_return co_await summarize("api/ai/tasks/summarize-list", std::move(body), std::move(token),
                               std::move(tokenType));
}

Task<AiResult<std::vector<AiRewrittenTask>>> AiRepository::rewriteList(std::string token,
                                                                       TaskList list, Tasks tasks,
                                                                       std::string tokenType) {
  using Result = AiResult<std::vector<AiRewrittenTask>>;
  constexpr const char* kInvalidRewriteMessage =
      "The backend returned an invalid rewritten tasks payload.";
  OrderedJson items = serializeTasks(tasks);
  if (items.empty()) {
    co_return Result::err("There are no tasks in the current list.", "aiNoTasksInList");
  }
  OrderedJson body = baseBody();
  body["listName"] = listName(list);
  body["tasks"] = std::move(items);
  try {
    OrderedJson reply = co_await post("api/ai/tasks/rewrite-list", std::move(body),
                                      std::move(token), std::move(tokenType));
    auto rewritten = readRewrittenTasks(reply);
    if (!rewritten) co_return invalid<std::vector<AiRewrittenTask>>(kInvalidRewriteMessage);
    // At least one task was sent, so an empty answer is treated as an invalid reply. draftsFrom
    // differs: it gives an empty list a key of its own or accepts it.
    if (rewritten->empty()) {
      co_return invalid<std::vector<AiRewrittenTask>>("The backend returned no rewritten tasks.");
    }
    co_return Result::ok(std::move(*rewritten));
  } catch (const CommonRepositoryException& error) {
    co_return aiFailureOf<std::vector<AiRewrittenTask>>(error);
  } catch (const AiReplyShapeError&) {
    co_return invalid<std::vector<AiRewrittenTask>>(kInvalidRewriteMessage);
  }
}

Task<AiResult<std::string>> AiRepository::summarizeDueToday(std::string token, Tasks tasks,
                                                            std::string tokenType) {
  // No due date is looked at here: the caller has to pass the tasks that are due.
  OrderedJson items = serializeTasks(tasks);
  if (items.empty()) {
    co_return AiResult<std::string>::err("There are no tasks due today.", "aiNoTasksDueToday");
  }
  OrderedJson body = baseBody();
  body["tasks"] = std::move(items);
  co_return co_await summarize("api/ai/tasks/summarize-due-today", std::move(body),
                               std::move(token), std::move(tokenType));
}

Task<AiResult<std::vector<AiGeneratedTaskDraft>>> AiRepository::tasksFromEvent(
    std::string token, EventItem event, TaskList list, std::string tokenType) {
  OrderedJson participants = OrderedJson::array();
  // Addresses go out in their stored order and uncut, unlike the texts below. The size is tested
  // before adding, so an event with 53 participants sends the first 50 and the loop ends on the
  // 51st.
  for (const std::string& email : event.participantEmails) {
    if (participants.size() >= kMaxParticipants) break;
    participants.push_back(email);
  }
  OrderedJson body = baseBody();
  body["listName"] = listName(list);
  body["name"] = clamp(event.name, kEventNameLimit);
  body["description"] = eventDescription(event);
  body["location"] = clamp(event.meetingUrl, kEventLocationLimit);
  body["startsAt"] = event.startAt.toIso8601String();
  body["endsAt"] = event.endAt.toIso8601String();
  body["participants"] = std::move(participants);
  co_return co_await draftsFrom("api/ai/tasks/from-event", std::move(body), std::move(token),
                                std::move(tokenType), false);
}

Task<AiResult<std::vector<AiGeneratedTaskDraft>>> AiRepository::tasksFromNote(
    std::string token, TaskList list, Note note, std::string tokenType) {
  SerializedNote serialized = serializeNote(note);
  // Only the content counts, so a note with just a title is refused here although rewriteNote and
  // summarizeNote accept it. The length is in UTF-16 units: "ok" is 2 and fails, "tea" is 3 and
  // passes.
  if (utf16Length(serialized.content) < 3) {
    co_return AiResult<std::vector<AiGeneratedTaskDraft>>::err("The note is empty.",
                                                               "aiNoNoteContent");
  }
  OrderedJson body = baseBody();
  body["listName"] = listName(list);
  body["title"] = std::move(serialized.title);
  body["content"] = std::move(serialized.content);
  co_return co_await draftsFrom("api/ai/tasks/from-note", std::move(body), std::move(token),
                                std::move(tokenType), false);
}

Task<AiResult<std::vector<GeneratedEventDraft>>> AiRepository::generateEvents(
    std::string token, std::string prompt, std::string tokenType) {
  using Result = AiResult<std::vector<GeneratedEventDraft>>;
  constexpr const char* kInvalidEventsMessage = "The backend returned an invalid events payload.";
  OrderedJson body = OrderedJson::object();
  body["prompt"] = clamp(prompt, kPromptLimit);
  addLocaleKeys(body);
  try {
    OrderedJson reply = co_await post("api/ai/events/generate", std::move(body), std::move(token),
                                      std::move(tokenType));
    const OrderedJson& events = member(reply, "events");
    if (!events.is_array())
      co_return invalid<std::vector<GeneratedEventDraft>>(kInvalidEventsMessage);
    std::vector<GeneratedEventDraft> drafts;
    for (const OrderedJson& entry : events) {
      // The limit counts accepted drafts, not entries: with 10 skipped entries ahead of 200 good
      // ones, all 200 are still taken. Equality is enough because one pass adds at most one draft.
      if (drafts.size() == kMaxEvents) break;
      if (!entry.is_object()) continue;
      // An entry that is no object, gives no draft or has no name is passed over without failing
      // the reply. An AiReplyShapeError thrown while reading an entry does fail it, and the drafts
      // collected so far are lost.
      auto draft = tryParseEventDraft(entry);
      if (draft && !draft->name.empty()) drafts.push_back(std::move(*draft));
    }
    if (drafts.empty()) {
      co_return Result::err("The AI did not return any events.", "aiNoEventsGenerated");
    }
    co_return Result::ok(std::move(drafts));
  } catch (const CommonRepositoryException& error) {
    co_return aiFailureOf<std::vector<GeneratedEventDraft>>(error);
  } catch (const AiReplyShapeError&) {
    co_return invalid<std::vector<GeneratedEventDraft>>(kInvalidEventsMessage);
  }
}

Task<AiResult<std::string>> AiRepository::summarizeEventsForWeek(std::string token, Events events,
                                                                 DateTime weekStart,
                                                                 DateTime weekEnd,
                                                                 std::string tokenType) {
  OrderedJson body = OrderedJson::object();
  // Only the day of each bound is sent: a week start at 15:30 goes out as local midnight of that
  // same day.
  body["weekStart"] = localMidnightText(weekStart);
  body["weekEnd"] = localMidnightText(weekEnd);
  addLocaleKeys(body);
  // Unlike the task summaries, an empty selection does not stop the call: the request then goes
  // out with no events in it. The same holds for the summary of a day.
  body["events"] = serializeEvents(events);
  co_return co_await summarize("api/ai/events/summarize-week", std::move(body), std::move(token),
                               std::move(tokenType));
}

Task<AiResult<std::string>> AiRepository::summarizeEventsForDay(std::string token, DateTime day,
                                                                Events events,
                                                                std::string tokenType) {
  OrderedJson body = OrderedJson::object();
  body["date"] = localMidnightText(day);
  addLocaleKeys(body);
  body["events"] = serializeEvents(events);
  co_return co_await summarize("api/ai/events/summarize-day", std::move(body), std::move(token),
                               std::move(tokenType));
}

Task<AiResult<AiNoteDraft>> AiRepository::generateNote(std::string token, TaskList list,
                                                       std::string prompt, std::string tokenType) {
  OrderedJson body = baseBody();
  body["listName"] = listName(list);
  body["prompt"] = clamp(prompt, kPromptLimit);
  co_return co_await noteFrom("api/ai/notes/generate", std::move(body), std::move(token),
                              std::move(tokenType));
}

Task<AiResult<AiNoteDraft>> AiRepository::rewriteNote(std::string token, std::string instructions,
                                                      Note note, std::string tokenType) {
  SerializedNote serialized = serializeNote(note);
  // Fails only when title and content are both empty, so a note with a title alone can be
  // rewritten. The instructions play no part in this test.
  if (serialized.isEmpty()) {
    co_return AiResult<AiNoteDraft>::err("The selected note is empty.", "aiNoNoteContent");
  }
  OrderedJson body = baseBody();
  body["instructions"] = clamp(instructions, kPromptLimit);
  body["title"] = std::move(serialized.title);
  body["content"] = std::move(serialized.content);
  co_return co_await noteFrom("api/ai/notes/rewrite", std::move(body), std::move(token),
                              std::move(tokenType));
}

Task<AiResult<std::string>> AiRepository::summarizeNote(std::string token, Note note,
                                                        std::string tokenType) {
  SerializedNote serialized = serializeNote(note);
  if (serialized.isEmpty()) {
    co_return AiResult<std::string>::err("The selected note is empty.", "aiNoNoteContent");
  }
  OrderedJson body = baseBody();
  body["title"] = std::move(serialized.title);
  body["content"] = std::move(serialized.content);
  co_return co_await summarize("api/ai/notes/summarize", std::move(body), std::move(token),
                               std::move(tokenType));
}

Task<AiResult<std::string>> AiRepository::describeDocument(std::string token, DocumentItem document,
                                                           std::string tokenType) {
  // Clamping before the test makes a document of nothing but white space count as empty. Of a text
  // longer than 20000 UTF-16 units, just the beginning is described.
  std::string text = clamp(document.extractedText, kDocumentTextLimit);
  if (text.empty()) {
    co_return AiResult<std::string>::err("The selected document has no readable text.",
                                         "aiNoDocumentText");
  }
  OrderedJson body = baseBody();
  body["title"] = clamp(document.title, kDocumentTitleLimit);
  body["fileName"] = clamp(document.fileName, kFileNameLimit);
  body["mimeType"] = clamp(document.mimeType, kMimeTypeLimit);
  body["text"] = std::move(text);
  // Calls textFrom directly because this reply keeps its text under "description", while summarize
  // is fixed to "summary".
  co_return co_await textFrom("api/ai/documents/describe", std::move(body), std::move(token),
                              std::move(tokenType), "description",
                              "The backend returned an empty description.");
}

}  // namespace quorvel
