/*
 * Runs the AI tools for events from start to outcome: generating events, summing up a day or week,
 * and making preparation tasks. A test scripts the backend's answers, adjusts the hooks of the
 * context if it needs to, and runs one tool to its end. It then checks the returned outcome, the
 * requests sent and what was written. The tools that write share one slot for a pending change, so
 * the tests also check who holds it, that undo takes back just what was made, and that it is free
 * again afterwards.
 */
#include "app/providers/ai/event_ai_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/projects_provider.h"
#include "app/services/backend_api_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/google_calendar_fakes.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using json = nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Where preparation tasks are written: remembers the drafts, the list and what undo deletes.
class RecordingTaskTarget : public TaskAiTarget {
 public:
  // The lookups answer with nothing and the rewrite calls do nothing, since these tests check only
  // what is created and what is deleted.
  std::vector<TaskPtr> dueToday() const override { return {}; }
  TaskListPtr selectedList() const override { return nullptr; }
  std::vector<TaskPtr> tasksForList(const std::string&) const override { return {}; }
  Task<void> applyAiRewrite(std::vector<TaskPtr>, std::vector<AiRewrittenTask>) override {
    // The co_return makes this a coroutine, which is how a body with nothing to wait for still
    // yields a Task.
    co_return;
  }
  Task<void> restoreTasksSnapshot(std::vector<TaskPtr>) override { co_return; }
  // Ids follow the draft's position, so two drafts become t0 and t1, which the undo checks rely
  // on. The drafts and the list are noted before the first write, so they are recorded even when a
  // write fails.
  Task<std::vector<TaskPtr>> createTasksFromAiDrafts(std::vector<AiGeneratedTaskDraft> made,
                                                     TaskListPtr target) override {
    drafts = made;
    createdIn = target ? target->id : "";
    std::vector<TaskPtr> tasks;
    for (size_t i = 0; i < made.size(); ++i) {
      // The exception carries the tasks made so far: with failAt 2 it holds t0 and t1, with failAt
      // 0 it holds none. The first test is for a value being present, so index 0 counts as a real
      // failure point.
      if (failAt && i == *failAt) throw PartialTaskWrite("disk full", tasks);
      auto task = std::make_shared<TaskItem>();
      task->id = "t" + std::to_string(i);
      task->text = made[i].text;
      tasks.push_back(task);
    }
    co_return tasks;
  }
  // A later batch replaces the earlier one, so a test sees just the last deletion.
  void deleteTasksBatch(const std::vector<std::string>& ids) override { deleted = ids; }

  std::optional<size_t> failAt;  // the draft whose write fails
  std::vector<AiGeneratedTaskDraft> drafts;
  std::string createdIn;
  std::vector<std::string> deleted;
};

// The events tools on a real events holder and store, the assistant on the fake backend.
class EventAiToolsTest : public MainLoopTest {
 protected:
  // The providers were handed store_ when the members were built, before it was opened. The
  // adapters are registered and the store is opened here first, and only then are the providers
  // started on it.
  void SetUp() override {
    registerVurnAdapters(store_);
    store_.init((dir_ / "vurn").string());
    projects_.init();
    awaitTask(events_.init());
    events_.bindProjectsProvider(&projects_);
  }

