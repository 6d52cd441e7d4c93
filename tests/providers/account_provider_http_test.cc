/*
 * Exercises AccountProvider against a scripted HTTP backend, an in-memory preference store and
 * files under a temporary directory. syncFromAuth gives the provider a session; its calls then
 * send requests whose answers change its state, the stored preferences and the picture file.
 * Preferences and files belong to the fixture and outlive a provider, so building a second one
 * acts as a restart. awaitTask runs a call to its end, while launch leaves it in flight, which the
 * cancellation and sign-out tests use to step in between request and reply.
 */
#include "app/providers/account_provider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/common/async/spawn.h"
#include "app/models/sync_values.h"
#include "app/repositories/sync_files_repository.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/services/preferences/preference_store.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// The path is taken by value so that it lives in the coroutine's frame and stays valid until the
// task is awaited.
Task<std::optional<std::string>> picked(std::optional<std::string> path) { co_return path; }

bool never() { return false; }

class AccountProviderTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The preference store is global to the process, so the previous one is remembered and put
    // back in TearDown.
    previousPreferences_ = setPreferenceStore(prefs);
    ManagedFileLocations locations;
    locations.supportDirectory = [this] { return tempPath() / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
    files = std::make_unique<ManagedFileService>(locations);
  }
  void TearDown() override {
    // Queued work runs out while this test's store is still in place; after the switch it would
    // write into the previous one.
    drainMainLoop();
    setPreferenceStore(previousPreferences_);
    TempDirTest::TearDown();
  }

  // A new holder, as after a restart of the application.
  std::unique_ptr<AccountProvider> makeProvider() {
    // Each provider gets new services, but they share this fixture's backend and file service, and
    // preferences come from the global store. That is all that links a restarted provider to the
    // one before it.
    auto repository = std::make_unique<AccountRepository>(
        std::make_unique<BackendApiService>(backend.url("api/")),
        std::make_unique<SyncFilesRepository>(
            std::make_unique<BackendApiService>(backend.url("api/")), *files));
    // The picker reads pickedPath when it is called, not when the provider is made, so a test can
    // change the choice between calls.
    return std::make_unique<AccountProvider>(std::move(repository), files.get(),
                                             [this] { return picked(pickedPath); });
  }
  std::unique_ptr<AccountProvider> signedIn() {
    auto account = makeProvider();
    // Signing in sends no request of its own, which the sign-out test relies on when it waits for
    // a request count of one.
    account->syncFromAuth("tok", "ann@example.com", "Ann", "Bearer");
    return account;
  }

  DateTime sync(AccountProvider& account, bool full = false,
                std::optional<DateTime> cursor = std::nullopt) {
    return awaitTask(account.synchronize("tok", cursor, full, never, "Bearer"));
  }

  // The server's profile exchange: answers `profile` with a fixed cursor.
  void serveProfile(json profile) {
    // A later call replaces the earlier answer, so a test can move the server from one state to
    // the next. There is no synced_at, unlike the reply scripted in the round-trip test.
    backend.on("POST", "/api/sync/profile",
               ScriptedResponse::json(
                   {{"cursor", "2026-03-01T10:00:00.000Z"}, {"profile", std::move(profile)}}));
  }

  std::string pictureFile(const std::string& name, const std::string& bytes) {
    fs::path path = tempPath() / "picked" / name;
    writeFile(path, bytes);
    return path.string();
  }

  std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
  std::unique_ptr<ManagedFileService> files;
  std::optional<std::string> pickedPath;
  FakeBackend backend;

 private:
  std::shared_ptr<PreferenceStore> previousPreferences_;
};

