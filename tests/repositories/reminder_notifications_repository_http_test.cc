#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/common/async/fake_timer_service.h"
#include "app/common/async/spawn.h"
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

class ReminderPullHttpTest : public MainLoopTest {
 protected:
  FakeBackend backend;
};

// The pull must reach the same endpoint as every other backend call, whether the configured
// address ends in "api/" or not.
TEST_F(ReminderPullHttpTest, ThePullReachesTheApiPathUnderEitherBaseAndReadsTheReply) {
  ZoneGuard zone{"Europe/Berlin"};
  backend.on("POST", kPull,
             ScriptedResponse::json(
                 {{"cursor", "2024-05-01T09:00:00Z"},
                  {"notifications",
                   json::array({{{"task_id", "t1"}, {"scheduled_for", "2024-05-01T08:00:00Z"},
                                 {"title", "Pay rent"}}})},
                  {"shared_actions", json::array({{{"id", "s1"},
                                                   {"occurred_at", "2024-05-01T07:00:00Z"}}})}}));
  for (const std::string& base : {backend.url("api/"), backend.url(""), backend.url("api")}) {
    SCOPED_TRACE(base);
    backend.clearRequests();
    ReminderNotificationsRepository reminders(std::make_unique<BackendApiService>(base));
    ReminderNotificationsPullResult result =
        awaitTask(reminders.pullReminders("tok", "client-1", std::nullopt, "Token"));
    ASSERT_EQ(backend.requestsTo(kPull).size(), 1u);
    const RecordedRequest request = backend.requestsTo(kPull).at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Authorization"), "Token tok");
    EXPECT_EQ(request.body, R"({"cursor":null,"client_id":"client-1","platform":"linux"})");
    EXPECT_TRUE(result.cursor.isAtSameMomentAs(DateTime::parse("2024-05-01T09:00:00Z")));
    ASSERT_EQ(result.notifications.size(), 1u);
    EXPECT_EQ(result.notifications[0].id(),
              ReminderNotification::buildId("t1", ReminderItemType::task,
                                            DateTime::parse("2024-05-01T08:00:00Z")));
    ASSERT_EQ(result.sharedActions.size(), 1u);
    EXPECT_EQ(result.sharedActions[0].title(), "Quorvel");
  }
}

TEST_F(ReminderPullHttpTest, ErrorRepliesAndRepliesWithoutACursorFail) {
  struct Case {
    const char* name;
    ScriptedResponse reply;
    std::string failure;  // its key, else its message
  };
  const Case cases[] = {
      {"server error", ScriptedResponse::json({{"message", "Server Error"}}, 500), "requestFailed"},
      {"not JSON", ScriptedResponse::text("<html>"), "backendUnavailable"},
      {"no cursor", ScriptedResponse::json({{"notifications", json::array()}}),
       ReminderNotificationsRepository::kInvalidCursorMessage},
  };
  ReminderNotificationsRepository reminders(std::make_unique<BackendApiService>(backend.url("")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("POST", kPull, c.reply);
    try {
      awaitTask(reminders.pullReminders("tok", "client-1", DateTime::parse("2024-05-01T09:00:00Z"),
                                        "Bearer"));
      ADD_FAILURE() << "the pull did not fail";
    } catch (const CommonRepositoryException& error) {
      EXPECT_EQ(error.keyOrMessage(), c.failure);
    }
  }
  EXPECT_EQ(json::parse(backend.requestsTo(kPull).back().body)["cursor"],
            "2024-05-01T09:00:00.000Z");
}

TEST_F(ReminderPullHttpTest, APullGivesUpAfterTwentySeconds) {
  ScriptedResponse stall = ScriptedResponse::json({{"cursor", "2024-05-01T09:00:00Z"}});
  stall.delayBeforeReply = 30s;
  backend.on("POST", kPull, stall);
  ReminderNotificationsRepository reminders(std::make_unique<BackendApiService>(backend.url("")));
  ScopedFakeTime time;
  auto pulling = launch(reminders.pullReminders("tok", "client-1", std::nullopt, "Bearer"));
  ASSERT_TRUE(runUntil([&] { return backend.requestCount() == 1; }));
  time.advance(19'999ms);
  runUntil([] { return false; }, 50ms);
  EXPECT_FALSE(pulling.isDone());
  time.advance(1ms);
  ASSERT_TRUE(runUntil([&] { return pulling.isDone(); }));
  try {
    pulling.get();
    ADD_FAILURE() << "the pull did not fail";
  } catch (const CommonRepositoryException& error) {
    EXPECT_EQ(error.keyOrMessage(), "requestTimedOut");
  }
}

}  // namespace
}  // namespace quorvel::testing