  // The hooks capture this and read the members when they are called, so a test may change
  // prompt_, session_ or shown_ after building the context. The context must not outlive the test
  // object. Tasks, the list picker and the createEvent hook are left unset, and a test that needs
  // them fills them in.
  EventAiToolsContext context() {
    EventAiToolsContext c;
    c.events = &events_;
    c.pending = &pending_;
    c.catalog = &catalog_;
    c.requestContext = [this] { return session_; };
    // A new repository is built on each call, and all of them talk to the same backend_, so
    // requests can be counted over several runs.
    c.makeRepository = [this] {
      return std::make_unique<AiRepository>(std::make_unique<BackendApiService>(backend_.url("")));
    };
    c.askPrompt = [this]() -> Task<std::optional<std::string>> { co_return prompt_; };
    // The hook notes how many events were offered, so offered_ staying 0 shows that no question
    // was asked. With chosen_ left empty it answers as a user who dismisses the choice.
    c.chooseEvent = [this](std::vector<StoredEvent> events) -> Task<std::optional<StoredEvent>> {
      offered_ = events.size();
      co_return chosen_;
    };
    c.isShown = [this] { return shown_; };
    return c;
  }
  // Waits until the tool has finished, so the caller can check state at once and hooks may refer
  // to the test's local variables. The context is taken by value, which lets a test pass the same
  // one again.
  EventAiOutcome run(EventAiTool tool, EventAiToolsContext c) {
    return awaitTask(runEventAiTool(tool, std::move(c)));
  }
  EventAiOutcome run(EventAiTool tool) { return run(tool, context()); }

  StoredEvent add(const std::string& name, DateTime start, DateTime end,
                  std::vector<std::string> tags = {}) {
    return events_.createEvent(
        {.name = name, .startAt = start, .endAt = end, .tagIds = std::move(tags)});
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& event : events_.allEvents()) out.push_back(event->name);
    return out;
  }
  // The times carry no zone. The tests compare the results with local dates in the zone set by
  // zone_.
  static json draft(const std::string& name, const std::string& start, const std::string& end) {
    return {{"name", name}, {"startAt", start}, {"endAt", end}};
  }
  // Collects from all requests to the path since the test began, so names add up over several runs
  // of a tool. The body must have an "events" entry, because reading an absent key from a const
  // json object is not allowed.
  std::vector<std::string> sentNames(std::string_view path) {
    std::vector<std::string> out;
    for (const auto& request : backend_.requestsTo(path)) {
      const json body = request.json();
      for (const auto& event : body["events"]) out.push_back(event["name"]);
    }
    return out;
  }

  // Members are built in this order and destroyed in reverse. The zone and the clock are therefore
  // in place before the providers exist, and dir_, store_ and preferences_ outlive the providers
  // built on them. Keep new members in an order that respects this.
  ZoneGuard zone_{"Europe/Berlin"};
  // Counted in microseconds. Berlin is one hour ahead of UTC on this date, so the local time is
  // 17:00 and today is 5 March.
  ScopedFakeTime time_{1'741'190'400'000'000};  // Wednesday 2025-03-05T16:00Z
  TempDir dir_;
  vurn::VurnImpl store_;
  MemoryPreferenceStore preferences_;
  ProjectsProvider projects_{std::make_unique<ProjectsRepository>(store_)};
  EventsProvider events_{std::make_unique<EventsRepository>(store_), &preferences_};
  // The expected texts below are the English ones, so they depend on this language.
  CatalogHolder catalog_{"en"};
  AiPendingChangeProvider pending_;
  FakeBackend backend_;
  std::optional<AiRequestContext> session_ = AiRequestContext{"tok", "Bearer", "me@example.com"};
  // The blanks at both ends are deliberate: a test checks that the prompt is sent without them.
  std::optional<std::string> prompt_ = " Team sync tomorrow at 10 ";
  std::optional<StoredEvent> chosen_;
  size_t offered_ = 0;
  bool shown_ = true;
  RecordingTaskTarget target_;
};

