/*
 * Runs the events assistant: it summarizes a day or a week, creates events from a prompt, or
 * derives preparation tasks from one event. The summaries only read events, so they take no claim
 * on the change slot. Event creation claims the slot itself, while preparation tasks leave
 * claiming to the shared extraction flow. Each tool builds an outcome that tells the dialog
 * whether to close and what to show; a default outcome closes it silently.
 */
#include "app/providers/ai/event_ai_tools.h"

#include <exception>
#include <utility>

#include "app/common/debug_log.h"
#include "app/common/text/unicode_text.h"
#include "app/repositories/ai/ai_error_message.h"

namespace quorvel {
namespace event_ai {
namespace {

// The leading flag is `close`: a result closes the tools dialog, while a dismissed or blank prompt
// leaves it open.
EventAiOutcome result(std::string text) { return {true, std::move(text), std::nullopt}; }
EventAiOutcome stayOpen() { return {false, std::nullopt, std::nullopt}; }

template <typename T>
EventAiOutcome failureOf(const AiResult<T>& answer, const AppLocalizations& l10n) {
  return result(resolveAiErrorMessage(l10n, aiFailureKey(answer)));
}

DateTime midnightOf(const DateTime& date) {
  return DateTime::local(date.year(), date.month(), date.day());
}

// The answer shown only while the dialog is: a closed dialog shows nothing more.
EventAiOutcome whileShown(const EventAiToolsContext& context, EventAiOutcome outcome) {
  return context.shown() ? outcome : EventAiOutcome{};
}

Task<EventAiOutcome> summarizeDay(EventAiToolsContext context) {
  const DateTime day = midnightOf(context.events->activeDate());
  auto session = context.requestContext();
  if (!session) co_return result(context.catalog->l10n().backendUnavailable());
  std::vector<StoredEvent> events = context.events->eventsForDay(day);
  auto ai = context.client();
  auto answer = co_await ai->summarizeEventsForDay(session->token, day, std::move(events),
                                                   session->tokenType);
  if (!answer.isOk) co_return whileShown(context, failureOf(answer, context.catalog->l10n()));
  co_return whileShown(context, result(answer.value.value_or("")));
}

Task<EventAiOutcome> summarizeWeek(EventAiToolsContext context) {
  const auto [start, end] = EventsProvider::weekContaining(context.events->activeDate());
  auto session = context.requestContext();
  if (!session) co_return result(context.catalog->l10n().backendUnavailable());
  std::vector<StoredEvent> events = context.events->eventsInRange(start, end);
  // The last day is the first plus 6: a week starting on the 28th passes day 34, so this relies on
  // DateTime::local to carry into the next month.
  const DateTime lastDay = DateTime::local(start.year(), start.month(), start.day() + 6);
  auto ai = context.client();
  auto answer = co_await ai->summarizeEventsForWeek(session->token, std::move(events), start,
                                                    lastDay, session->tokenType);
  if (!answer.isOk) co_return whileShown(context, failureOf(answer, context.catalog->l10n()));
  co_return whileShown(context, result(answer.value.value_or("")));
}

// From the calendar each was made in; one that cannot be removed is logged and skipped.
Task<void> removeCreated(EventsProvider* events, std::vector<std::string> ids) {
  // The ids are taken by value, so this coroutine owns them across its waits. Each deletion has
  // its own try block, so one logged failure doesn't keep the later events from being removed.
  for (const std::string& id : ids) {
    try {
      co_await events->deleteEventInCalendar(id);
    } catch (const std::exception& error) {
      debugLog("could not undo AI event " + id + ": " + error.what());
    }
  }
}

Task<EventAiOutcome> generateEvents(EventAiToolsContext context) {
  std::optional<std::string> prompt;
  if (context.askPrompt) prompt = co_await context.askPrompt();
  if (!prompt || trimUnicode(*prompt).empty()) co_return stayOpen();
  if (!context.shown()) co_return EventAiOutcome{};
  const AppLocalizations* l10n = &context.catalog->l10n();
  auto session = context.requestContext();
  if (!session) co_return result(l10n->backendUnavailable());
  AiPendingChangeProvider& pending = *context.pending;
  // Claimed only after the prompt, so the slot isn't held while the user types, and before the
  // request, so no other change can appear while the answer is on its way.
  if (!pending.claim()) co_return result(l10n->aiEventChangesResolveFirst());
  AiClaimGuard claim(pending);
  auto ai = context.client();
  auto answer = co_await ai->generateEvents(session->token, std::string(trimUnicode(*prompt)),
                                            session->tokenType);
  if (!context.shown()) co_return EventAiOutcome{};
  l10n = &context.catalog->l10n();
  if (!answer.isOk || !answer.value) co_return failureOf(answer, *l10n);

  // Kept whole until the end: the count and the names in the result text come from here, which is
  // why the fields below are copied rather than moved.
  const std::vector<GeneratedEventDraft> drafts = std::move(*answer.value);
  EventsProvider* events = context.events;
  std::vector<std::string> created;
  bool failed = false;
  for (const GeneratedEventDraft& draft : drafts) {
    NewEvent fields{.name = draft.name,
                    .summary = draft.summary,
                    .description = draft.description,
                    .startAt = draft.startAt,
                    .endAt = draft.endAt,
                    .isAllDay = draft.isAllDay,
                    .participantEmails = draft.participantEmails,
                    .meetingUrl = draft.meetingUrl};
    try {
      StoredEvent event;
      if (context.createEvent) {
        event = co_await context.createEvent(std::move(fields));
      } else {
        std::string target = events->defaultEventTargetId();
        event = co_await events->createEventInTarget(std::move(fields), std::move(target));
      }
      // Recorded only once the creation has succeeded, so the undo list never holds a draft that
      // failed.
      created.push_back(event->id);
    } catch (const std::exception& error) {
      debugLog(std::string("could not add an AI event: ") + error.what());
      failed = true;
    } catch (...) {
      failed = true;
    }
    // The first failure ends the loop. With 5 drafts and a failure at the third, 2 events exist,
    // the card offers those 2, and the text reports 2 of 5.
    if (failed) break;
  }
  l10n = &context.catalog->l10n();
  if (!created.empty()) {
    // A created event implies at least one draft, so front() is valid here; the selected date
    // moves to the day of the first draft.
    events->setSelectedDate(midnightOf(drafts.front().startAt));
    if (pending.showPendingChange(
            l10n->aiEventChangesGenerateReady(static_cast<int64_t>(created.size())),
            []() -> Task<void> { co_return; },
            [events, created] { return removeCreated(events, created); }))
      claim.handOver();
  }
  // Checked after the card is offered: closing the dialog drops the result text, but the events
  // made can still be undone.
  if (!context.shown()) co_return EventAiOutcome{};
  if (failed) {
    co_return result(l10n->aiEventsPartiallyCreated(static_cast<int64_t>(created.size()),
                                                    static_cast<int64_t>(drafts.size())));
  }
  std::string text = l10n->eventsAiGeneratedEventsCount(static_cast<int64_t>(drafts.size()));
  // An answer with no drafts still reports a count of 0; no card is shown and the guard releases
  // the claim.
  if (!drafts.empty()) {
    text += "\n";
    for (const GeneratedEventDraft& draft : drafts) text += "\n- " + draft.name;
  }
  co_return result(std::move(text));
}

Task<EventAiOutcome> prepTasks(EventAiToolsContext context) {
  const AppLocalizations* l10n = &context.catalog->l10n();
  const DateTime today = midnightOf(DateTime::now());
  // The 10th gives day 41, which again needs DateTime::local to carry over the month's end.
  const DateTime windowEnd = DateTime::local(today.year(), today.month(), today.day() + 31);
  std::vector<StoredEvent> candidates = context.events->eventsInRange(today, windowEnd);
  if (candidates.empty()) co_return result(l10n->eventsAiPrepTasksNoEvent());
  StoredEvent chosen = candidates.front();
  // A single candidate is taken without asking. A dismissed choice, or a dialog closed meanwhile,
  // ends the tool silently.
  if (candidates.size() > 1) {
    std::optional<StoredEvent> answer;
    if (context.chooseEvent) answer = co_await context.chooseEvent(candidates);
    if (!answer || !*answer || !context.shown()) co_return EventAiOutcome{};
    chosen = *answer;
  }
  l10n = &context.catalog->l10n();
  auto session = context.requestContext();
  if (!session) co_return result(l10n->backendUnavailable());
  // The event is captured by value because the request runs only after the user has chosen a list.
  TaskExtraction steps{context.pickTaskList,
                       [chosen](AiRepository& ai, const AiRequestContext& session,
                                const TaskList& list) {
                         return ai.tasksFromEvent(session.token, *chosen, list, session.tokenType);
                       },
                       l10n->aiTasksFromEventNone()};
  std::optional<std::string> text =
      co_await runTaskExtraction(context, context.tasks, std::move(*session), std::move(steps));
  // The text goes to the snack, not to the result dialog; none means there is nothing to report.
  co_return EventAiOutcome{true, std::nullopt, std::move(text)};
}

}  // namespace
}  // namespace event_ai

Task<EventAiOutcome> runEventAiTool(EventAiTool tool, EventAiToolsContext context) {
  switch (tool) {
    case EventAiTool::summarizeDay:
      co_return co_await event_ai::summarizeDay(std::move(context));
    case EventAiTool::summarizeWeek:
      co_return co_await event_ai::summarizeWeek(std::move(context));
    case EventAiTool::generateEvents:
      co_return co_await event_ai::generateEvents(std::move(context));
    case EventAiTool::prepTasks:
      co_return co_await event_ai::prepTasks(std::move(context));
  }
  co_return EventAiOutcome{};
}

}  // namespace quorvel
