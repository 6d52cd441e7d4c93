/*
 * Drives the sync provider through a real sign-in, a full resync and a sign-out, with the auth and
 * account providers connected by the adapters and HTTP answered by a fake backend. Setup builds
 * the chain from the stores up to the provider, and teardown takes it apart from the other end.
 * The preference store is swapped process-wide for the length of a test, so it has to be put back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <utility>

#include "app/common/async/spawn.h"
#include "app/providers/account_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/sync_adapters.h"
#include "app/providers/sync_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/sync_files_repository.h"
#include "app/repositories/sync_state_repository.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/services/secure_store/session_token_store.h"
#include "tests/services/secure_store/fake_secure_storage.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "toolkit/plugin_registry.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;

// The engine wired as the entry wires it: the real session and account holders through the
// adapters, over the fake backend.
class SyncProviderSessionTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Must come before the provider is built: its dependencies name no preference store here, yet
    // the test finds the cursor in prefs_.
    previousPreferences_ = setPreferenceStore(prefs_);
    // store_ got its pointer to registry_ when the fixture was constructed, so the fake storage
    // joins the registry afterwards.
    registry_.add<SecureStorageFacade>(secrets_);
    ManagedFileLocations locations;
    // Evaluated when it is called, and it captures the fixture, so the file service must not
    // outlive it.
    locations.supportDirectory = [this] { return tempPath() / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
    files_ = std::make_unique<ManagedFileService>(locations);
    auth_ = std::make_unique<AuthProvider>(
        std::make_unique<AuthRepository>(std::make_unique<BackendApiService>(backend_.url("api/"))),
        &tokens_, &store_);
    // Holds *files_ by reference through its repository and by raw pointer, so files_ has to exist
    // first and go later.
    account_ = std::make_unique<AccountProvider>(
        std::make_unique<AccountRepository>(
            std::make_unique<BackendApiService>(backend_.url("api/")),
            std::make_unique<SyncFilesRepository>(
                std::make_unique<BackendApiService>(backend_.url("api/")), *files_)),
        files_.get());
    SyncProviderDependencies dependencies;
    // The adapters are made from references to auth_ and account_, which is why teardown resets
    // sync_ before either of them.
    dependencies.session = std::make_shared<AuthSyncSession>(*auth_);
    dependencies.profile = accountProfileSyncModule(*account_);
    sync_ = std::make_unique<SyncProvider>(std::move(dependencies));
  }
  void TearDown() override {
    // Gives running tasks up to two seconds to finish while the objects they use still exist.
    runMainLoopUntil([] { return spawnedTaskCount() == 0; }, 2s);
    sync_.reset();
    account_.reset();
    auth_.reset();
    // Runs what is still queued on the main loop before the global preference store changes back.
    drainMainLoop();
    setPreferenceStore(previousPreferences_);
    TempDirTest::TearDown();
  }

  std::shared_ptr<MemoryPreferenceStore> prefs_ = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<FakeSecureStorage> secrets_ = std::make_shared<FakeSecureStorage>();
  PluginRegistry registry_;
  // The declaration order is the dependency order: the registry feeds this store, and the store
  // feeds tokens_. Members are destroyed in reverse, so neither pointer dangles.
  PlatformSecureStore store_{&registry_, false};
  SessionTokenStore tokens_{store_};
  FakeBackend backend_;
  std::unique_ptr<ManagedFileService> files_;
  std::unique_ptr<AuthProvider> auth_;
  std::unique_ptr<AccountProvider> account_;
  std::unique_ptr<SyncProvider> sync_;

 private:
  // The global store found at setup, put back in teardown so that later tests don't see this one's
  // preferences.
  std::shared_ptr<PreferenceStore> previousPreferences_;
};

TEST_F(SyncProviderSessionTest, ThePassFollowsTheSignedInSessionAndStopsAtSignOut) {
  backend_.on("POST", "/api/auth/login/password",
              ScriptedResponse::json({{"user", {{"email", "Ann@Example.com"}, {"name", "Ann"}}},
                                      {"token", "tok-1"},
                                      {"token_type", "Bearer"}}));
  backend_.on("POST", "/api/auth/logout", ScriptedResponse::json(json::object()));
  backend_.on(
      "POST", "/api/sync/profile",
      ScriptedResponse::json({{"cursor", "2026-03-01T10:00:00.000Z"}, {"profile", nullptr}}));
  sync_->markModulesReady(false);
  // Ready modules are not enough; without a session a sync by hand is refused.
  EXPECT_FALSE(sync_->canSyncByHand());

  ASSERT_TRUE(awaitTask(auth_->signInWithEmailPassword("ann@example.com", "pw")));
  // Nothing in the fixture passes the sign-in from auth_ on to account_, so the test does it.
  account_->syncFromAuth("tok-1", "ann@example.com", "Ann", "Bearer");
  EXPECT_TRUE(sync_->canSyncByHand());
  awaitTask(sync_->fullResyncNow());
  EXPECT_EQ(sync_->lastErrorKey(), std::nullopt);
  ASSERT_EQ(backend_.requestsTo("/api/sync/profile").size(), 1u);
  EXPECT_EQ(backend_.requestsTo("/api/sync/profile")[0].header("Authorization"), "Bearer tok-1");
  // A second repository over the same store proves that the cursor was written there and not just
  // kept in memory. It compares equal to the local form of the UTC time in the reply.
  EXPECT_EQ(SyncStateRepository(prefs_.get()).readCursor("profile", "ann@example.com"),
            DateTime::parse("2026-03-01T10:00:00.000Z").toLocal());

  // Sign-out has to raise the generation exactly once and clear the last sync time.
  const uint64_t generation = sync_->sessionGeneration();
  awaitTask(auth_->signOut());
  EXPECT_EQ(sync_->sessionGeneration(), generation + 1);
  EXPECT_FALSE(sync_->canSyncByHand());
  EXPECT_EQ(sync_->lastSyncedAt(), std::nullopt);
  awaitTask(sync_->syncNow());
  // Still the one request from before, so the signed-out pass reached no endpoint.
  EXPECT_EQ(backend_.requestsTo("/api/sync/profile").size(), 1u);
}

}  // namespace
}  // namespace quorvel::testing