// The selected day moves to 12 March, the day of the first event made, not the last. "Mine" exists
// beforehand to show that undo removes the generated events and nothing else.
TEST_F(EventAiToolsTest, GeneratedEventsAreCreatedShownOnTheirDayAndUndoRemovesThem) {
  backend_.on(
      "POST", "/api/ai/events/generate",
      ScriptedResponse::json(
          {{"events",
            json::array({draft("Sync", "2025-03-12T10:00:00", "2025-03-12T11:00:00"),
                         draft("Dentist", "2025-03-14T15:00:00", "2025-03-14T16:00:00")})}}));
  add("Mine", DateTime::local(2025, 3, 5, 9), DateTime::local(2025, 3, 5, 10));

  EventAiOutcome outcome = run(EventAiTool::generateEvents);

  EXPECT_EQ(outcome.resultText, "2 events were created.\n\n- Sync\n- Dentist");
  EXPECT_THAT(names(), ElementsAre("Mine", "Sync", "Dentist"));
  EXPECT_EQ(events_.selectedDate(), DateTime::local(2025, 3, 12));
  // An ASSERT, because the next check reads through the value and must not run without it.
  ASSERT_TRUE(pending_.pendingChange());
  EXPECT_EQ(pending_.pendingChange()->message,
            "AI added 2 events. Accept to keep them or Undo to remove them.");
  EXPECT_EQ(backend_.requestsTo("/api/ai/events/generate").at(0).json()["prompt"],
            "Team sync tomorrow at 10");

  // Another generation waits for this change.
  EXPECT_EQ(run(EventAiTool::generateEvents).resultText,
            "Resolve the pending AI change before starting another action that modifies events.");

  awaitTask(pending_.undo());
  EXPECT_THAT(names(), ElementsAre("Mine"));
  EXPECT_FALSE(pending_.isTaken());
}

// The first event stays although the run as a whole fell short, and it remains covered by undo.
TEST_F(EventAiToolsTest, AFailingCreationStopsTheRunAndKeepsWhatWasMadeUndoable) {
  backend_.on("POST", "/api/ai/events/generate",
              ScriptedResponse::json(
                  {{"events",
                    json::array({draft("One", "2025-03-06T10:00:00", "2025-03-06T11:00:00"),
                                 draft("Two", "2025-03-07T10:00:00", "2025-03-07T11:00:00"),
                                 draft("Three", "2025-03-08T10:00:00", "2025-03-08T11:00:00")})}}));
  EventAiToolsContext c = context();
  int attempts = 0;
  // Takes the place of the normal creation and throws on the second call. Three drafts thus give
  // one event, one failure and one draft never reached. The counter is a local captured by
  // reference, which holds because run() waits for the tool to end.
  c.createEvent = [this, &attempts](NewEvent fields) -> Task<StoredEvent> {
    if (++attempts == 2) throw std::runtime_error("store full");
    co_return events_.createEvent(std::move(fields));
  };

  EventAiOutcome outcome = run(EventAiTool::generateEvents, c);

  EXPECT_EQ(attempts, 2);  // the third draft is not tried
  EXPECT_EQ(outcome.resultText, "Only 1 of 3 events could be added.");
  EXPECT_THAT(names(), ElementsAre("One"));
  awaitTask(pending_.undo());
  EXPECT_THAT(names(), IsEmpty());
}

// With no event made there is nothing to undo, so no change may stay pending. The draft lies in
// April, so a move of the selected day would show against the date noted before the run.
TEST_F(EventAiToolsTest, FirstCreationFailingMovesNothingAndFreesTheSlot) {
  backend_.on(
      "POST", "/api/ai/events/generate",
      ScriptedResponse::json(
          {{"events", json::array({draft("One", "2025-04-06T10:00:00", "2025-04-06T11:00:00")})}}));
  EventAiToolsContext c = context();
  c.createEvent = [](NewEvent) -> Task<StoredEvent> {
    throw std::runtime_error("no");
    // Never reached, but it makes the lambda a coroutine. The exception then travels through the
    // returned Task, as it would from a real write, instead of leaving the call itself.
    co_return nullptr;
  };
  const DateTime before = events_.selectedDate();

  EXPECT_EQ(run(EventAiTool::generateEvents, c).resultText, "Only 0 of 1 events could be added.");
  EXPECT_EQ(events_.selectedDate(), before);
  EXPECT_FALSE(pending_.isTaken());
}

