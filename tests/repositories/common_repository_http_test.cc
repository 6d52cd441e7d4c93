/*
 * Exercises the shared repository base against a scripted backend. A probe subclass makes the
 * base's JSON calls public; tests launch or await them, let the main loop carry the exchange, and
 * read a failure back as its key. The timeout test also drives a fake clock, so a twenty-second
 * limit is checked without waiting for it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/common/async/fake_timer_service.h"
#include "app/common/async/spawn.h"
#include "app/repositories/common_repository.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// A repository that exposes the base's operations.
class ProbeRepository : public CommonRepository {
 public:
  ProbeRepository() = default;
  explicit ProbeRepository(std::string base)
      : CommonRepository(std::make_unique<BackendApiService>(std::move(base))) {}
  using CommonRepository::getJson;
  using CommonRepository::postJson;
};

// get() rethrows the task's failure, so call this once the task is done. Success gives nullopt,
// and an exception of another type passes through to the test.
template <typename T>
std::optional<std::string> keyOf(TaskHandle<T>& handle) {
  try {
    handle.get();
  } catch (const CommonRepositoryException& error) {
    return error.key();
  }
  return std::nullopt;
}

class CommonRepositoryTest : public MainLoopTest {
 protected:
  FakeBackend backend;
};

TEST_F(CommonRepositoryTest, DefaultsAreBearerAndTwentySecondsForTheWholeExchange) {
  ScriptedResponse stall = ScriptedResponse::json({});
  // Longer than the 20s limit, so the reply can't be what ends the calls.
  stall.delayBeforeReply = 30s;
  backend.on("POST", "/api/sync/tasks", stall);
  backend.on("GET", "/api/auth/me", stall);
  ProbeRepository repository(backend.url("api/"));

  ScopedFakeTime time;
  auto posted =
      launch(repository.postJson("api/sync/tasks", OrderedJson::object(), {.bearerToken = "tok"}));
  auto fetched = launch(repository.getJson("api/auth/me", "tok"));
  // Both requests must have arrived before the clock moves, so the limit is seen to cover the wait
  // for the reply.
  ASSERT_TRUE(runUntil([&] { return backend.requestCount() == 2; }));
  time.advance(19'999ms);
  // The predicate never holds, so the loop keeps running for the 50ms and a timeout that fired at
  // 19,999ms would show up here.
  runUntil([] { return false; }, 50ms);
  EXPECT_FALSE(posted.isDone());
  EXPECT_FALSE(fetched.isDone());
  time.advance(1ms);
  ASSERT_TRUE(runUntil([&] { return posted.isDone() && fetched.isDone(); }));
  EXPECT_EQ(keyOf(posted), "requestTimedOut");
  EXPECT_EQ(keyOf(fetched), "requestTimedOut");
  EXPECT_EQ(backend.requestsTo("/api/sync/tasks").at(0).header("Authorization"), "Bearer tok");
}

TEST_F(CommonRepositoryTest, EachRepositoryHasItsOwnClient) {
  backend.on("GET", "/api/x", ScriptedResponse::json({{"message_key", "unauthorized"}}, 401));
  backend.on("GET", "/other/x", ScriptedResponse::json({{"ok", 1}}));
  ProbeRepository first(backend.url("api/"));
  ProbeRepository second(backend.url("other/"));
  EXPECT_NE(&first.api(), &second.api());
  EXPECT_THROW(awaitTask(first.getJson("api/x", "tok")), CommonRepositoryException);
  EXPECT_EQ(awaitTask(second.getJson("x", "tok")), OrderedJson({{"ok", 1}}));
}

TEST(CommonRepositoryBaseTest, EnvironmentOverridesTheBuiltInBaseAddress) {
  EXPECT_EQ(ProbeRepository().api().baseAddress(), QUORVEL_API_BASE_URL);
  // The address is read at construction, so the first probe had to be built while the variable was
  // unset. The override also gains a trailing slash.
  setenv("QUORVEL_API_BASE_URL", "http://127.0.0.1:9/dev/api", 1);
  EXPECT_EQ(ProbeRepository().api().baseAddress(), "http://127.0.0.1:9/dev/api/");
  unsetenv("QUORVEL_API_BASE_URL");
}

}  // namespace
}  // namespace quorvel::testing
