/*
 * Pulls reminders through ReminderNotificationsRepository and BackendApiService from a scripted
 * backend, and checks both the request sent and how the reply or the failure arrives. A test sets
 * the reply for a path, launches the pull on the main loop and waits for the task to finish.
 * Failures are expected as CommonRepositoryException, compared by key or, where there is none, by
 * message. The last test replaces the clock to reach the time limit without waiting for it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/common/async/spawn.h"
#include "app/common/debug_log.h"
#include "app/repositories/reminder_notifications_repository.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

constexpr const char* kPull = "/api/notifications/reminders/pull";
constexpr const char* kPullWithoutApi = "/notifications/reminders/pull";

class ReminderPullHttpTest : public MainLoopTest {
 protected:
  FakeBackend backend;
};

// The path is joined to the base address as it is: under "api/" only where the address ends in it.
TEST_F(ReminderPullHttpTest, ThePullGoesUnderTheBaseAddressAndReadsTheReply) {
  ZoneGuard zone{"Europe/Berlin"};
  // The notification has no id and the shared action no title, so the checks below also cover the
  // values filled in for them.
  const ScriptedResponse reply = ScriptedResponse::json(
      {{"cursor", "2024-05-01T09:00:00Z"},
       {"notifications", json::array({{{"task_id", "t1"},
                                       {"scheduled_for", "2024-05-01T08:00:00Z"},
                                       {"title", "Pay rent"}}})},
       {"shared_actions", json::array({{{"id", "s1"}, {"occurred_at", "2024-05-01T07:00:00Z"}}})}});
  // Both paths answer alike, so a pull sent to the wrong one still succeeds and is caught by the
  // check of the recorded path.
  backend.on("POST", kPull, reply);
  backend.on("POST", kPullWithoutApi, reply);
  // The slash at the end of the base address makes no difference: "api/" and "api" lead to the
  // same path.
  const std::pair<std::string, const char*> cases[] = {{backend.url("api/"), kPull},
                                                       {backend.url("api"), kPull},
                                                       {backend.url(""), kPullWithoutApi}};
  for (const auto& [base, path] : cases) {
    SCOPED_TRACE(base);
    // Forgets the request of the previous round, so the count of one below holds for this address
    // alone.
    backend.clearRequests();
    ReminderNotificationsRepository reminders(std::make_unique<BackendApiService>(base));
    ReminderNotificationsPullResult result =
        awaitTask(reminders.pullReminders("tok", "client-1", std::nullopt, "Token"));
    ASSERT_EQ(backend.requests().size(), 1u);
    const RecordedRequest request = backend.requests().at(0);
    EXPECT_EQ(request.path, path);
    EXPECT_EQ(request.method, "POST");
    // The last argument of the pull is the word put before the token, here "Token" and not the
    // more usual "Bearer".
    EXPECT_EQ(request.header("Authorization"), "Token tok");
    // Compared as text, so the order of the members and the explicit null for a missing cursor are
    // fixed as well.
    EXPECT_EQ(request.body, R"({"cursor":null,"client_id":"client-1","platform":"linux"})");
    EXPECT_TRUE(result.cursor.isAtSameMomentAs(DateTime::parse("2024-05-01T09:00:00Z")));
    ASSERT_EQ(result.notifications.size(), 1u);
    EXPECT_EQ(result.notifications[0].id(),
              ReminderNotification::buildId("t1", ReminderItemType::task,
                                            DateTime::parse("2024-05-01T08:00:00Z")));
    ASSERT_EQ(result.sharedActions.size(), 1u);
    // A shared action without a title is shown under the app's name.
    EXPECT_EQ(result.sharedActions[0].title(), "Quorvel");
  }
}

// The pull goes on past a reminder without a time, but the lost reminder leaves a trace: one
// line per reminder, however often the server repeats it.
TEST_F(ReminderPullHttpTest, AReminderWithoutATimeIsSkippedAndNamedOnce) {
  // Only t3 can be used. The first and the third have no time, and "soon" for t2 is not one; the
  // three differ in what is left to name them by.
  backend.on(
      "POST", kPull,
      ScriptedResponse::json(
          {{"cursor", "2024-05-01T09:00:00Z"},
           {"notifications",
            json::array({{{"id", "r-broken"}, {"task_id", "t1"}},
                         {{"task_id", "t2"}, {"scheduled_for", "soon"}},
                         {{"title", "no id at all"}},
                         {{"task_id", "t3"}, {"scheduled_for", "2024-05-01T08:00:00Z"}}})}}));
  std::vector<std::string> lines;
  DebugLogSink previous =
      setDebugLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
  ReminderNotificationsRepository reminders(
      std::make_unique<BackendApiService>(backend.url("api/")));
  // Two pulls skip three reminders each, six in all, yet only three lines may appear. The same
  // repository serves both pulls.
  for (int pull = 0; pull < 2; ++pull) {
    ReminderNotificationsPullResult result =
        awaitTask(reminders.pullReminders("tok", "client-1", std::nullopt, "Bearer"));
    ASSERT_EQ(result.notifications.size(), 1u);
  }
  setDebugLogSink(previous);
  // A line names the reminder by its own id, else by its task id, and by "(no id)" when it has
  // neither.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Quorvel: skipped a pulled reminder without a valid time: r-broken",
                       "Quorvel: skipped a pulled reminder without a valid time: t2",
                       "Quorvel: skipped a pulled reminder without a valid time: (no id)"}));
}

TEST_F(ReminderPullHttpTest, ErrorRepliesAndRepliesWithoutACursorFail) {
  struct Case {
    const char* name;
    ScriptedResponse reply;
    std::string failure;  // its key, else its message
  };
  // Three ways to fail: an error status, a body that is not JSON, and valid JSON that lacks the
  // cursor. The first two are told by a key, the last by its message.
  const Case cases[] = {
      {"server error", ScriptedResponse::json({{"message", "Server Error"}}, 500), "requestFailed"},
      {"not JSON", ScriptedResponse::text("<html>"), "backendUnavailable"},
      {"no cursor", ScriptedResponse::json({{"notifications", json::array()}}),
       ReminderNotificationsRepository::kInvalidCursorMessage},
  };
  ReminderNotificationsRepository reminders(
      std::make_unique<BackendApiService>(backend.url("api/")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the reply of the case before, since the path stays the same.
    backend.on("POST", kPull, c.reply);
    try {
      awaitTask(reminders.pullReminders("tok", "client-1", DateTime::parse("2024-05-01T09:00:00Z"),
                                        "Bearer"));
      // Reached only when the pull returns normally, which would otherwise pass unnoticed.
      ADD_FAILURE() << "the pull did not fail";
    } catch (const CommonRepositoryException& error) {
      EXPECT_EQ(error.keyOrMessage(), c.failure);
    }
  }
  // The body was recorded although the pull failed. The cursor goes out in UTC with milliseconds,
  // even though it was given without them.
  EXPECT_EQ(json::parse(backend.requestsTo(kPull).back().body)["cursor"],
            "2024-05-01T09:00:00.000Z");
}

TEST_F(ReminderPullHttpTest, APullGivesUpAfterTwentySeconds) {
  ScriptedResponse stall = ScriptedResponse::json({{"cursor", "2024-05-01T09:00:00Z"}});
  // Longer than the twenty seconds under test, so the reply cannot arrive before the limit.
  stall.delayBeforeReply = 30s;
  backend.on("POST", kPull, stall);
  ReminderNotificationsRepository reminders(
      std::make_unique<BackendApiService>(backend.url("api/")));
  // Set before the pull is launched, so that its time limit runs on the fake clock.
  ScopedFakeTime time;
  auto pulling = launch(reminders.pullReminders("tok", "client-1", std::nullopt, "Bearer"));
  // The request has to be out before the clock moves; otherwise the test would not show a pull
  // that is waiting for its reply.
  ASSERT_TRUE(runUntil([&] { return backend.requestCount() == 1; }));
  time.advance(19'999ms);
  // The condition is never met, so this just runs the loop for 50 ms and gives a limit that fired
  // too early the chance to show.
  runUntil([] { return false; }, 50ms);
  EXPECT_FALSE(pulling.isDone());
  // Completes the twenty seconds: 19,999 ms and 1 ms.
  time.advance(1ms);
  ASSERT_TRUE(runUntil([&] { return pulling.isDone(); }));
  try {
    // Rethrows what ended the task, which is how the failure reaches the catch below.
    pulling.get();
    ADD_FAILURE() << "the pull did not fail";
  } catch (const CommonRepositoryException& error) {
    EXPECT_EQ(error.keyOrMessage(), "requestTimedOut");
  }
}

}  // namespace
}  // namespace quorvel::testing