// The same stop after a failed write as with local events, but here each creation is a request to
// the linked calendar, and undo has to delete there too.
TEST_F(EventAiToolsTest, DraftsGoToTheDefaultLinkedCalendarAndUndoRemovesThemThere) {
  const std::string calendarEvents = "/calendar/v3/calendars/me@example.org/events";
  backend_.on("GET", "/calendar/v3/users/me/calendarList",
              ScriptedResponse::json({{"items",
                                       {{{"id", "me@example.org"},
                                         {"summary", "Me"},
                                         {"primary", true},
                                         {"accessRole", "owner"}}}}}));
  backend_.on("GET", calendarEvents,
              ScriptedResponse::json({{"items", json::array()}, {"nextSyncToken", "s1"}}));
  // Declared before the holder that is given it, so it is destroyed after the holder.
  PlatformSecureStore secrets(nullptr, true);
  std::unique_ptr<EventsProvider> holder =
      makeGoogleEventsHolder(store_, preferences_, secrets, backend_);
  EventsProvider& linked = *holder;
  awaitTask(linked.init());
  ASSERT_EQ(awaitTask(linked.linkGoogleCalendar()).status, CalendarLinkStatus::success);
  const std::string target = "calendar::google:me@example.org::me@example.org";
  linked.setDefaultEventTargetId(target);

  backend_.on("POST", "/api/ai/events/generate",
              ScriptedResponse::json(
                  {{"events",
                    json::array({draft("One", "2025-03-06T10:00:00", "2025-03-06T11:00:00"),
                                 draft("Two", "2025-03-07T10:00:00", "2025-03-07T11:00:00"),
                                 draft("Three", "2025-03-08T10:00:00", "2025-03-08T11:00:00")})}}));
  // The queued answer serves the first POST alone, and later ones get the standing 503 set below.
  // The times match the first draft: 10:00 in Berlin is 09:00Z.
  backend_.enqueue("POST", calendarEvents,
                   ScriptedResponse::json({{"id", "g-1"},
                                           {"summary", "One"},
                                           {"start", {{"dateTime", "2025-03-06T09:00:00Z"}}},
                                           {"end", {{"dateTime", "2025-03-06T10:00:00Z"}}}}));
  backend_.on(
      "POST", calendarEvents,
      ScriptedResponse::json({{"error", {{"code", 503}, {"message", "Backend Error"}}}}, 503));
  backend_.on("DELETE", calendarEvents + "/g-1", ScriptedResponse::text("", 204));
  EventAiToolsContext c = context();
  // Only the events holder is swapped. The pending slot is still the shared one, so the undo below
  // goes through pending_ as in the other tests.
  c.events = &linked;

  // The second draft is refused by the calendar: the first stays there, the third is not sent.
  EXPECT_EQ(run(EventAiTool::generateEvents, c).resultText, "Only 1 of 3 events could be added.");
  std::vector<std::string> sent;
  // Reading the calendar's events uses the same path with GET, so the method is checked to count
  // creations alone. The list also shows that the refused draft was sent once and not tried again.
  for (const auto& request : backend_.requestsTo(calendarEvents)) {
    if (request.method == "POST") sent.push_back(request.json()["summary"]);
  }
  EXPECT_THAT(sent, ElementsAre("One", "Two"));
  ASSERT_EQ(linked.allEvents().size(), 1U);
  // The id comes from the calendar's answer, and undo needs it to address the DELETE request.
  EXPECT_EQ(linked.allEvents()[0]->sourceEventId, "g-1");
  EXPECT_EQ(linked.selectedDate(), DateTime::local(2025, 3, 6));

  awaitTask(pending_.undo());
  EXPECT_EQ(backend_.requestsTo(calendarEvents + "/g-1").size(), 1U);
  EXPECT_THAT(linked.allEvents(), IsEmpty());
  EXPECT_FALSE(pending_.isTaken());
}