TEST_F(AccountProviderTest, ProfileWithPictureRoundTripsAndSurvivesARestart) {
  auto account = signedIn();
  // The stored name is avatar plus the lower-cased extension of the chosen file: Me.PNG becomes
  // avatar.png.
  pickedPath = pictureFile("Me.PNG", "picture-1");
  ASSERT_TRUE(awaitTask(account->pickAvatarFromFile()));
  EXPECT_EQ(account->avatarPath(), "files/profile/avatar.png");
  ASSERT_TRUE(account->avatarHash());
  std::string localHash = *account->avatarHash();
  EXPECT_EQ(account->profileVersion(), 1);
  // Surrounding blanks are cut before the name is stored. The edit moves the version from 1 to 2,
  // the number the exchange sends and the restart restores.
  ASSERT_TRUE(awaitTask(account->updateName("  Ann B ")));
  EXPECT_EQ(account->name(), "Ann B");
  EXPECT_EQ(account->profileVersion(), 2);
  EXPECT_TRUE(account->isProfilePending());
  EXPECT_TRUE(account->hasAvatar());

  // A 404 for the ticket sends the provider to the plain upload endpoint scripted next.
  backend.on("POST", "/api/sync/files/upload-ticket", ScriptedResponse::json(json::object(), 404));
  // The reply describes the file that was sent: picture-1 is 9 bytes long, and its hash is the
  // local one.
  backend.on("POST", "/api/sync/files/upload",
             ScriptedResponse::json({{"storage_path", "avatars/ann/avatar.png"},
                                     {"file_size", 9},
                                     {"file_hash", localHash}}));
  // Echoes the profile it was sent, so server and device agree afterwards and nothing stays
  // pending. cursor and synced_at differ by one second to tell apart which of them is returned and
  // which becomes profileSyncedAt.
  backend.on("POST", "/api/sync/profile", [&](const RecordedRequest& request) {
    json sent = request.json();
    json profile = sent["profile"];
    return ScriptedResponse::json({{"cursor", "2026-03-01T10:00:00.000Z"},
                                   {"synced_at", "2026-03-01T10:00:01.000Z"},
                                   {"profile",
                                    {{"name", profile["name"]},
                                     {"email", "ann@example.com"},
                                     {"avatar_path", profile["avatar_path"]},
                                     {"avatar_hash", profile["avatar_hash"]},
                                     {"updated_at", profile["updated_at"]},
                                     {"version", profile["version"]}}}});
  });
  DateTime cursor = sync(*account);
  EXPECT_EQ(cursor, DateTime::utc(2026, 3, 1, 10).toLocal());

  // The picture went up before the profile, which names its storage path and hash.
  auto upload = backend.requestsTo("/api/sync/files/upload").at(0);
  auto exchange = backend.requestsTo("/api/sync/profile").at(0).json();
  EXPECT_EQ(exchange["cursor"], nullptr);
  EXPECT_EQ(exchange["profile"]["name"], "Ann B");
  EXPECT_EQ(exchange["profile"]["avatar_path"], "avatars/ann/avatar.png");
  EXPECT_EQ(exchange["profile"]["avatar_hash"], localHash);
  EXPECT_EQ(exchange["profile"]["version"], 2);
  EXPECT_FALSE(account->isProfilePending());
  EXPECT_EQ(account->profileSyncedAt(), DateTime::utc(2026, 3, 1, 10, 0, 1).toLocal());
  EXPECT_EQ(account->avatarPath(), "files/profile/avatar.png");  // still current: no download
  EXPECT_TRUE(backend.requestsTo("/api/sync/files/download").empty());

  auto restarted = makeProvider();
  awaitTask(restarted->loadPersistedData());
  EXPECT_EQ(restarted->name(), "Ann B");
  EXPECT_EQ(restarted->avatarPath(), "files/profile/avatar.png");
  EXPECT_EQ(restarted->avatarStoragePath(), "avatars/ann/avatar.png");
  EXPECT_EQ(restarted->avatarHash(), localHash);
  EXPECT_EQ(restarted->profileVersion(), 2);
  EXPECT_EQ(restarted->profileSyncedAt(), account->profileSyncedAt());
  EXPECT_EQ(restarted->profileUpdatedAt(), account->profileUpdatedAt());
  EXPECT_FALSE(restarted->isProfilePending());
  EXPECT_TRUE(restarted->hasAvatar());
  EXPECT_TRUE(AccountProvider::holdsSignedInProfile(prefs->keys()));
}

