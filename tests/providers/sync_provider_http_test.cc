/*
 * Runs a sync provider against a fake HTTP backend and checks which cursors are stored when
 * exchanges succeed, fail or are overtaken by another sign-in. A small module posts the cursor it
 * is handed and returns the one found in the reply. The fixture gives the provider and its own
 * state reader the same preference store, so a test can script replies, launch a pass, turn the
 * main loop until it is done and read back what was kept.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/common/async/spawn.h"
#include "app/common/sync/sync_cancelled_exception.h"
#include "app/models/sync_values.h"
#include "app/providers/sync_provider.h"
#include "app/repositories/common_repository.h"
#include "tests/providers/sync_provider_fakes.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"

namespace quorvel::testing {
namespace {

// The envelope's cursor handshake over the real client, in place of a module's rows.
class BackendModule final : public CommonRepository, public SyncModuleHolder {
 public:
  BackendModule(std::string name, const FakeBackend& backend)
      : CommonRepository(std::make_unique<BackendApiService>(backend.url("api/"))),
        name_(std::move(name)) {}

  // The view points into name_, so it must not be used after the module is gone.
  std::string_view name() const override { return name_; }

  // Checks for cancellation on both sides of the request. Without the second check, a session that
  // ended while the reply was on its way would still get a cursor returned for it.
  Task<DateTime> synchronize(SyncExchangeRequest request) override {
    ensureSyncNotCancelled(request.isCancelled);
    OrderedJson body = OrderedJson::object();
    // A full resync drops the stored cursor. The key is still sent, as JSON null, so the backend
    // sees "from the start" in the same form as on a first sync.
    std::optional<std::string> cursor =
        request.fullResync ? std::nullopt : toIsoString(request.cursor);
    body["cursor"] = cursor ? OrderedJson(*cursor) : OrderedJson(nullptr);
    JsonRequestOptions options;
    options.bearerToken = request.token;
    options.tokenType = request.tokenType;
    Task<OrderedJson> post = postJson("api/sync/" + name_, std::move(body), std::move(options));
    OrderedJson reply = co_await std::move(post);
    // The null default makes a missing cursor and an explicit null end the same way, in the
    // exception below.
    std::optional<DateTime> next = parseNullableDateTime(reply.value("cursor", OrderedJson()));
    if (!next) {
      throw CommonRepositoryException("The backend returned an invalid response.",
                                      "invalidBackendResponse");
    }
    ensureSyncNotCancelled(request.isCancelled);
    co_return *next;
  }

 private:
  std::string name_;
};

class SyncProviderHttpTest : public MainLoopTest {
 protected:
  // Signs in before the provider is built and marks the modules ready with false, so no pass runs
  // until the test launches one. The order of names is the module order, which decides whose error
  // is reported.
  SyncProvider& make(const std::vector<std::string>& names) {
    session_->signIn("ann@example.com", "token-a");
    SyncProviderDependencies dependencies;
    dependencies.session = session_;
    dependencies.profile = std::make_shared<BackendModule>("profile", backend_);
    for (const std::string& name : names) {
      dependencies.modules.push_back(std::make_shared<BackendModule>(name, backend_));
    }
    // The same store as behind state_, which is how cursor() sees the provider's writes.
    dependencies.preferences = prefs_.get();
    sync_ = std::make_unique<SyncProvider>(std::move(dependencies));
    sync_->markModulesReady(false);
    return *sync_;
  }
  std::optional<DateTime> cursor(const std::string& name, const std::string& email) {
    return state_.readCursor(name, email);
  }
  static ScriptedResponse withCursor(const char* text) {
    return ScriptedResponse::json({{"cursor", text}, {"synced_at", text}});
  }

  FakeBackend backend_;
  // Declared before state_, which takes the raw pointer during construction.
  std::shared_ptr<MemoryPreferenceStore> prefs_ = std::make_shared<MemoryPreferenceStore>();
  SyncStateRepository state_{prefs_.get()};
  std::shared_ptr<FakeSession> session_ = std::make_shared<FakeSession>();
  // Declared last, so it is destroyed before the store, session and backend it works with.
  std::unique_ptr<SyncProvider> sync_;
};

// Queued replies are used up before the standing ones, so tasks and notes each fail once and then
// succeed. Tasks loses its connection and notes gets a reply without a cursor; tasks comes first
// in the list, so its key is the one reported.
TEST_F(SyncProviderHttpTest, BackendFailuresBecomeTheErrorKeyOfTheFirstFailedModule) {
  backend_.on("POST", "/api/sync/profile", withCursor("2024-01-01T00:00:01.000Z"));
  ScriptedResponse dropped;
  dropped.closeBeforeReply = true;
  backend_.enqueue("POST", "/api/sync/tasks", dropped);
  backend_.on("POST", "/api/sync/tasks", withCursor("2024-01-01T00:00:02.000Z"));
  backend_.enqueue("POST", "/api/sync/notes", ScriptedResponse::json({{"synced_at", nullptr}}));
  backend_.on("POST", "/api/sync/notes", withCursor("2024-01-01T00:00:03.000Z"));
  SyncProvider& sync = make({"tasks", "notes"});

  auto first = launch(sync.syncNow());
  ASSERT_TRUE(runUntil([&] { return first.isDone(); }));
  EXPECT_EQ(sync.lastErrorKey(), "backendUnavailable");
  EXPECT_EQ(cursor("profile", "ann@example.com"),
            DateTime::parse("2024-01-01T00:00:01.000Z").toLocal());
  // A failed module keeps no cursor, while the profile's from the same pass is stored.
  EXPECT_EQ(cursor("tasks", "ann@example.com"), std::nullopt);
  EXPECT_EQ(cursor("notes", "ann@example.com"), std::nullopt);
  EXPECT_EQ(backend_.requestsTo("/api/sync/tasks").at(0).header("Authorization"), "Bearer token-a");

  auto manual = launch(sync.requestManualSync());  // past the back-off
  ASSERT_TRUE(runUntil([&] { return manual.isDone(); }));
  EXPECT_EQ(sync.lastErrorKey(), std::nullopt);
  EXPECT_EQ(cursor("notes", "ann@example.com"),
            DateTime::parse("2024-01-01T00:00:03.000Z").toLocal());
  // The profile went on from its stored cursor; the others asked again from scratch.
  EXPECT_EQ(backend_.requestsTo("/api/sync/profile").at(1).json()["cursor"],
            "2024-01-01T00:00:01.000Z");
}

// The 200 ms delay keeps the tasks reply back long enough to change the session in between.
TEST_F(SyncProviderHttpTest, ATokenChangeWhileARequestIsOnTheWayStoresNoCursor) {
  backend_.on("POST", "/api/sync/profile", withCursor("2024-01-01T00:00:01.000Z"));
  ScriptedResponse slow = withCursor("2024-01-01T00:00:02.000Z");
  slow.delayBeforeReply = std::chrono::milliseconds(200);
  backend_.on("POST", "/api/sync/tasks", slow);
  SyncProvider& sync = make({"tasks"});

  auto pass = launch(sync.syncNow());
  // Once the backend has seen the tasks request, the profile's exchange is over, since the profile
  // goes first.
  ASSERT_TRUE(runUntil([&] { return backend_.requestsTo("/api/sync/tasks").size() == 1; }));
  session_->signIn("bob@example.com", "token-b");
  ASSERT_TRUE(runUntil([&] { return pass.isDone(); }));
  // A cancelled pass counts as neither an error nor a failure, so it causes no back-off.
  EXPECT_EQ(sync.lastErrorKey(), std::nullopt);
  EXPECT_EQ(sync.failureCount(), 0);
  EXPECT_TRUE(cursor("profile", "ann@example.com").has_value());
  EXPECT_EQ(cursor("tasks", "ann@example.com"), std::nullopt);
  // The late cursor must not land under the new account either.
  EXPECT_EQ(cursor("tasks", "bob@example.com"), std::nullopt);
  sync_.reset();
}

}  // namespace
}  // namespace quorvel::testing