// The steps share one test object and run in order, so the request count at the end covers them
// all.
TEST_F(EventAiToolsTest, EarlyStopsOfGenerateLeaveTheSlotFree) {
  // An empty prompt keeps the tools dialog open and sends nothing.
  prompt_ = "   ";
  EXPECT_FALSE(run(EventAiTool::generateEvents).close);
  // No value stands for a dismissed prompt, as opposed to the blank text before it. Both leave the
  // dialog open.
  prompt_.reset();
  EXPECT_FALSE(run(EventAiTool::generateEvents).close);
  // Signed out.
  prompt_ = "Dentist";
  session_.reset();
  EXPECT_EQ(run(EventAiTool::generateEvents).resultText,
            "Could not reach the server. Check your connection and try again.");
  // A failing request shows its message.
  session_ = AiRequestContext{"tok", "Bearer", "me@example.com"};
  // The request itself succeeds here with an empty list, which has a text of its own.
  backend_.on("POST", "/api/ai/events/generate",
              ScriptedResponse::json({{"events", json::array()}}));
  EXPECT_EQ(run(EventAiTool::generateEvents).resultText, "No events were created.");
  // The dialog closed while the request ran: nothing is created or shown.
  backend_.on("POST", "/api/ai/events/generate",
              ScriptedResponse::json({{"events", json::array({draft("Late", "2025-03-06T10:00:00",
                                                                    "2025-03-06T11:00:00")})}}));
  EventAiToolsContext c = context();
  int asked = 0;
  // Answers true the first time and false from the second on. That the request still went out
  // shows the dialog is asked about again after the answer arrives, before anything is created.
  c.isShown = [&asked] { return ++asked < 2; };
  EXPECT_EQ(run(EventAiTool::generateEvents, c), EventAiOutcome{});
  EXPECT_THAT(names(), IsEmpty());
  EXPECT_FALSE(pending_.isTaken());
  // The two requests are the empty list and the late answer. The blank, dismissed and signed-out
  // runs sent none.
  EXPECT_EQ(backend_.requestsTo("/api/ai/events/generate").size(), 2u);
}

// Four events separate the rules: Brunch is on the right day but lacks the tag, and "Next week"
// starts one day after the week ends. The Monday event is added after Standup yet is sent before
// it, so the week goes out by start time and not in the order of adding.
TEST_F(EventAiToolsTest, SummariesSendTheVisibleEventsOfTheActiveDayOrWeek) {
  backend_.on("POST", "/api/ai/events/summarize-day",
              ScriptedResponse::json({{"summary", "A calm day."}}));
  backend_.on("POST", "/api/ai/events/summarize-week",
              ScriptedResponse::json({{"summary", "A busy week."}}));
  const StoredTag work = events_.createTag(0xFF2196F3, "Work");
  add("Standup", DateTime::local(2025, 3, 9, 9), DateTime::local(2025, 3, 9, 10), {work->id});
  add("Brunch", DateTime::local(2025, 3, 9, 11), DateTime::local(2025, 3, 9, 12));
  add("Review", DateTime::local(2025, 3, 3, 15), DateTime::local(2025, 3, 3, 16), {work->id});
  add("Next week", DateTime::local(2025, 3, 10, 9), DateTime::local(2025, 3, 10, 10));

  // A Sunday: its week is the Monday six days before to that Sunday.
  events_.setSelectedDate(DateTime::local(2025, 3, 9));
  events_.selectTagFilter({work->id});
  EXPECT_EQ(run(EventAiTool::summarizeDay).resultText, "A calm day.");
  EXPECT_EQ(run(EventAiTool::summarizeWeek).resultText, "A busy week.");
  EXPECT_THAT(sentNames("/api/ai/events/summarize-day"), ElementsAre("Standup"));
  EXPECT_THAT(sentNames("/api/ai/events/summarize-week"), ElementsAre("Review", "Standup"));
  const json week = backend_.requestsTo("/api/ai/events/summarize-week").at(0).json();
  // The first ten characters are the date, so the time of day in the sent value is left open.
  EXPECT_EQ(week["weekStart"].get<std::string>().substr(0, 10), "2025-03-03");
  EXPECT_EQ(week["weekEnd"].get<std::string>().substr(0, 10), "2025-03-09");

  // Under the "Today's events" range the day is today, whatever was selected.
  events_.clearTagFilter();
  events_.showTodayShortcut();
  add("Today", DateTime::local(2025, 3, 5, 18), DateTime::local(2025, 3, 5, 19));
  run(EventAiTool::summarizeDay);
  // Standup is still in the list from the first summary. Only "Today" is new, on 5 March by the
  // fixed clock, although 9 March was selected before.
  EXPECT_THAT(sentNames("/api/ai/events/summarize-day"), ElementsAre("Standup", "Today"));
}