TEST_F(AccountProviderTest, ServerPictureChangesAreDownloadedOrDropped) {
  auto account = signedIn();
  backend.on("GET", "/api/sync/files/download", ScriptedResponse::text("picture-2"));
  serveProfile({{"name", "Ann"}, {"avatar_path", "avatars/ann/new.jpg"}, {"version", 1}});
  int64_t revision = account->avatarRevision();
  sync(*account);
  // The local name takes its extension from the server path: new.jpg is stored as avatar.jpg.
  EXPECT_EQ(account->avatarPath(), "files/profile/avatar.jpg");
  EXPECT_EQ(readFile(*account->avatarFile()), "picture-2");
  EXPECT_EQ(backend.requestsTo("/api/sync/files/download").at(0).query,
            "path=avatars%2Fann%2Fnew.jpg");
  EXPECT_GT(account->avatarRevision(), revision);

  // Incremental: a changed file that still exists is not fetched again; a full resync compares
  // the hash.
  writeFile(*account->avatarFile(), "edited");
  serveProfile({{"name", "Ann"},
                {"avatar_path", "avatars/ann/new.jpg"},
                {"avatar_hash", "0000"},
                {"version", 1}});
  sync(*account);
  EXPECT_EQ(backend.requestsTo("/api/sync/files/download").size(), 1u);
  // The full pass hashes the local file; the edited content does not match 0000, so the picture is
  // fetched a second time.
  sync(*account, true);
  EXPECT_EQ(backend.requestsTo("/api/sync/files/download").size(), 2u);

  std::string absolute = *account->avatarFile();
  // A profile without avatar_path means the server has no picture, so the file, its path and the
  // stored key all go.
  serveProfile({{"name", "Ann"}, {"version", 1}});
  sync(*account);
  EXPECT_EQ(account->avatarPath(), "");
  EXPECT_FALSE(fs::exists(absolute));
  EXPECT_FALSE(prefs->containsKey(kAccountAvatarPathKey));
}

TEST_F(AccountProviderTest, APictureThatCannotBeStoredHereFailsNeitherTheProfileNorThePass) {
  auto account = signedIn();
  backend.on("GET", "/api/sync/files/download", ScriptedResponse::text("picture"));
  // A server-chosen name longer than a file name may be.
  serveProfile({{"name", "Server"},
                {"avatar_path", "avatars/ann/p." + std::string(300, 'x') + "\x01"},
                {"version", 2}});
  sync(*account);
  EXPECT_EQ(account->name(), "Server");
  // The part after the dot is 301 characters, above the 255 bytes Linux file systems commonly
  // allow in a name, so it cannot be used as it is. Only the presence and the bytes of the file
  // are checked, not the name chosen instead.
  ASSERT_TRUE(account->avatarFile());
  EXPECT_EQ(readFile(*account->avatarFile()), "picture");

  // The picture's folder cannot be made: the rest of the profile still arrives.
  fs::remove_all(tempPath() / "support" / "files" / "profile");
  // A plain file where the folder belongs makes creating it fail whatever rights the test runs
  // with.
  writeFile(tempPath() / "support" / "files" / "profile", "not a folder");
  serveProfile({{"name", "Later"}, {"avatar_path", "avatars/ann/q.png"}, {"version", 3}});
  // The pass ends normally and the path is left empty, so it does not point to a file that was not
  // written.
  EXPECT_NO_THROW(sync(*account));
  EXPECT_EQ(account->name(), "Later");
  EXPECT_EQ(account->avatarPath(), "");
}

TEST_F(AccountProviderTest, APictureArrivingAfterThePassWasCancelledIsNotWritten) {
  auto account = signedIn();
  ScriptedResponse late = ScriptedResponse::text("picture");
  // The delay keeps the reply back long enough for the flag to be set between the picture's
  // request and its answer.
  late.delayBeforeReply = 200ms;
  backend.on("GET", "/api/sync/files/download", late);
  serveProfile({{"name", "Ann"}, {"avatar_path", "avatars/ann/new.jpg"}, {"version", 1}});
  bool cancelled = false;
  auto step = launch(account->synchronize(
      "tok", std::nullopt, false, [&] { return cancelled; }, "Bearer"));
  ASSERT_TRUE(testing::runMainLoopUntil(
      [&] { return !backend.requestsTo("/api/sync/files/download").empty(); }));
  // The recorded download shows that the pass is beyond the profile exchange and waiting for the
  // bytes, so it is a check between their arrival and the write that has to notice the flag.
  cancelled = true;
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return step.isDone(); }));
  EXPECT_TRUE(step.failed());
  EXPECT_FALSE(fs::exists(tempPath() / "support" / "files" / "profile" / "avatar.jpg"));
  EXPECT_EQ(account->avatarPath(), "");
}

