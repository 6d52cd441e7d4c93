/*
 * Checks how SessionTokenStore keeps a session as two entries, `auth_token` and `auth_token_type`,
 * in a PlatformSecureStore backed by a fake service. The tests write, read and clear through the
 * session layer, then look at the fake's values and calls to see what happened underneath. Some
 * fill the fake directly to get content that a write would have trimmed. Where the service is to
 * fail or hold its completions, a read comes first so that the probe has already succeeded.
 */
#include "app/services/secure_store/session_token_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/services/preferences/preference_store.h"
#include "tests/services/secure_store/fake_secure_storage.h"
#include "tests/support/await_task.h"
#include "tests/support/main_loop.h"
#include "toolkit/plugin_registry.h"

namespace quorvel::testing {
namespace {

using Session = std::optional<std::pair<std::string, std::string>>;

class SessionTokenStoreTest : public MainLoopTest {
 protected:
  void SetUp() override {
    previousPreferences_ = setPreferenceStore(std::make_shared<MemoryPreferenceStore>());
    registry.add<SecureStorageFacade>(service);
  }
  void TearDown() override {
    setPreferenceStore(previousPreferences_);
    MainLoopTest::TearDown();
  }

  Session readSession() { return awaitTask(sessions.readWithType()); }

  std::shared_ptr<FakeSecureStorage> service = std::make_shared<FakeSecureStorage>();
  PluginRegistry registry;
  // Declaration order matters: `sessions` is built from `store` and `store` from the address of
  // `registry`, and destruction runs the other way round.
  PlatformSecureStore store{&registry, false};
  SessionTokenStore sessions{store};

 private:
  std::shared_ptr<PreferenceStore> previousPreferences_;
};

TEST_F(SessionTokenStoreTest, WriteTrimsAndDefaultsTheType) {
  struct Case {
    std::optional<std::string> type;
    std::string stored;
  };
  // An empty, a missing and a blank type all fall back to "Bearer", while " Token " is kept
  // without its spaces.
  for (const Case& c : {Case{"", "Bearer"}, Case{std::nullopt, "Bearer"}, Case{"   ", "Bearer"},
                        Case{" Token ", "Token"}}) {
    awaitTask(sessions.write("  tok-1 \n", c.type));
    EXPECT_EQ(service->values.at("auth_token"), "tok-1");
    EXPECT_EQ(service->values.at("auth_token_type"), c.stored);
    EXPECT_EQ(readSession(), Session(std::make_pair("tok-1", c.stored)));
  }
}

TEST_F(SessionTokenStoreTest, BlankTokenClearsBothEntries) {
  for (std::optional<std::string> token :
       {std::optional<std::string>(" \t"), std::optional<std::string>()}) {
    // Stores a full session first, so the empty map below proves a removal and not just a refused
    // write.
    awaitTask(sessions.write("tok", "Bearer"));
    awaitTask(sessions.write(token, "Bearer"));
    EXPECT_TRUE(service->values.empty());
    EXPECT_EQ(readSession(), std::nullopt);
  }
}

TEST_F(SessionTokenStoreTest, StoredValuesAreReadTrimmedAndTheTypeOnlyWithAToken) {
  service->values = {{"auth_token", " tok "}, {"auth_token_type", "  "}};
  EXPECT_EQ(readSession(), Session(std::make_pair("tok", "Bearer")));
  service->values = {{"auth_token", "   "}, {"auth_token_type", "Token"}};
  // Leaves only the next read in the list. A blank token ends that read early, so
  // `auth_token_type` is not asked for.
  service->calls.clear();
  EXPECT_EQ(readSession(), std::nullopt);
  EXPECT_EQ(service->calls, std::vector<std::string>{"read:auth_token"});
}

TEST_F(SessionTokenStoreTest, UnreadableStoreReachesTheCaller) {
  service->values["auth_token"] = "tok";
  EXPECT_TRUE(readSession().has_value());  // probe: available
  service->failing = true;
  // The error must not turn into nullopt, which is also the answer when there is no session.
  EXPECT_THROW(readSession(), SecureStoreException);
}

// A sign-out right after a sign-in: the persist of the new session is still in flight when the
// clear is called, and the clear must have the last word on both entries.
TEST_F(SessionTokenStoreTest, ClearIsNeverOvertakenByAnEarlierWrite) {
  EXPECT_EQ(readSession(), std::nullopt);  // probe: available
  service->holdCompletions = true;
  auto written = launch(sessions.write("tok", "Bearer"));
  auto cleared = launch(sessions.clear());
  // Lets held calls finish one at a time, oldest first. When none is held, the main loop runs
  // until the next one has reached the service or the clear is done, so the test need not know how
  // many calls the two operations make.
  while (!cleared.isDone()) {
    if (!service->releaseOldest()) {
      ASSERT_TRUE(runUntil([&] { return service->heldCount() > 0 || cleared.isDone(); }));
    }
  }
  EXPECT_TRUE(written.isDone());
  EXPECT_TRUE(service->values.empty());
  // With completions still held, the read below would wait for a release that nobody gives.
  service->holdCompletions = false;
  EXPECT_EQ(readSession(), std::nullopt);
}

TEST_F(SessionTokenStoreTest, ClearWithoutAServiceStillForgetsTheProcessValues) {
  // A null registry leaves the store without a service, so the session exists only inside
  // `offline` and the whole test has to use that one object.
  PlatformSecureStore offline(nullptr, false);
  SessionTokenStore offlineSessions(offline);
  awaitTask(offlineSessions.write("tok", std::nullopt));
  EXPECT_EQ(awaitTask(offlineSessions.readWithType()), Session(std::make_pair("tok", "Bearer")));
  awaitTask(offlineSessions.clear());
  EXPECT_EQ(awaitTask(offlineSessions.readWithType()), std::nullopt);
}

}  // namespace
}  // namespace quorvel::testing