// Seen from 5 March, the event on 30 April is out of reach, while those on 20 and 22 March are
// within it. The three steps thus have none, one and two events to work with.
TEST_F(EventAiToolsTest, PreparationToolAsksOnlyAmongSeveralAndStopsWhenDismissed) {
  // Nothing in the next 31 days.
  add("Far", DateTime::local(2025, 4, 30, 9), DateTime::local(2025, 4, 30, 10));
  EXPECT_EQ(run(EventAiTool::prepTasks).resultText,
            "Open an event first, or pick one from the day.");

  // One: no question; a dismissed list choice closes without a word or a request.
  add("Talk", DateTime::local(2025, 3, 20, 9), DateTime::local(2025, 3, 20, 10));
  EventAiToolsContext withTasks = context();
  withTasks.tasks = &target_;
  // A null list means the user closed the list choice.
  withTasks.pickTaskList = []() -> Task<TaskListPtr> { co_return nullptr; };
  EventAiOutcome single = run(EventAiTool::prepTasks, withTasks);
  EXPECT_EQ(offered_, 0u);
  EXPECT_EQ(single, EventAiOutcome{});

  // Several: the choice is offered; dismissing it closes without a request.
  add("Trip", DateTime::local(2025, 3, 22, 9), DateTime::local(2025, 3, 22, 10));
  // The plain context is enough, since chosen_ is empty and the tool stops at the event choice,
  // before a task list is needed.
  EventAiOutcome dismissed = run(EventAiTool::prepTasks);
  EXPECT_EQ(offered_, 2u);
  EXPECT_TRUE(dismissed.close);
  EXPECT_FALSE(dismissed.resultText);
  // Checks all paths, not just the one for tasks, so no step of this test may have sent anything.
  EXPECT_TRUE(backend_.requests().empty());
  EXPECT_FALSE(pending_.isTaken());
}

// With a single event in reach the tool goes straight to the list choice, then claims the slot,
// asks the backend and writes the tasks.
TEST_F(EventAiToolsTest, PreparationTasksGoToTheChosenListAndUndoRemovesThem) {
  backend_.on("POST", "/api/ai/tasks/from-event",
              ScriptedResponse::json(
                  {{"tasks", json::array({{{"text", "Book room"}}, {{"text", "Print agenda"}}})}}));
  add("Talk", DateTime::local(2025, 3, 20, 9), DateTime::local(2025, 3, 20, 10));
  auto inbox = std::make_shared<TaskList>();
  inbox->id = "inbox";
  inbox->name = "Inbox";
  int picks = 0;
  EventAiToolsContext c = context();
  c.tasks = &target_;
  c.pickTaskList = [&]() -> Task<TaskListPtr> {
    ++picks;
    EXPECT_FALSE(pending_.isTaken());  // no claim while the user chooses
    co_return inbox;
  };

  // On success the outcome is the default one, without a text, because the pending change already
  // carries the message for the user.
  EXPECT_EQ(run(EventAiTool::prepTasks, c), EventAiOutcome{});
  EXPECT_EQ(picks, 1);
  ASSERT_EQ(backend_.requestsTo("/api/ai/tasks/from-event").size(), 1u);
  EXPECT_EQ(target_.createdIn, "inbox");
  ASSERT_EQ(target_.drafts.size(), 2u);
  EXPECT_EQ(target_.drafts[1].text, "Print agenda");
  ASSERT_TRUE(pending_.pendingChange());
  EXPECT_EQ(pending_.pendingChange()->message,
            "AI added 2 tasks. Accept to keep them or Undo to remove them.");
  awaitTask(pending_.undo());
  // These are the ids the target handed out on creation, so undo works from the tasks returned and
  // not from the drafts.
  EXPECT_THAT(target_.deleted, ElementsAre("t0", "t1"));
  EXPECT_FALSE(pending_.isTaken());
}