TEST_F(AccountProviderTest, PendingLocalProfileWinsOnlyByVersionOrNewerChange) {
  struct Case {
    const char* what;
    int64_t serverVersion;
    std::string serverUpdatedAt;
    std::string name;
  };
  // The local profile has version 3 and was changed just now. At version 3 the older server date
  // loses; 2 loses in spite of its date in 2099; 4 wins in spite of its older date. The version is
  // compared first, and the time matters only between equal versions.
  const std::vector<Case> cases = {
      {"same version, older server change", 3, "2026-01-01T00:00:00.000Z", "Local"},
      {"lower server version", 2, "2099-01-01T00:00:00.000Z", "Local"},
      {"higher server version", 4, "2026-01-01T00:00:00.000Z", "Server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prefs->clear();
    prefs->setString(kAccountDisplayNameKey, "Local");
    prefs->setInt(kAccountProfileVersionKey, 3);
    // A change time with no sync time in the store is what makes the loaded profile pending.
    prefs->setString(kAccountProfileUpdatedAtKey, toIsoString(DateTime::now()).value());
    auto account = makeProvider();
    awaitTask(account->loadPersistedData());
    account->syncFromAuth("tok", "ann@example.com", "Local", "Bearer");
    ASSERT_TRUE(account->isProfilePending());
    serveProfile(
        {{"name", "Server"}, {"updated_at", c.serverUpdatedAt}, {"version", c.serverVersion}});
    sync(*account);
    EXPECT_EQ(account->name(), c.name);
    // When the local profile wins, the reply has not confirmed it, so it stays pending for a later
    // pass.
    EXPECT_EQ(account->isProfilePending(), c.name == "Local");
  }

  // A server change time after the marker is capped at it; a reply without a profile changes
  // nothing but still answers its cursor.
  prefs->clear();
  auto account = signedIn();
  serveProfile({{"name", "Server"}, {"updated_at", "2099-01-01T00:00:00.000Z"}, {"version", 7}});
  sync(*account);
  // Taken as it stands, 2099 would put the change time after the sync time of the same pass.
  EXPECT_EQ(account->profileUpdatedAt(), account->profileSyncedAt());
  EXPECT_EQ(account->profileVersion(), 7);
  backend.on(
      "POST", "/api/sync/profile",
      ScriptedResponse::json({{"cursor", "2026-04-01T00:00:00.000Z"}, {"profile", nullptr}}));
  EXPECT_EQ(sync(*account), DateTime::utc(2026, 4, 1).toLocal());
  EXPECT_EQ(account->name(), "Server");

  // At the largest version an edit stays there instead of wrapping to the smallest.
  serveProfile({{"name", "Top"},
                {"updated_at", "2026-01-01T00:00:00.000Z"},
                {"version", std::numeric_limits<int64_t>::max()}});
  sync(*account);
  ASSERT_TRUE(awaitTask(account->updateName("Edited")));
  EXPECT_EQ(account->profileVersion(), std::numeric_limits<int64_t>::max());
}

TEST_F(AccountProviderTest, ProfileStepFailuresKeepThePendingProfile) {
  auto account = signedIn();
  ASSERT_TRUE(awaitTask(account->updateName("New")));
  // The reply has a synced_at but no cursor, which leaves the pass without the value it has to
  // return.
  backend.on("POST", "/api/sync/profile", ScriptedResponse::json({{"synced_at", "2026-01-01"}}));
  try {
    sync(*account);
    ADD_FAILURE() << "a reply without cursor must fail";
  } catch (const CommonRepositoryException& error) {
    EXPECT_EQ(error.key(), "invalidBackendResponse");
  }
  EXPECT_TRUE(account->isProfilePending());

  // Cancelled while the exchange ran: nothing of the reply is applied.
  serveProfile({{"name", "Server"}, {"version", 9}});
  bool cancelled = false;
  auto step = launch(account->synchronize(
      "tok", std::nullopt, false, [&] { return cancelled; }, "Bearer"));
  // launch returns while the exchange is open, and the reply is handled only when the loop turns,
  // so the flag is set before anything could be applied. Version 9 would otherwise win over the
  // local edit.
  cancelled = true;
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return step.isDone(); }));
  EXPECT_TRUE(step.failed());
  EXPECT_EQ(account->name(), "New");
  EXPECT_TRUE(account->isProfilePending());
}

