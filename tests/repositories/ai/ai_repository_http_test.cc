/*
 * Checks the AI repository's requests and its reading of replies against a fake HTTP backend.
 * Small builders make tasks, lists and notes; each test scripts a reply, runs a call through
 * awaitTask, and inspects the recorded JSON or the returned result. The request tests cover key
 * order, length and count limits and the dropping of blank members, and one test shows that
 * unusable input is refused before anything is sent. The reply tests separate a body of the wrong
 * shape, which fails, from single bad items, which are skipped. The fixture fixes language and
 * time zone, because both end up in the request bodies.
 */
#include "app/repositories/ai/ai_repository.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/common/locale/app_locale.h"
#include "app/common/text/utf16.h"
#include "app/common/time/time_zone.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"

namespace quorvel::testing {
namespace {

using json = nlohmann::json;

std::shared_ptr<const TaskItem> task(std::string id, std::string text,
                                     std::vector<TaskSubtask> subtasks = {}) {
  auto item = std::make_shared<TaskItem>();
  item->id = std::move(id);
  item->text = std::move(text);
  item->subtasks = std::move(subtasks);
  return item;
}

// A subtask counts as deleted as soon as deletedAt is set, so the date chosen here does not
// matter.
TaskSubtask subtask(std::string id, std::string text, bool deleted = false) {
  TaskSubtask item;
  item.id = std::move(id);
  item.text = std::move(text);
  if (deleted) item.deletedAt = DateTime::utc(2024);
  return item;
}

TaskList listNamed(std::string name) {
  TaskList list;
  list.id = "list-1";
  list.name = std::move(name);
  return list;
}

// The content is stored as JSON text: a list of insert operations, here a single one whose text
// ends in a newline.
Note noteWith(std::string title, std::string text) {
  Note note;
  note.id = "n1";
  note.title = std::move(title);
  note.contentJson = json::array({{{"insert", text + "\n"}}}).dump();
  return note;
}

class AiRepositoryTest : public MainLoopTest {
 protected:
  // The bodies carry locale and timezoneOffsetMinutes, so without these overrides the expected
  // values would depend on the machine running the tests.
  void SetUp() override {
    AppLocale::setLanguageOverride("fr");
    setDeviceTimeZoneForTesting("Europe/Bucharest");
  }
  void TearDown() override {
    // Both overrides outlive the fixture object unless they are undone, and would then leak into
    // tests that run later in the same process.
    AppLocale::setLanguageOverride(std::nullopt);
    setDeviceTimeZoneForTesting("");
    MainLoopTest::TearDown();
  }

  AiRepository repository() {
    // The service gets the server root here, while the requests still arrive under /api/ai/, so
    // the repository supplies that whole path itself.
    return AiRepository(std::make_unique<BackendApiService>(backend.url("")));
  }
  json lastBody(const std::string& path) { return backend.requestsTo(path).back().json(); }
  // In the order sent.
  std::vector<std::string> sentKeys(const std::string& path) {
    // Plain nlohmann::json sorts object keys by name, which would hide the order sent.
    // ordered_json keeps them as they stand in the raw text.
    auto body = nlohmann::ordered_json::parse(backend.requestsTo(path).back().body);
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    return keys;
  }