// Walks through the ways the flow can end, in the order of its steps: claim, answer, writes. Each
// part must leave the slot free, or the next run would be refused at the claim.
TEST_F(EventAiToolsTest, PreparationFlowEndsAsTheClaimTheAnswerAndTheWritesSay) {
  add("Talk", DateTime::local(2025, 3, 20, 9), DateTime::local(2025, 3, 20, 10));
  auto inbox = std::make_shared<TaskList>();
  inbox->id = "inbox";
  inbox->name = "Inbox";
  int listsMade = 0;
  EventAiToolsContext c = context();
  c.tasks = &target_;
  c.pickTaskList = [&]() -> Task<TaskListPtr> {
    ++listsMade;  // the Inbox made while choosing
    co_return inbox;
  };
  const std::string path = "/api/ai/tasks/from-event";
  // Setting an answer for the same path replaces the earlier one, so each step scripts its own. It
  // then stays in force until replaced.
  auto answer = [&](json tasks) {
    backend_.on("POST", path, ScriptedResponse::json({{"tasks", std::move(tasks)}}));
  };

  // Claim refused after the choice: the list made stays, nothing is asked.
  ASSERT_TRUE(pending_.claim());
  EventAiOutcome refused = run(EventAiTool::prepTasks, c);
  EXPECT_EQ(refused.snackText, catalog_.l10n().aiTaskChangesResolveFirst());
  EXPECT_EQ(listsMade, 1);
  EXPECT_TRUE(backend_.requestsTo(path).empty());
  pending_.releaseClaim();

  // No drafts: the tool's own text, the claim released.
  answer(json::array());
  EXPECT_EQ(run(EventAiTool::prepTasks, c).snackText, "This event needs no preparation.");
  EXPECT_FALSE(pending_.isTaken());
  EXPECT_FALSE(pending_.pendingChange());

  // A failed answer: its message, the claim released.
  backend_.on("POST", path, ScriptedResponse::json({{"message", "boom"}}, 500));
  // Only the presence of a text is checked, not its wording.
  EXPECT_TRUE(run(EventAiTool::prepTasks, c).snackText);
  EXPECT_FALSE(pending_.isTaken());

  // The third write fails: the card offers the two made, the failure is said, Undo takes them back.
  answer(json::array({{{"text", "Book room"}}, {{"text", "Print agenda"}}, {{"text", "Call"}}}));
  // Index 2 is the third draft, so the exception brings back t0 and t1. They make up the count of
  // 2 in the message and the ids that undo deletes.
  target_.failAt = 2;
  EventAiOutcome partial = run(EventAiTool::prepTasks, c);
  EXPECT_EQ(partial.snackText, "Something went wrong. Try again.");
  ASSERT_TRUE(pending_.pendingChange());
  EXPECT_EQ(pending_.pendingChange()->message,
            "AI added 2 tasks. Accept to keep them or Undo to remove them.");
  awaitTask(pending_.undo());
  EXPECT_THAT(target_.deleted, ElementsAre("t0", "t1"));
  EXPECT_FALSE(pending_.isTaken());

  // The first write fails: no card, the failure said, the claim released.
  target_.failAt = 0;
  target_.deleted.clear();
  EXPECT_EQ(run(EventAiTool::prepTasks, c).snackText, "Something went wrong. Try again.");
  EXPECT_FALSE(pending_.pendingChange());
  EXPECT_FALSE(pending_.isTaken());
}

}  // namespace
}  // namespace quorvel::testing