TEST_F(AccountProviderTest, TwoFactorSetupConfirmRecoveryCodesAndDisable) {
  auto account = signedIn();
  backend.on("GET", "/api/account/two-factor",
             ScriptedResponse::json({{"enabled", false}, {"prompt_due", true}}));
  backend.on("POST", "/api/account/two-factor/request-code",
             ScriptedResponse::json({{"message_key", "twoFactorCodeSent"}}));
  backend.on("POST", "/api/account/two-factor/setup",
             ScriptedResponse::json({{"secret", "ABCDEFGH"}, {"otpauth_url", "otpauth://t"}}));
  // Ten codes here and two later: the remaining count comes from the length of the list in the
  // reply, as no reply names a number.
  json tenCodes = json::array();
  for (int i = 0; i < 10; ++i) tenCodes.push_back("code-" + std::to_string(i));
  backend.on("POST", "/api/account/two-factor/confirm",
             ScriptedResponse::json({{"recovery_codes", tenCodes}, {"app_lock_removed", true}}));
  backend.on("POST", "/api/account/two-factor/recovery-codes",
             ScriptedResponse::json({{"recovery_codes", {"x", "y"}}}));
  backend.on("POST", "/api/account/two-factor/prompt", ScriptedResponse::json(json::object()));

  EXPECT_TRUE(awaitTask(account->loadTwoFactorStatus()));
  EXPECT_TRUE(account->twoFactorStatusLoaded());
  EXPECT_TRUE(account->twoFactorStatus().promptDue());
  EXPECT_TRUE(awaitTask(account->loadTwoFactorStatus()));  // loaded: no second request
  EXPECT_EQ(backend.requestsTo("/api/account/two-factor").size(), 1u);

  auto prompt = launch(account->answerTwoFactorPrompt(TwoFactorPromptAnswer::later));
  EXPECT_FALSE(account->twoFactorStatus().promptDue());  // hidden before the reply
  ASSERT_TRUE(runMainLoopUntil([&] { return prompt.isDone(); }));
  EXPECT_TRUE(prompt.get().ok);

  EXPECT_EQ(awaitTask(account->requestTwoFactorSetupCode()).messageKey, "twoFactorCodeSent");
  auto setup = awaitTask(account->startTwoFactorSetup("111111"));
  ASSERT_TRUE(setup.value);
  EXPECT_EQ(setup.value->secret(), "ABCDEFGH");

  auto confirmed = awaitTask(account->confirmTwoFactor("222222"));
  EXPECT_TRUE(confirmed.appLockRemoved);
  // The confirm reply carries no status; the provider works out the enabled state, the time and
  // the count itself, without asking the server again.
  EXPECT_TRUE(account->twoFactorStatus().enabled());
  EXPECT_TRUE(account->twoFactorStatus().confirmedAt());
  EXPECT_EQ(account->twoFactorStatus().recoveryCodesRemaining(), 10);
  EXPECT_FALSE(account->isLoading());

  auto regenerated = awaitTask(account->regenerateRecoveryCodes("333333"));
  EXPECT_EQ(regenerated.value, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(account->twoFactorStatus().recoveryCodesRemaining(), 2);
  EXPECT_TRUE(account->twoFactorStatus().enabled());

  // An enqueued answer serves one request, so the two disable calls in this test can get different
  // replies.
  backend.enqueue("POST", "/api/account/two-factor/disable",
                  ScriptedResponse::json(json::object()));
  EXPECT_TRUE(awaitTask(account->disableTwoFactor(std::nullopt, "x")).ok);
  EXPECT_EQ(account->twoFactorStatus(), TwoFactorStatus::disabled());

  // A refusal saying the state was stale reloads it from the server.
  backend.enqueue("POST", "/api/account/two-factor/disable",
                  ScriptedResponse::json({{"message_key", "twoFactorNotEnabled"}}, 409));
  EXPECT_EQ(awaitTask(account->disableTwoFactor("1", std::nullopt)).messageKey,
            "twoFactorNotEnabled");
  // The first status request was made at the start and the steps since added none, so a count of 2
  // is the reload.
  ASSERT_TRUE(
      runMainLoopUntil([&] { return backend.requestsTo("/api/account/two-factor").size() == 2; }));
  // The reload runs detached on the holder: it must end before the holder goes.
  ASSERT_TRUE(runMainLoopUntil([] { return spawnedTaskCount() == 0; }));
}

TEST_F(AccountProviderTest, AccountCallsNeedASession) {
  auto account = makeProvider();
  int notifications = 0;
  account->addListener([&] { ++notifications; });
  EXPECT_EQ(awaitTask(account->changePassword("1", "", "new")).messageKey,
            "subscriptionSignInRequired");
  EXPECT_EQ(awaitTask(account->confirmTwoFactor("1")).result.messageKey,
            "subscriptionSignInRequired");
  EXPECT_FALSE(awaitTask(account->scheduleDeletion("1")).deletionScheduledAt);
  EXPECT_FALSE(awaitTask(account->loadTwoFactorStatus()));
  // Each of the calls above is refused before it reaches the backend or changes any state, so
  // there are no requests and no listener calls.
  EXPECT_EQ(backend.requestCount(), 0u);
  EXPECT_EQ(notifications, 0);
}

TEST_F(AccountProviderTest, PasswordChangeReportsTooManyRequests) {
  auto account = signedIn();
  backend.on("POST", "/api/account/password",
             ScriptedResponse::json({{"message_key", "invalidCode"}}, 429));
  AccountResult result = awaitTask(account->changePassword("1", "", "new"));
  // Status 429 outranks the message in the body: invalidCode was sent, but tooManyRequests is
  // reported.
  EXPECT_EQ(result.messageKey, "tooManyRequests");
  EXPECT_EQ(result.statusCode, 429);
  EXPECT_FALSE(account->isLoading());
  EXPECT_EQ(backend.requestsTo("/api/account/password").at(0).json()["current_password"], "");
}

TEST_F(AccountProviderTest, PendingDeletionIsShownAgainAfterARestart) {
  auto account = signedIn();
  backend.on("POST", "/api/account/deletion",
             ScriptedResponse::json({{"deletion_scheduled_at", "2027-01-15T10:00:00.000Z"}}));
  backend.on("POST", "/api/account/deletion/cancel", ScriptedResponse::json(json::object()));
  auto scheduled = awaitTask(account->scheduleDeletion("123456"));
  ASSERT_TRUE(scheduled.result.ok);
  EXPECT_EQ(account->deletionScheduledAt(), DateTime::utc(2027, 1, 15, 10).toLocal());

  auto restarted = makeProvider();
  awaitTask(restarted->loadPersistedData());
  EXPECT_EQ(restarted->deletionScheduledAt(), DateTime::utc(2027, 1, 15, 10).toLocal());
  restarted->syncFromAuth("tok", "ann@example.com", "Ann", "Bearer");
  EXPECT_TRUE(awaitTask(restarted->cancelDeletion()).ok);
  EXPECT_FALSE(restarted->deletionScheduledAt());
  // The first provider still holds the date; loading again finds the key gone and clears it.
  awaitTask(account->loadPersistedData());
  EXPECT_FALSE(account->deletionScheduledAt());
}

TEST_F(AccountProviderTest, ADeletionTheAccountReplyTellsOfIsTakenOverAndKept) {
  auto account = signedIn();
  int notified = 0;
  account->addListener([&] { ++notified; });
  const DateTime scheduled = DateTime::utc(2027, 1, 15, 10).toLocal();
  // The argument has three states: a date, an empty optional of a date for no deletion pending,
  // and nullopt for a reply that does not mention it. The inner type is spelled out because a bare
  // nullopt would mean the last of these.
  account->applyReportedDeletion(std::optional<DateTime>(scheduled));
  EXPECT_EQ(account->deletionScheduledAt(), scheduled);
  EXPECT_EQ(notified, 1);
  // A reply that says nothing of a deletion leaves the one known, and the same date is no change.
  account->applyReportedDeletion(std::nullopt);
  account->applyReportedDeletion(std::optional<DateTime>(scheduled));
  EXPECT_EQ(notified, 1);
  auto restarted = makeProvider();
  awaitTask(restarted->loadPersistedData());
  EXPECT_EQ(restarted->deletionScheduledAt(), scheduled);

  // One that says none is pending (cancelled elsewhere) clears it.
  account->applyReportedDeletion(std::optional<DateTime>());
  EXPECT_FALSE(account->deletionScheduledAt());
  EXPECT_FALSE(prefs->containsKey(kAccountDeletionScheduledAtKey));
  EXPECT_EQ(notified, 2);
}

TEST_F(AccountProviderTest, ReplyArrivingAfterSignOutChangesNothing) {
  auto account = signedIn();
  ScriptedResponse slow =
      ScriptedResponse::json({{"deletion_scheduled_at", "2027-01-15T10:00:00.000Z"}});
  slow.delayBeforeReply = std::chrono::milliseconds(150);
  backend.on("POST", "/api/account/deletion", slow);
  auto scheduled = launch(account->scheduleDeletion("123456"));
  // Waits until the server has the request, so the sign-out falls within the 150 ms before its
  // reply.
  ASSERT_TRUE(runMainLoopUntil([&] { return backend.requestCount() == 1; }));
  awaitTask(account->clearLocalData());
  ASSERT_TRUE(runMainLoopUntil([&] { return scheduled.isDone(); }));
  // The caller still learns that the server accepted the request; only the provider's state and
  // store are left alone.
  EXPECT_TRUE(scheduled.get().result.ok);
  EXPECT_FALSE(account->deletionScheduledAt());
  EXPECT_FALSE(prefs->containsKey(kAccountDeletionScheduledAtKey));
}

TEST_F(AccountProviderTest, PictureChoiceAndRemovalAndClear) {
  auto account = signedIn();
  // No path means nothing was chosen, which is no error; a chosen path with no file behind it, as
  // the next one, is.
  pickedPath = std::nullopt;
  EXPECT_FALSE(awaitTask(account->pickAvatarFromFile()));
  EXPECT_EQ(account->errorKey(), std::nullopt);
  pickedPath = tempPath() / "missing.png";
  EXPECT_FALSE(awaitTask(account->pickAvatarFromFile()));
  EXPECT_EQ(account->errorKey(), "avatarPickFailed");
  account->clearError();
  EXPECT_EQ(account->errorKey(), std::nullopt);

  // Replacing the picture deletes the old file.
  pickedPath = pictureFile("a.png", "picture-1");
  ASSERT_TRUE(awaitTask(account->pickAvatarFromFile()));
  std::string first = *account->avatarFile();
  // The other extension matters: b.jpg is stored under a new name, so the old avatar.png would
  // stay behind unless it were deleted.
  pickedPath = pictureFile("b.jpg", "picture-2");
  ASSERT_TRUE(awaitTask(account->pickAvatarFromFile()));
  EXPECT_FALSE(fs::exists(first));
  std::string second = *account->avatarFile();

  ASSERT_TRUE(awaitTask(account->removeAvatar()));
  EXPECT_FALSE(account->hasAvatar());
  EXPECT_FALSE(fs::exists(second));
  EXPECT_EQ(account->avatarHash(), std::nullopt);

  pickedPath = pictureFile("c.png", "picture-3");
  ASSERT_TRUE(awaitTask(account->pickAvatarFromFile()));
  std::string third = *account->avatarFile();
  // Clearing removes the file along with the session and the name, and the version starts again at
  // 1.
  awaitTask(account->clearLocalData());
  EXPECT_FALSE(fs::exists(third));
  EXPECT_EQ(account->name(), "");
  EXPECT_EQ(account->accessToken(), std::nullopt);
  EXPECT_EQ(account->profileVersion(), 1);
}

}  // namespace
}  // namespace quorvel::testing