  FakeBackend backend;
};

TEST_F(AiRepositoryTest, BodiesCarryTheirKeysInOrderWithTextsCutToTheirLimits) {
  // One reply holds a summary, a task list and a title, so calls that look for different fields
  // can share it.
  backend.on("POST", "/api/ai/*",
             ScriptedResponse::json({{"summary", " ok "},
                                     {"tasks", json::array({{{"id", "a"}, {"text", "t"}}})},
                                     {"title", "T"}}));
  // Longer than the limit of 4000 even after trimming. The leading spaces show the order of the
  // two steps: cutting first would leave only 3997 letters, while the check below expects the full
  // 4000.
  const std::string prompt = "   " + std::string(5000, 'p');
  const TaskList list = listNamed(std::string(250, 'l'));
  AiRepository ai = repository();

  ASSERT_TRUE(awaitTask(ai.generateTasks("tok", list, prompt, "Token")).isOk);
  auto request = backend.requestsTo("/api/ai/tasks/generate").back();
  EXPECT_EQ(request.header("Authorization"), "Token tok");
  json body = request.json();
  EXPECT_EQ(sentKeys("/api/ai/tasks/generate"),
            (std::vector<std::string>{"locale", "timezoneOffsetMinutes", "listName", "prompt"}));
  EXPECT_EQ(body["locale"], "fr");
  // Bucharest in winter (the fake clock's default date is not installed: any season is 120/180).
  EXPECT_TRUE(body["timezoneOffsetMinutes"] == 120 || body["timezoneOffsetMinutes"] == 180);
  EXPECT_EQ(body["prompt"], std::string(4000, 'p'));
  EXPECT_EQ(body["listName"], std::string(200, 'l'));

  // A cut through an emoji drops the whole pair.
  const std::string emojiName = std::string(199, 'x') + "\xF0\x9F\x98\x80";
  // The limit of 200 counts UTF-16 units. The emoji takes two of them, so the name has 201 units,
  // and a cut at 200 would leave half a pair; 199 letters remain.
  ASSERT_TRUE(awaitTask(ai.generateNote("tok", listNamed(emojiName), " idea ")).isOk);
  body = lastBody("/api/ai/notes/generate");
  EXPECT_EQ(body["listName"], std::string(199, 'x'));
  EXPECT_EQ(body["prompt"], "idea");

  struct Case {
    std::string path;
    std::function<void()> call;
    std::vector<std::string> keys;
  };
  EventItem event;
  event.name = "Review";
  // Equals the description once trimmed, so the body should carry the text a single time instead
  // of joining both.
  event.summary = " Agenda ";
  event.description = "Agenda";
  // The address has 321 characters and the event sets no location, so the location check below
  // shows that the meeting address fills in and is cut to 200.
  event.meetingUrl = "https://meet.example/" + std::string(300, 'm');
  event.startAt = DateTime::local(2024, 3, 4, 9, 30);
  // One time is local and the other UTC, with five milliseconds, so that both written forms can be
  // checked.
  event.endAt = DateTime::utc(2024, 3, 4, 10, 0, 0, 5);
  for (int i = 0; i < 60; ++i) event.participantEmails.push_back("p" + std::to_string(i) + "@x");
  DocumentItem document;
  document.title = "Doc";
  document.fileName = std::string(300, 'f');
  document.mimeType = "text/plain";
  document.extractedText = std::string(25000, 'd');
  // The expected keys are in sending order, which differs between calls: most start with the
  // locale, but the week summary starts with its dates and event generation with its prompt.
  const std::vector<Case> cases = {
      {"/api/ai/tasks/summarize-list",
       [&] { awaitTask(ai.summarizeList("tok", list, {task("a", "A")})); },
       {"locale", "timezoneOffsetMinutes", "listName", "tasks"}},
      {"/api/ai/tasks/summarize-due-today",
       [&] { awaitTask(ai.summarizeDueToday("tok", {task("a", "A")})); },
       {"locale", "timezoneOffsetMinutes", "tasks"}},
      {"/api/ai/tasks/from-event",
       [&] { awaitTask(ai.tasksFromEvent("tok", event, list)); },
       {"locale", "timezoneOffsetMinutes", "listName", "name", "description", "location",
        "startsAt", "endsAt", "participants"}},
      {"/api/ai/tasks/from-note",
       [&] { awaitTask(ai.tasksFromNote("tok", list, noteWith("T", "Buy milk"))); },
       {"locale", "timezoneOffsetMinutes", "listName", "title", "content"}},
      {"/api/ai/events/summarize-week",
       [&] {
         // The hours 15 and 23 are there to be dropped: the body carries the midnight that starts
         // each day. The empty event list is still sent, as an empty array.
         awaitTask(ai.summarizeEventsForWeek("tok", {}, DateTime::local(2024, 3, 4, 15),
                                             DateTime::local(2024, 3, 10, 23)));
       },
       {"weekStart", "weekEnd", "locale", "timezoneOffsetMinutes", "events"}},
      {"/api/ai/events/generate",
       [&] { awaitTask(ai.generateEvents("tok", "plan")); },
       {"prompt", "locale", "timezoneOffsetMinutes"}},
      {"/api/ai/notes/rewrite",
       [&] { awaitTask(ai.rewriteNote("tok", "shorter", noteWith("T", "Body"))); },
       {"locale", "timezoneOffsetMinutes", "instructions", "title", "content"}},
      {"/api/ai/documents/describe",
       [&] { awaitTask(ai.describeDocument("tok", document)); },
       {"locale", "timezoneOffsetMinutes", "title", "fileName", "mimeType", "text"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    c.call();
    EXPECT_EQ(sentKeys(c.path), c.keys);
  }

  body = lastBody("/api/ai/tasks/from-event");
  EXPECT_EQ(body["name"], "Review");
  EXPECT_EQ(body["description"], "Agenda");  // the same text once
  EXPECT_EQ(utf16Length(body["location"].get<std::string>()), 200u);
  // A local time is written without a zone suffix, a UTC time with a trailing Z. The receiver
  // needs timezoneOffsetMinutes to place the local one.
  EXPECT_EQ(body["startsAt"], "2024-03-04T09:30:00.000");
  EXPECT_EQ(body["endsAt"], "2024-03-04T10:00:00.005Z");
  EXPECT_EQ(body["participants"].size(), 50u);
  body = lastBody("/api/ai/events/summarize-week");
  EXPECT_EQ(body["weekStart"], "2024-03-04T00:00:00.000");
  EXPECT_EQ(body["weekEnd"], "2024-03-10T00:00:00.000");
  EXPECT_EQ(body["events"], json::array());
  body = lastBody("/api/ai/documents/describe");
  // The file name is cut from 300 to 255 characters and the extracted text from 25000 to 20000.
  EXPECT_EQ(body["fileName"].get<std::string>().size(), 255u);
  EXPECT_EQ(body["text"].get<std::string>().size(), 20000u);
}

TEST_F(AiRepositoryTest, TasksAndEventsAreSentWithoutBlankMembersAndWithinTheirCounts) {
  backend.on("POST", "/api/ai/*", ScriptedResponse::json({{"summary", "fine"}}));
  AiRepository ai = repository();

  // The blank task comes first to show that blanks are dropped before counting. With 250 real
  // tasks behind it, the 200 sent run from t0 to t199; if the blank used up a place, the last
  // would be t198.
  std::vector<std::shared_ptr<const TaskItem>> tasks = {task("blank", "   ")};
  for (int i = 0; i < 250; ++i) tasks.push_back(task("t" + std::to_string(i), " task "));
  // Deleted and blank subtasks are mixed in ahead of 120 usable ones. They must not use up the
  // limit of 100, so the subtasks sent run from s0 to s99.
  std::vector<TaskSubtask> subtasks = {subtask("gone1", "x", true), subtask("blank", " "),
                                       subtask("gone2", "y", true), subtask("gone3", "z", true)};
  for (int i = 0; i < 120; ++i) subtasks.push_back(subtask("s" + std::to_string(i), "sub"));
  // Index 0 holds the blank task, so this replaces t0, now with a text over the limit of 500 and
  // with the subtasks.
  tasks[1] = task("t0", std::string(600, 'a'), subtasks);

  ASSERT_TRUE(awaitTask(ai.summarizeList("tok", listNamed("L"), tasks)).isOk);
  json sent = lastBody("/api/ai/tasks/summarize-list")["tasks"];
  ASSERT_EQ(sent.size(), 200u);
  EXPECT_EQ(sent[0]["id"], "t0");
  EXPECT_EQ(sent[199]["id"], "t199");
  EXPECT_EQ(sent[1]["text"], "task");
  EXPECT_EQ(sent[0]["text"].get<std::string>().size(), 500u);
  EXPECT_EQ(sent[0]["importance"], "none");
  ASSERT_EQ(sent[0]["subtasks"].size(), 100u);
  EXPECT_EQ(sent[0]["subtasks"][0], json({{"id", "s0"}, {"text", "sub"}, {"completed", false}}));
  EXPECT_EQ(sent[0]["subtasks"][99]["id"], "s99");

  auto event = [](std::string name, std::string summary, std::string description) {
    auto item = std::make_shared<EventItem>();
    item->name = std::move(name);
    item->summary = std::move(summary);
    item->description = std::move(description);
    item->startAt = DateTime::local(2024, 5, 1, 8);
    item->endAt = DateTime::local(2024, 5, 1, 9);
    return std::shared_ptr<const EventItem>(item);
  };
  // An event without a name takes its summary, or failing that its description, as its name. The
  // second event has only blanks in all three, so two of the three are sent.
  ASSERT_TRUE(
      awaitTask(ai.summarizeEventsForDay("tok", DateTime::local(2024, 5, 1, 13),
                                         {event("", " Standup ", "daily"), event(" ", "", " "),
                                          event("", "", "only description")}))
          .isOk);
  json body = lastBody("/api/ai/events/summarize-day");
  // The hour of the day passed in, 13, is dropped and the start of that day is sent.
  EXPECT_EQ(body["date"], "2024-05-01T00:00:00.000");
  ASSERT_EQ(body["events"].size(), 2u);
  EXPECT_EQ(body["events"][0]["name"], "Standup");
  // Lending its text to the name does not remove the summary from the body; it is sent as well,
  // trimmed.
  EXPECT_EQ(body["events"][0]["summary"], "Standup");
  EXPECT_EQ(body["events"][1]["name"], "only description");
  EXPECT_EQ(body["events"][0]["startAt"], "2024-05-01T08:00:00.000");
}

TEST_F(AiRepositoryTest, ChecksBeforeTheRequestFailWithoutSending) {
  AiRepository ai = repository();
  struct Case {
    std::string name;
    std::function<std::pair<bool, std::optional<std::string>>()> call;
    std::string key;
  };
  // The calls return different result types, so a generic lambda keeps just the two parts compared
  // here: the success flag and the message key.
  auto outcome = [](const auto& result) { return std::make_pair(result.isOk, result.messageKey); };
  // Blank tasks count as no tasks, and a tab counts as blank. The keys differ by call, so an empty
  // list and an empty day can be told apart.
  const std::vector<Case> cases = {
      {"summarizeList",
       [&] { return outcome(awaitTask(ai.summarizeList("t", listNamed("L"), {task("a", " ")}))); },
       "aiNoTasksInList"},
      {"rewriteList", [&] { return outcome(awaitTask(ai.rewriteList("t", listNamed("L"), {}))); },
       "aiNoTasksInList"},
      {"summarizeDueToday",
       [&] { return outcome(awaitTask(ai.summarizeDueToday("t", {task("a", "\t")}))); },
       "aiNoTasksDueToday"},
      {"tasksFromNote",
       [&] {
         // A text of two letters is too short to draw tasks from, and the title does not make up
         // for it. summarizeNote does accept the same note, as the end of this test shows.
         return outcome(awaitTask(ai.tasksFromNote("t", listNamed("L"), noteWith("Title", "ab"))));
       },
       "aiNoNoteContent"},
      {"summarizeNote",
       [&] { return outcome(awaitTask(ai.summarizeNote("t", noteWith("", "  ")))); },
       "aiNoNoteContent"},
      {"describeDocument",
       [&] { return outcome(awaitTask(ai.describeDocument("t", DocumentItem{}))); },
       "aiNoDocumentText"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [ok, key] = c.call();
    EXPECT_FALSE(ok);
    EXPECT_EQ(key, c.key);
  }
  // No replies are scripted so far, and a count of zero shows that the failures came from the
  // checks themselves and not from the backend.
  EXPECT_EQ(backend.requestCount(), 0u);

  // The same two-letter note still has a title to summarise.
  backend.on("POST", "/api/ai/notes/summarize", ScriptedResponse::json({{"summary", "S"}}));
  EXPECT_TRUE(awaitTask(ai.summarizeNote("t", noteWith("Title", "ab"))).isOk);
}

TEST_F(AiRepositoryTest, RepliesOfTheWrongShapeAreFailuresNeverSilentSuccesses) {
  AiRepository ai = repository();
  struct Case {
    std::string name;
    json reply;
    std::string key;
  };
  auto generate = [&](const json& reply) {
    backend.on("POST", "/api/ai/tasks/generate", ScriptedResponse::json(reply));
    return awaitTask(ai.generateTasks("t", listNamed("L"), "goal"));
  };
  // The key depends on the kind of fault. A field of the wrong type, such as a text of 7 or
  // subtasks given as an object, makes the whole reply invalid. A proper list with nothing usable
  // in it, where blank texts and entries that are no objects are skipped, gives
  // aiNoTasksGenerated.
  const std::vector<Case> generateCases = {
      {"missing tasks", json::object(), "invalidBackendResponse"},
      {"tasks not a list", {{"tasks", "three tasks"}}, "invalidBackendResponse"},
      {"empty list", {{"tasks", json::array()}}, "aiNoTasksGenerated"},
      {"only blank texts",
       {{"tasks", json::array({{{"text", " "}}, 5, "x"})}},
       "aiNoTasksGenerated"},
      {"text of the wrong type",
       {{"tasks", json::array({{{"text", 7}}})}},
       "invalidBackendResponse"},
      {"subtasks an object",
       {{"tasks", json::array({{{"text", "a"}, {"subtasks", json::object()}}})}},
       "invalidBackendResponse"},
      {"reply not an object", json::array({1, 2}), "invalidBackendResponse"},
  };
  for (const Case& c : generateCases) {
    SCOPED_TRACE(c.name);
    auto result = generate(c.reply);
    EXPECT_FALSE(result.isOk);
    EXPECT_FALSE(result.value);
    EXPECT_EQ(result.messageKey, c.key);
  }

  // Texts are trimmed, null notes become an empty string, and the blank subtask and the plain
  // string are skipped, which leaves one draft with the single subtask "a".
  auto good = generate(
      {{"tasks",
        json::array(
            {{{"text", " Plan "},
              {"notes", nullptr},
              {"subtasks", json::array({{{"text", " a "}}, {{"text", ""}}, "not an object"})}}})}});
  ASSERT_TRUE(good.isOk);
  EXPECT_EQ(*good.value, (std::vector<AiGeneratedTaskDraft>{{"Plan", "", {"a"}}}));

  // An empty list is a success when tasks are only suggested.
  backend.on("POST", "/api/ai/tasks/from-note", ScriptedResponse::json({{"tasks", json::array()}}));
  auto fromNote = awaitTask(ai.tasksFromNote("t", listNamed("L"), noteWith("", "Buy milk")));
  ASSERT_TRUE(fromNote.isOk);
  EXPECT_TRUE(fromNote.value->empty());

  // A summary has no harmless empty form, so a blank one is refused just like a missing one or a
  // number.
  const std::vector<Case> summaryCases = {
      {"missing", json::object(), "invalidBackendResponse"},
      {"blank", {{"summary", "  "}}, "invalidBackendResponse"},
      {"a number", {{"summary", 42}}, "invalidBackendResponse"},
  };
  for (const Case& c : summaryCases) {
    SCOPED_TRACE(c.name);
    backend.on("POST", "/api/ai/tasks/summarize-due-today", ScriptedResponse::json(c.reply));
    auto result = awaitTask(ai.summarizeDueToday("t", {task("a", "A")}));
    EXPECT_FALSE(result.isOk);
    EXPECT_EQ(result.messageKey, c.key);
  }

  // Either half of a note may be missing: a title alone succeeds with empty content. Content of
  // the wrong type still fails the call.
  backend.on("POST", "/api/ai/notes/generate", ScriptedResponse::json({{"title", " Only "}}));
  auto note = awaitTask(ai.generateNote("t", listNamed("L"), "p"));
  ASSERT_TRUE(note.isOk);
  EXPECT_EQ(note.value->title, "Only");
  EXPECT_EQ(note.value->content, "");
  backend.on("POST", "/api/ai/notes/generate",
             ScriptedResponse::json({{"content", json::array({"x"})}}));
  EXPECT_EQ(awaitTask(ai.generateNote("t", listNamed("L"), "p")).messageKey,
            "invalidBackendResponse");
}

TEST_F(AiRepositoryTest, RewrittenTasksNeedIdsAndTexts) {
  AiRepository ai = repository();
  auto rewrite = [&](const json& reply) {
    backend.on("POST", "/api/ai/tasks/rewrite-list", ScriptedResponse::json(reply));
    return awaitTask(ai.rewriteList("t", listNamed("L"), {task("a", "A")}));
  };
  // A rewritten task has to be matched to an existing one by id, so the task without an id is
  // dropped, as is the subtask without one. The rest of the reply is kept.
  auto result = rewrite(
      {{"tasks", json::array({{{"id", "a"},
                               {"text", " New "},
                               {"subtasks", json::array({{{"text", "no id"}},
                                                         {{"id", "s1"}, {"text", " S "}}})}},
                              {{"text", "no id"}}})}});
  ASSERT_TRUE(result.isOk);
  EXPECT_EQ(*result.value,
            (std::vector<AiRewrittenTask>{{"a", "New", std::nullopt, {{"s1", "S"}}}}));

  // When every task is dropped the call fails, so the caller does not mistake it for a rewrite
  // that left the list empty. The key is the same as for a wrong shape; only the message tells the
  // two apart.
  auto none = rewrite({{"tasks", json::array({{{"text", "no id"}}})}});
  EXPECT_EQ(none.messageKey, "invalidBackendResponse");
  EXPECT_EQ(none.message, "The backend returned no rewritten tasks.");
  EXPECT_EQ(rewrite({{"tasks", {{"a", 1}}}}).message,
            "The backend returned an invalid rewritten tasks payload.");
}

TEST_F(AiRepositoryTest, EventDraftsAreCheckedOneByOne) {
  // Fixes the clock, because a draft without a start takes the current time, which is compared
  // exactly below.
  ScopedFakeTime time(DateTime::utc(2024, 6, 1, 12).microsecondsSinceEpoch());
  AiRepository ai = repository();
  auto generate = [&](const json& events) {
    backend.on("POST", "/api/ai/events/generate", ScriptedResponse::json({{"events", events}}));
    return awaitTask(ai.generateEvents("t", "week"));
  };
  // Three of the six drafts survive: the first, the second and the last. A start that cannot be
  // parsed, a numeric start and a blank name each remove only their own draft.
  auto result = generate(json::array({
      {{"name", " Backwards "},
       {"startAt", "2024-06-03T10:00:00"},
       {"endAt", "2024-06-03T09:00:00"}},
      {{"name", "No start"}},
      {{"name", "Bad start"}, {"startAt", "tomorrow"}},
      {{"name", "Numeric start"}, {"startAt", 5}},
      {{"name", ""}, {"startAt", "2024-06-03T10:00:00"}},
      {{"name", "Utc"},
       {"startAt", "2024-06-03T10:00:00Z"},
       {"isAllDay", "yes"},
       {"participantEmails", json::array({" a@x ", "", 3})}},
  }));
  ASSERT_TRUE(result.isOk) << *result.message;
  ASSERT_EQ(result.value->size(), 3u);
  const auto& backwards = (*result.value)[0];
  EXPECT_EQ(backwards.name, "Backwards");
  // The end of 09:00 lies before the start of 10:00, so it is replaced by one hour after the
  // start, 11:00.
  EXPECT_EQ(backwards.endAt, DateTime::local(2024, 6, 3, 11));
  const auto& noStart = (*result.value)[1];
  EXPECT_EQ(noStart.startAt.microsecondsSinceEpoch(), DateTime::now().microsecondsSinceEpoch());
  // The instant is the current time, but expressed in local time, like the start given with a Z in
  // the last draft.
  EXPECT_FALSE(noStart.startAt.isUtc());
  const auto& utc = (*result.value)[2];
  EXPECT_FALSE(utc.startAt.isUtc());
  // Only a real boolean sets the flag, so "yes" reads as false. The addresses are more lenient:
  // they are trimmed, blanks are dropped, and the number 3 becomes the text "3".
  EXPECT_FALSE(utc.isAllDay);
  EXPECT_EQ(utc.participantEmails, (std::vector<std::string>{"a@x", "3"}));

  // Unlike a bad start, addresses that are no list or a numeric name refuse the whole reply. A
  // blank name only drops its draft, and with none left the key becomes aiNoEventsGenerated.
  EXPECT_EQ(generate(json::array({{{"name", "x"}, {"participantEmails", "a@x"}}})).messageKey,
            "invalidBackendResponse");
  EXPECT_EQ(generate(json::array({{{"name", 9}}})).messageKey, "invalidBackendResponse");
  EXPECT_EQ(generate(json::array({{{"name", ""}}})).messageKey, "aiNoEventsGenerated");
  // A start at the end of the range has no hour after it: skipped, not a crash.
  EXPECT_EQ(generate(json::array({{{"name", "Late"}, {"startAt", "+275760-09-13T00:00:00Z"}}}))
                .messageKey,
            "aiNoEventsGenerated");
}

TEST_F(AiRepositoryTest, RepliesTakeAtMostTheItemsARequestCarries) {
  AiRepository ai = repository();
  json subtasks = json::array();
  // Every subtask has the same id, and so does every task below. The full counts expected from
  // rewriteList therefore also show that repeated ids are neither merged nor dropped.
  for (int i = 0; i < 150; ++i) subtasks.push_back({{"id", "s"}, {"text", "step"}});
  json tasks = json::array();
  json events = json::array();
  for (int i = 0; i < 300; ++i) {
    tasks.push_back({{"id", "a"}, {"text", "task " + std::to_string(i)}, {"subtasks", subtasks}});
    // A name is enough for an event, since the missing start is filled in with the current time.
    events.push_back({{"name", "event"}});
  }
  backend.on("POST", "/api/ai/tasks/generate", ScriptedResponse::json({{"tasks", tasks}}));
  auto drafts = awaitTask(ai.generateTasks("t", listNamed("L"), "goal"));
  ASSERT_TRUE(drafts.isOk);
  ASSERT_EQ(drafts.value->size(), 200u);
  // The first 200 of the 300 tasks are kept in order, so the last one is number 199. Extra items
  // are cut off without failing the call.
  EXPECT_EQ(drafts.value->back().text, "task 199");
  EXPECT_EQ(drafts.value->front().subtasks.size(), 100u);

  backend.on("POST", "/api/ai/tasks/rewrite-list", ScriptedResponse::json({{"tasks", tasks}}));
  auto rewritten = awaitTask(ai.rewriteList("t", listNamed("L"), {task("a", "A")}));
  ASSERT_TRUE(rewritten.isOk);
  EXPECT_EQ(rewritten.value->size(), 200u);
  EXPECT_EQ(rewritten.value->front().subtasks.size(), 100u);

  backend.on("POST", "/api/ai/events/generate", ScriptedResponse::json({{"events", events}}));
  auto generated = awaitTask(ai.generateEvents("t", "week"));
  ASSERT_TRUE(generated.isOk);
  EXPECT_EQ(generated.value->size(), 200u);
}

TEST_F(AiRepositoryTest, BackendFailuresKeepTheirKeys) {
  AiRepository ai = repository();
  // The backend's own key must come through unchanged, so that the user can be told what was
  // refused and not just that something failed.
  backend.on("POST", "/api/ai/tasks/generate",
             ScriptedResponse::json({{"message_key", "aiPromptTooLong"}}, 413));
  auto refused = awaitTask(ai.generateTasks("t", listNamed("L"), "goal"));
  EXPECT_FALSE(refused.isOk);
  EXPECT_EQ(refused.messageKey, "aiPromptTooLong");
  // A body that is a JSON array instead of an object is refused as an invalid reply, although the
  // request itself went through.
  backend.on("POST", "/api/ai/tasks/generate", ScriptedResponse::json(json::array({1})));
  EXPECT_EQ(awaitTask(ai.generateTasks("t", listNamed("L"), "goal")).messageKey,
            "invalidBackendResponse");
}

}  // namespace
}  // namespace quorvel::testing
