/*
 * Runs a PlatformSecureStore against an in-memory preference store and a fake service reached
 * through a plugin registry, and checks where values end up. The fixture swaps the process-wide
 * preference store and log sink for its own and puts the old ones back afterwards. Tests steer the
 * outcome with the fake's `failing`, `throwing` and `holdCompletions` flags or by taking the
 * facade out of the registry. They then compare the service's values, the preferences and what a
 * read returns; reading through a second store shows whether a value outlives the one that wrote
 * it.
 */
#include "app/services/secure_store/platform_secure_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/common/debug_log.h"
#include "app/services/preferences/preference_store.h"
#include "tests/services/secure_store/fake_secure_storage.h"
#include "tests/support/await_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/process_locale.h"
#include "toolkit/plugin_registry.h"

namespace quorvel::testing {
namespace {

using Availability = PlatformSecureStore::Availability;

class PlatformSecureStoreTest : public MainLoopTest {
 protected:
  void SetUp() override {
    previousPreferences_ = setPreferenceStore(preferences);
    // The sink captures `this` and stays installed process-wide, so TearDown has to replace it
    // before the fixture is destroyed.
    previousSink_ = setDebugLogSink([this](std::string_view line) { logLines.emplace_back(line); });
    registry.add<SecureStorageFacade>(service);
  }
  void TearDown() override {
    setDebugLogSink(previousSink_);
    setPreferenceStore(previousPreferences_);
    MainLoopTest::TearDown();
  }

  // Each store starts without a probe result or process values but shares the registry and
  // preferences, so a second one stands for the next start of the process.
  std::unique_ptr<PlatformSecureStore> newStore(bool underTestRunner = false) {
    return std::make_unique<PlatformSecureStore>(&registry, underTestRunner);
  }
  std::optional<std::string> read(PlatformSecureStore& store, const std::string& key) {
    return awaitTask(store.read(key));
  }

  // Shared pointers let a test keep inspecting and steering the same objects after SetUp has
  // handed them to the preference hook and the registry.
  std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<FakeSecureStorage> service = std::make_shared<FakeSecureStorage>();
  PluginRegistry registry;
  std::vector<std::string> logLines;

