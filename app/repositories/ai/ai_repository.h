#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/models/document_item.h"
#include "app/models/event_item.h"
#include "app/models/note.h"
#include "app/models/task.h"
#include "app/models/task_list.h"
#include "app/repositories/ai/ai_result.h"
#include "app/repositories/common_repository.h"

namespace quorvel {

// The one client of the backend's assistant endpoints. Each operation sends one request built
// from the caller's records (texts trimmed and cut to fixed limits), checks the reply and answers
// an AiResult; it never changes local data. Backend failures and replies of the wrong shape come
// back as failed results ("invalidBackendResponse" for the latter). Callers make a fresh
// repository per request.
class AiRepository : public CommonRepository {
 public:
  using Tasks = std::vector<std::shared_ptr<const TaskItem>>;
  using Events = std::vector<std::shared_ptr<const EventItem>>;

  AiRepository() = default;
  // Tests hand in a client on the fake backend.
  explicit AiRepository(std::unique_ptr<BackendApiService> api);

  Task<AiResult<std::vector<AiGeneratedTaskDraft>>> generateTasks(std::string token, TaskList list,
                                                                  std::string prompt,
                                                                  std::string tokenType = "Bearer");
  Task<AiResult<std::string>> summarizeList(std::string token, TaskList list, Tasks tasks,
                                            std::string tokenType = "Bearer");
  Task<AiResult<std::vector<AiRewrittenTask>>> rewriteList(std::string token, TaskList list,
                                                           Tasks tasks,
                                                           std::string tokenType = "Bearer");
  Task<AiResult<std::string>> summarizeDueToday(std::string token, Tasks tasks,
                                                std::string tokenType = "Bearer");
  Task<AiResult<std::vector<AiGeneratedTaskDraft>>> tasksFromEvent(
      std::string token, EventItem event, TaskList list, std::string tokenType = "Bearer");
  Task<AiResult<std::vector<AiGeneratedTaskDraft>>> tasksFromNote(std::string token, TaskList list,
                                                                  Note note,
                                                                  std::string tokenType = "Bearer");
  Task<AiResult<std::vector<GeneratedEventDraft>>> generateEvents(std::string token,
                                                                  std::string prompt,
                                                                  std::string tokenType = "Bearer");
  Task<AiResult<std::string>> summarizeEventsForWeek(std::string token, Events events,
                                                     DateTime weekStart, DateTime weekEnd,
                                                     std::string tokenType = "Bearer");
  Task<AiResult<std::string>> summarizeEventsForDay(std::string token, DateTime day, Events events,
                                                    std::string tokenType = "Bearer");
  Task<AiResult<AiNoteDraft>> generateNote(std::string token, TaskList list, std::string prompt,
                                           std::string tokenType = "Bearer");
  Task<AiResult<AiNoteDraft>> rewriteNote(std::string token, std::string instructions, Note note,
                                          std::string tokenType = "Bearer");
  Task<AiResult<std::string>> summarizeNote(std::string token, Note note,
                                            std::string tokenType = "Bearer");
  Task<AiResult<std::string>> describeDocument(std::string token, DocumentItem document,
                                               std::string tokenType = "Bearer");

 private:
  // The reply object of one request; backend failures pass on.
  Task<OrderedJson> post(std::string path, OrderedJson body, std::string token,
                         std::string tokenType);
  Task<AiResult<std::string>> summarize(std::string path, OrderedJson body, std::string token,
                                        std::string tokenType);
  // The reply's text member `name`; empty, the request failed with `emptyMessage`.
  Task<AiResult<std::string>> textFrom(std::string path, OrderedJson body, std::string token,
                                       std::string tokenType, const char* name,
                                       const char* emptyMessage);
  Task<AiResult<std::vector<AiGeneratedTaskDraft>>> draftsFrom(std::string path, OrderedJson body,
                                                               std::string token,
                                                               std::string tokenType,
                                                               bool emptyIsFailure);
  Task<AiResult<AiNoteDraft>> noteFrom(std::string path, OrderedJson body, std::string token,
                                       std::string tokenType);
};

}  // namespace quorvel