 private:
  std::shared_ptr<PreferenceStore> previousPreferences_;
  DebugLogSink previousSink_;
};

TEST_F(PlatformSecureStoreTest, WorkingServiceStoresReadsAndDeletes) {
  auto store = newStore();
  // The first operation triggers the probe, so availability is settled by the time this write
  // completes.
  awaitTask(store->write("calendar_token", "s3cret"));
  EXPECT_EQ(store->availability(), Availability::available);
  EXPECT_EQ(service->values.at("calendar_token"), "s3cret");
  EXPECT_EQ(read(*store, "calendar_token"), "s3cret");
  awaitTask(store->remove("calendar_token"));
  EXPECT_FALSE(service->values.count("calendar_token"));
  EXPECT_EQ(read(*store, "calendar_token"), std::nullopt);
  // The probe has to come first and run once: the write, both reads and the remove rely on the
  // same result.
  EXPECT_EQ(service->calls.front(), "contains:secure_store_probe");
  EXPECT_EQ(std::count(service->calls.begin(), service->calls.end(), "contains:secure_store_probe"),
            1);
  EXPECT_TRUE(logLines.empty());
}

TEST_F(PlatformSecureStoreTest, UnderTheTestRunnerNothingReachesTheService) {
  auto store = newStore(/*underTestRunner=*/true);
  // Known before an operation has run. The registry does hold a working service here, so the flag
  // alone keeps the store away from it, probe included.
  EXPECT_EQ(store->availability(), Availability::unavailable);
  awaitTask(store->write("auth_token", "tok"));
  EXPECT_EQ(read(*store, "auth_token"), "tok");
  EXPECT_TRUE(service->calls.empty());
  EXPECT_FALSE(preferences->containsKey("auth_token"));
  // The next start of the process knows nothing of it.
  EXPECT_EQ(read(*newStore(true), "auth_token"), std::nullopt);
}

TEST_F(PlatformSecureStoreTest, MissingPluginKeepsValuesInTheProcessWithoutALogLine) {
  // An absent plugin stays silent, unlike a plugin whose probe fails, which is logged once.
  registry.remove<SecureStorageFacade>();
  auto store = newStore();
  awaitTask(store->write("auth_token", "tok"));
  EXPECT_EQ(store->availability(), Availability::unavailable);
  EXPECT_EQ(read(*store, "auth_token"), "tok");
  EXPECT_TRUE(logLines.empty());
  EXPECT_FALSE(preferences->containsKey("auth_token"));
}

TEST_F(PlatformSecureStoreTest, FailingProbeLogsOnceAndKeepsValuesInTheProcess) {
  service->failing = true;
  auto store = newStore();
  awaitTask(store->write("auth_token", "tok-123"));
  // A second write shows that the failed probe is remembered: it adds neither a log line nor a
  // service call.
  awaitTask(store->write("auth_token_type", "Bearer"));
  EXPECT_EQ(store->availability(), Availability::unavailable);
  EXPECT_EQ(read(*store, "auth_token"), "tok-123");
  ASSERT_EQ(logLines.size(), 1u);
  // The log line must give away neither value nor key. Searching for "auth_token" covers
  // "auth_token_type" too, since the longer key contains it.
  EXPECT_EQ(logLines[0].find("tok-123"), std::string::npos);
  EXPECT_EQ(logLines[0].find("auth_token"), std::string::npos);
  // Only the probe reached the service.
  EXPECT_EQ(service->calls, std::vector<std::string>{"contains:secure_store_probe"});
}

TEST_F(PlatformSecureStoreTest, AnyOtherProbeErrorReachesTheCallerAndTheProbeRunsAgain) {
  // Unlike `failing`, this error says nothing about whether the service is usable. It passes
  // through to the caller and availability stays unknown, which is what lets the next read probe
  // again.
  service->throwing = true;
  auto store = newStore();
  EXPECT_THROW(read(*store, "auth_token"), std::logic_error);
  EXPECT_EQ(store->availability(), Availability::unknown);
  service->throwing = false;
  EXPECT_EQ(read(*store, "auth_token"), std::nullopt);
  EXPECT_EQ(store->availability(), Availability::available);
}

TEST_F(PlatformSecureStoreTest, LegacyCopyMovesIntoTheServiceOnFirstRead) {
  preferences->setString("auth_token", "legacy-token");
  auto store = newStore();
  EXPECT_EQ(read(*store, "auth_token"), "legacy-token");
  EXPECT_EQ(service->values.at("auth_token"), "legacy-token");
  EXPECT_FALSE(preferences->containsKey("auth_token"));
  // The preference entry is gone by now, so this new store can only have the value from the
  // service.
  EXPECT_EQ(read(*newStore(), "auth_token"), "legacy-token");
}

TEST_F(PlatformSecureStoreTest, LegacyCopyIsReadAsTextAndEmptyTextIsNoCopy) {
  // On a desktop whose locale writes a decimal comma.
  ScopedProcessLocale locale;
  // A precondition: without the comma locale in place, the ratio check below would prove nothing.
  ASSERT_EQ(locale.problem(), "");
  preferences->setInt("pin_salt", 42);
  preferences->setDouble("pin_ratio", 0.5);
  preferences->setString("empty", "");
  // The test runner flag keeps the service out of it, so the values below come from the
  // preferences.
  auto store = newStore(true);
  EXPECT_EQ(read(*store, "pin_salt"), "42");
  // The text keeps a point and six decimals whatever the locale: 0.5 gives "0.500000", not
  // "0,500000".
  EXPECT_EQ(read(*store, "pin_ratio"), "0.500000");
  EXPECT_EQ(read(*store, "empty"), std::nullopt);
}

TEST_F(PlatformSecureStoreTest, LegacyCopyBesideAServiceValueIsDropped) {
  service->values["auth_token"] = "current";
  preferences->setString("auth_token", "stale");
  auto store = newStore();
  EXPECT_EQ(read(*store, "auth_token"), "current");
  EXPECT_FALSE(preferences->containsKey("auth_token"));
}

TEST_F(PlatformSecureStoreTest, WriteWhileUnavailableRemovesTheLegacyCopy) {
  registry.remove<SecureStorageFacade>();
  preferences->setString("auth_token", "legacy");
  auto store = newStore();
  // The new value lives only in the process, yet the legacy copy still has to go. If it stayed,
  // the next start would read "legacy" and bring back a value that had been overwritten.
  awaitTask(store->write("auth_token", "new"));
  EXPECT_FALSE(preferences->containsKey("auth_token"));
  EXPECT_EQ(read(*store, "auth_token"), "new");
  EXPECT_EQ(read(*newStore(), "auth_token"), std::nullopt);
}

TEST_F(PlatformSecureStoreTest, ServiceFailingAfterTheProbeNeverLosesAWrittenValue) {
  preferences->setString("auth_token", "legacy");
  auto store = newStore();
  EXPECT_EQ(read(*store, "other"), std::nullopt);  // probe: available
  // Switched on only after the probe has passed, so the store still counts as available and the
  // write itself has to cope with the error.
  service->failing = true;
  awaitTask(store->write("auth_token", "fresh"));
  EXPECT_FALSE(preferences->containsKey("auth_token"));
  EXPECT_EQ(read(*store, "auth_token"), "fresh");
  EXPECT_EQ(store->availability(), Availability::available);
  // One line in total, although the service is failing during both the write and the read.
  EXPECT_EQ(logLines.size(), 1u);
}

TEST_F(PlatformSecureStoreTest, UnreadableKeyWithoutAStandInThrows) {
  auto store = newStore();
  // Settles the probe while the service works. Failing during the probe would make the store
  // unavailable instead, and the read below would not throw.
  EXPECT_EQ(read(*store, "x"), std::nullopt);
  service->failing = true;
  try {
    read(*store, "app_lock_pin");
    FAIL() << "expected SecureStoreException";
  } catch (const SecureStoreException& error) {
    EXPECT_EQ(error.key(), "app_lock_pin");
    EXPECT_STREQ(error.what(), "SecureStoreException: could not read \"app_lock_pin\"");
  }
  // With a legacy copy present there is something to return, so the same failing read answers with
  // it.
  preferences->setString("app_lock_pin", "legacy-pin");
  EXPECT_EQ(read(*store, "app_lock_pin"), "legacy-pin");
  EXPECT_EQ(logLines.size(), 1u);
}

TEST_F(PlatformSecureStoreTest, DeleteClearsEveryCopyAndIgnoresAServiceFailure) {
  auto store = newStore();
  // Placed directly in both stores, so one remove has two copies to clear.
  service->values["auth_token"] = "in-service";
  preferences->setString("auth_token", "legacy");
  awaitTask(store->remove("auth_token"));
  EXPECT_FALSE(service->values.count("auth_token"));
  EXPECT_FALSE(preferences->containsKey("auth_token"));

  service->failing = true;
  awaitTask(store->write("auth_token", "process-only"));
  awaitTask(store->remove("auth_token"));  // does not throw
  service->failing = false;
  // The service works again and holds nothing, so a leftover process value would show up here.
  EXPECT_EQ(read(*store, "auth_token"), std::nullopt);
}

TEST_F(PlatformSecureStoreTest, OperationsOnOneKeyRunInCallOrder) {
  auto store = newStore();
  // Gets the probe out of the way, so that it is neither held nor listed among the calls below.
  EXPECT_EQ(read(*store, "x"), std::nullopt);
  service->holdCompletions = true;
  service->calls.clear();
  auto written = launch(store->write("auth_token", "tok"));
  auto removed = launch(store->remove("auth_token"));
  auto other = launch(store->write("other", "v"));
  drainMainLoop();
  // The delete waits for the write; another key does not.
  EXPECT_EQ(service->calls, (std::vector<std::string>{"write:auth_token", "write:other"}));
  // Completing out of order changes nothing about the order on the key.
  ASSERT_TRUE(service->releaseNewest());
  // The newest held call is the write of `other`; finishing it leaves the pair on `auth_token` as
  // it was.
  EXPECT_TRUE(other.isDone());
  // Finishing the write lets the waiting remove reach the service, where it is held in turn. That
  // is why the held count comes back to one.
  ASSERT_TRUE(service->releaseOldest());
  ASSERT_TRUE(runUntil([&] { return service->heldCount() == 1; }));
  EXPECT_EQ(service->calls.back(), "remove:auth_token");
  ASSERT_TRUE(service->releaseOldest());
  ASSERT_TRUE(runUntil([&] { return removed.isDone(); }));
  EXPECT_TRUE(written.isDone());
  EXPECT_FALSE(service->values.count("auth_token"));
}

TEST_F(PlatformSecureStoreTest, TheOrderIsTakenAtTheCallNotWhenTheTaskStarts) {
  auto store = newStore();
  EXPECT_EQ(read(*store, "x"), std::nullopt);
  // Both places in the line are taken here, before either task is started. The remove is then
  // started first and still has to wait for the write, which starts only when awaitTask launches
  // it.
  auto write = store->write("k", "v");
  auto remove = store->remove("k");
  auto removed = launch(std::move(remove));
  drainMainLoop();
  EXPECT_FALSE(removed.isDone());
  awaitTask(std::move(write));
  ASSERT_TRUE(runUntil([&] { return removed.isDone(); }));
  EXPECT_FALSE(service->values.count("k"));

  // A task dropped unstarted gives up its place without blocking the line.
  { auto dropped = store->write("k", "dropped"); }
  // If the dropped write kept its place, this read would wait until awaitTask times out. The empty
  // result also shows that "dropped" was not stored.
  EXPECT_EQ(read(*store, "k"), std::nullopt);
}

TEST_F(PlatformSecureStoreTest, ProcessWideStoreFindsTheRegistryWhenItFirstProbes) {
  auto previous = PlatformSecureStore::setInstance(nullptr);
  // Fetched before the registry is set, so the write below proves that the registry is looked up
  // at the first probe and not when the store is created.
  PlatformSecureStore& store = PlatformSecureStore::instance();
  PlatformSecureStore::usePluginRegistry(&registry);
  awaitTask(store.write("k", "v"));
  EXPECT_EQ(service->values.at("k"), "v");
  // The registry belongs to the fixture, so the process-wide pointer to it is cleared before the
  // fixture goes away.
  PlatformSecureStore::usePluginRegistry(nullptr);
  PlatformSecureStore::setInstance(previous);
}

}  // namespace
}  // namespace quorvel::testing
