/*
 * Checks where CalendarIntegrationsRepository keeps linked accounts: records in a box file, tokens
 * and feed addresses in the secure store, the default target and last sync time in the
 * preferences. The tests save through the repository, then look behind it at the box, the bytes of
 * its file and the secure store. restart() builds a new store and repository over the same data to
 * show what survives. Further tests cover secrets found in older records, and a sync pass that
 * ends after the account has changed.
 */
#include "app/repositories/events/calendar_integrations_repository.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "app/common/async/fake_timer_service.h"
#include "app/models/adapters/linked_calendar_adapters.h"
#include "app/models/adapters/record_table.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/vurn/vurn_impl.h"
#include "tests/services/secure_store/fake_secure_storage.h"
#include "tests/support/await_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "toolkit/plugin_registry.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

LinkedCalendar calendar(const std::string& id, bool selected, const std::string& token) {
  LinkedCalendar c;
  c.id = id;
  c.name = id;
  c.isSelected = selected;
  c.colorKey = 2;
  c.syncToken = token;
  // The sync window is set only along with a cursor, so a test can see both being dropped
  // together.
  if (!token.empty()) {
    c.syncWindowStart = DateTime::utc(2024, 1, 1);
    c.syncWindowEnd = DateTime::utc(2025, 1, 1);
  }
  return c;
}

// Both tokens contain the word "secret" and no other field set here does, so one search of the
// file finds either of them.
LinkedCalendarAccount google(const std::string& id) {
  LinkedCalendarAccount account;
  account.id = id;
  account.providerKind = kCalendarProviderGoogle;
  account.displayName = "Work";
  account.oauthClientId = "client";
  account.accessToken = "access-secret-1";
  account.refreshToken = "refresh-secret-1";
  account.calendars = {calendar("primary", true, "cursor-1")};
  return account;
}

// A feed has no tokens: its address is what has to be kept out of the box file.
LinkedCalendarAccount feed(const std::string& url) {
  LinkedCalendarAccount account;
  account.id = "ical:feed";
  account.providerKind = kCalendarProviderIcal;
  account.displayName = "Team";
  account.accountLabel = "calendar.example";
  account.iCalendarUrl = url;
  account.calendars = {calendar("feed", true, "")};
  return account;
}

// The record as an earlier version wrote it: tokens and feed address in the box.
const RecordLayout<LinkedCalendarAccount>& olderAccountLayout() {
  using A = LinkedCalendarAccount;
  // clang-format off
  static const auto table = recordTable<A>(
      "LinkedCalendarAccount",
      field::required(0, &A::id),
      field::required(1, &A::providerKind),
      field::required(2, &A::displayName),
      field::orDefault(3, &A::accountLabel, std::string()),
      field::orDefault(4, &A::oauthClientId, std::string()),
      field::orDefault(5, &A::accessToken, std::string()),
      field::orDefault(6, &A::refreshToken, std::string()),
      field::nullable(7, &A::accessTokenExpiresAt),
      field::orDefault(8, &A::iCalendarUrl, std::string()),
      field::orDefault(9, &A::calendars, {}));
  // clang-format on
  return table;
}
// Handles the same type as the current adapter, only with the older layout, so a store using it
// writes the secrets into the file.
class OlderAccountAdapter
    : public RecordLayoutAdapter<LinkedCalendarAccount, 17, olderAccountLayout> {};

class CalendarIntegrationsRepositoryTest : public MainLoopTest {
 protected:
  void SetUp() override {
    // secrets_ was given this registry, so the service has to be in it before the repository first
    // uses the secure store.
    registry_.add<SecureStorageFacade>(service_);
    registerVurnAdapters(*store_);
    store_->init(folder());
    awaitTask(repository_->init());
  }

  std::string folder() const { return (dir_ / "vurn").string(); }

  // A new process over the same files and secure store.
  CalendarIntegrationsRepository& restart() {
    // Goes first because it was built on *store_, which the next line destroys. The secure store,
    // the preferences and the folder stay, and they are all that carries over. The returned
    // reference is valid until the next restart.
    repository_.reset();
    store_ = std::make_unique<vurn::VurnImpl>();
    registerVurnAdapters(*store_);
    store_->init(folder());
    repository_ = make();
    awaitTask(repository_->init());
    return *repository_;
  }

  std::unique_ptr<CalendarIntegrationsRepository> make() {
    return std::make_unique<CalendarIntegrationsRepository>(
        *store_, secrets_, preferences_,
        std::make_unique<BackendApiService>("http://127.0.0.1:9/"));
  }

  // Reads the secure store directly, so a test does not have to rely on the repository's own view.
  std::optional<std::string> secret(const std::string& accountId) {
    return awaitTask(secrets_.read(CalendarIntegrationsRepository::tokenKeyFor(accountId)));
  }

  // What the box file holds, as the dump tool prints it.
  std::string dumpedBox() {
    const std::string command = std::string(QUORVEL_BIN_DIR) + "/vurn_dump " +
                                (dir_ / "vurn" / "events_calendar_accounts.vurn").string();
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // The exit status is checked so that an empty dump from a failed run is not taken for a box
    // without secrets.
    EXPECT_EQ(::pclose(pipe), 0);
    return out;
  }

  // The order of these members matters: repository_ is built from store_, secrets_ and
  // preferences_, and secrets_ from registry_, so each has to be declared before its user and is
  // destroyed after it.
  ScopedFakeTime time_;
  TempDir dir_;
  std::shared_ptr<FakeSecureStorage> service_ = std::make_shared<FakeSecureStorage>();
  PluginRegistry registry_;
  PlatformSecureStore secrets_{&registry_, false};
  MemoryPreferenceStore preferences_;
  std::unique_ptr<vurn::VurnImpl> store_ = std::make_unique<vurn::VurnImpl>();
  std::unique_ptr<CalendarIntegrationsRepository> repository_ = make();
};

TEST_F(CalendarIntegrationsRepositoryTest, TokensLiveInTheSecureStoreOnly) {
  auto saved = awaitTask(repository_->saveAccount(google("google:me")));
  // The caller gets the account back with its tokens; only the stored record goes without them.
  EXPECT_EQ(saved->accessToken, "access-secret-1");
  const std::string key = CalendarIntegrationsRepository::tokenKeyFor("google:me");
  // The secrets already stored stay under their key: the SHA-1 of the account id.
  EXPECT_EQ(key, "calendar_tokens_142db445b079da0c2b3a3d7d121861176d9b3164");
  EXPECT_EQ(secret("google:me"),
            R"({"access_token":"access-secret-1","refresh_token":"refresh-secret-1"})");

  const std::string dump = dumpedBox();
  // Shows that the record is in the dump at all, without which finding no secret would prove
  // nothing.
  EXPECT_NE(dump.find("google:me"), std::string::npos);
  EXPECT_EQ(dump.find("secret"), std::string::npos);
  // The raw bytes are searched too, which does not depend on what the tool prints.
  EXPECT_EQ(readFile(dir_ / "vurn" / "events_calendar_accounts.vurn").find("secret"),
            std::string::npos);

  auto again = restart().getAccounts();
  ASSERT_EQ(again.size(), 1u);
  // The new repository has to put the token back from the secure store, as the file does not hold
  // it.
  EXPECT_EQ(again[0]->refreshToken, "refresh-secret-1");

  awaitTask(repository_->deleteAccount("google:me"));
  EXPECT_FALSE(secret("google:me"));
  EXPECT_TRUE(repository_->getAccounts().empty());
}

TEST_F(CalendarIntegrationsRepositoryTest, TokensLeftInOlderRecordsMoveOut) {
  auto legacy = std::make_shared<LinkedCalendarAccount>(google("google:old"));
  auto clientless = std::make_shared<LinkedCalendarAccount>(google("google:noclient"));
  // A blank client id makes the difference between the two records: their tokens both leave the
  // box, but only those of the account with a client id are moved to the secure store.
  clientless->oauthClientId = " ";
  auto& box = store_->openBox<LinkedCalendarAccount>("events_calendar_accounts");
  // Put into the box directly, since saveAccount would already separate the tokens.
  box.put(legacy->id, vurn::Value::object(legacy));
  box.put(clientless->id, vurn::Value::object(clientless));

  // The move happens in init(), which the fixture's repository has already run, so a second one is
  // started over the same store.
  auto repository = make();
  awaitTask(repository->init());
  EXPECT_EQ(box.getAs<LinkedCalendarAccount>("google:old")->accessToken, "");
  EXPECT_TRUE(secret("google:old"));
  EXPECT_EQ(box.getAs<LinkedCalendarAccount>("google:noclient")->refreshToken, "");
  EXPECT_FALSE(secret("google:noclient"));
  auto accounts = repository->getAccounts();
  ASSERT_EQ(accounts.size(), 2u);
  // Looks the account up by id, so the test does not depend on the order of the list.
  EXPECT_EQ(accounts[0]->id == "google:old" ? accounts[0]->accessToken : accounts[1]->accessToken,
            "access-secret-1");
}

TEST_F(CalendarIntegrationsRepositoryTest, AFeedAddressLivesInTheSecureStoreOnly) {
  const std::string url = "https://calendar.example/private-feed-4711.ics";
  EXPECT_EQ(awaitTask(repository_->saveAccount(feed(url)))->iCalendarUrl, url);
  const std::string key = CalendarIntegrationsRepository::feedKeyFor("ical:feed");
  // rfind with position 0 can match only at the start, so this is a test of the prefix.
  EXPECT_EQ(key.rfind("calendar_feed_", 0), 0u);
  EXPECT_EQ(awaitTask(secrets_.read(key)), url);
  EXPECT_EQ(repository_->getAccounts().at(0)->iCalendarUrl, url);

  const std::string dump = dumpedBox();
  EXPECT_NE(dump.find("ical:feed"), std::string::npos);
  EXPECT_EQ(dump.find("private-feed"), std::string::npos);
  EXPECT_EQ(readFile(dir_ / "vurn" / "events_calendar_accounts.vurn").find("private-feed"),
            std::string::npos);

  auto again = restart().getAccounts();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]->iCalendarUrl, url);
  // The address read back from the secure store has to be enough for the account to count as
  // usable on this device.
  EXPECT_TRUE(again[0]->hasLocalCredentials());

  awaitTask(repository_->deleteAccount("ical:feed"));
  EXPECT_FALSE(awaitTask(secrets_.read(key)));
  EXPECT_TRUE(repository_->getAccounts().empty());
}

TEST_F(CalendarIntegrationsRepositoryTest, WithoutASecretServiceTheFeedAddressStaysInTheBox) {
  // Held for this process only, the address would be gone at the next start.
  PlatformSecureStore processOnly(nullptr, true);
  CalendarIntegrationsRepository repository(
      *store_, processOnly, preferences_, std::make_unique<BackendApiService>("http://127.0.0.1:9/"));
  awaitTask(repository.init());
  awaitTask(repository.saveAccount(feed("https://calendar.example/private-feed-4711.ics")));
  // The reverse of the test before: here the box has to keep the address, because nothing else
  // would last until the next start.
  EXPECT_NE(dumpedBox().find("private-feed"), std::string::npos);
  EXPECT_EQ(repository.getAccounts().at(0)->iCalendarUrl,
            "https://calendar.example/private-feed-4711.ics");
}

TEST_F(CalendarIntegrationsRepositoryTest, SecretsOfOlderRecordsLeaveTheBoxFileAtStart) {
  const std::string url = "https://calendar.example/private-feed-4711.ics";
  // Both are closed so that the older store below has the files to itself, the repository before
  // the store it was built on.
  repository_.reset();
  store_.reset();
  {
    // The block ends this store's life before the file is read and before restart() opens it
    // again.
    vurn::VurnImpl older;
    // Registered ahead of the current adapters so that the older layout does the writing; the two
    // assertions on the file after this block confirm that it did.
    older.registerAdapter(std::make_shared<OlderAccountAdapter>());
    registerVurnAdapters(older);
    older.init(folder());
    auto& box = older.openBox<LinkedCalendarAccount>("events_calendar_accounts");
    box.put("google:old", vurn::Value::object(std::make_shared<LinkedCalendarAccount>(
                              google("google:old"))));
    box.put("ical:feed",
            vurn::Value::object(std::make_shared<LinkedCalendarAccount>(feed(url))));
  }
  const std::filesystem::path file = dir_ / "vurn" / "events_calendar_accounts.vurn";
  // Without the secrets in the file to begin with, the searches after the restart would pass for
  // no reason.
  ASSERT_NE(readFile(file).find("private-feed"), std::string::npos);
  ASSERT_NE(readFile(file).find("refresh-secret-1"), std::string::npos);

  auto accounts = restart().getAccounts();
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0]->refreshToken, "refresh-secret-1");
  EXPECT_EQ(accounts[1]->iCalendarUrl, url);
  EXPECT_EQ(awaitTask(secrets_.read(CalendarIntegrationsRepository::feedKeyFor("ical:feed"))),
            url);
  EXPECT_TRUE(secret("google:old"));
  // Compacted at once: no older frame keeps them.
  for (const char* held : {"private-feed", "refresh-secret-1", "access-secret-1"}) {
    EXPECT_EQ(readFile(file).find(held), std::string::npos) << held;
  }
  // By now the file no longer holds the address, so a second start can have it only from the
  // secure store.
  EXPECT_EQ(restart().getAccounts().at(1)->iCalendarUrl, url);
}

TEST_F(CalendarIntegrationsRepositoryTest, SavingRaisesTheVersionAndDropsCursorsOfDeselected) {
  auto account = google("google:me");
  // The version moves past both the stored and the passed one: 6 is saved as 7, and then 3 over
  // the stored 7 gives 8, so an outdated copy cannot take it backwards.
  account.version = 6;
  EXPECT_EQ(awaitTask(repository_->saveAccount(account))->version, 7);
  account.version = 3;
  account.calendars.push_back(calendar("holidays", false, "cursor-2"));
  auto saved = awaitTask(repository_->saveAccount(account));
  EXPECT_EQ(saved->version, 8);
  const LinkedCalendar& holidays = saved->calendars[1];
  // Being deselected costs "holidays" its cursor and window only; its colour stays, and so does
  // the cursor of the selected calendar.
  EXPECT_EQ(holidays.syncToken, "");
  EXPECT_FALSE(holidays.syncWindowStart);
  EXPECT_EQ(holidays.colorKey, 2);
  EXPECT_FALSE(holidays.isSelected);
  EXPECT_EQ(saved->calendars[0].syncToken, "cursor-1");
}

// saveDeviceState gets two copies: the account as the pass leaves it and as it was when the pass
// began. Comparing the second with what is stored now shows which changes were made here in the
// meantime, and those win.
TEST_F(CalendarIntegrationsRepositoryTest, APassKeepsWhatChangedHereMeanwhile) {
  auto account = google("google:me");
  account.calendars.push_back(calendar("team", true, "team-1"));
  auto started = *awaitTask(repository_->saveAccount(account));
  const int64_t version = started.version;

  // During the pass the user deselects "team".
  auto edited = started;
  edited.calendars[1].isSelected = false;
  awaitTask(repository_->saveAccount(edited));

  auto ended = started;
  // The pass works on its own copy from the start, in which "team" is still selected, and brings
  // new cursors for both calendars and a new access token.
  ended.calendars[0].syncToken = "cursor-2";
  ended.calendars[1].syncToken = "team-2";
  ended.accessToken = "access-secret-2";
  auto stored = awaitTask(repository_->saveDeviceState(ended, started));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->calendars[0].syncToken, "cursor-2");
  // "team" is deselected by now, so its new cursor "team-2" is not taken over, while the one of
  // "primary" is.
  EXPECT_EQ(stored->calendars[1].syncToken, "");
  EXPECT_EQ(stored->accessToken, "access-secret-2");
  EXPECT_EQ(stored->version, version + 1);  // the user's edit only

  // Re-linked during the pass: the pass's tokens are dropped.
  auto relinked = *stored;
  // A refresh token other than the one the pass started with is the mark of a new link.
  relinked.refreshToken = "refresh-secret-9";
  awaitTask(repository_->saveAccount(relinked));
  ended.accessToken = "stale";
  EXPECT_EQ(awaitTask(repository_->saveDeviceState(ended, started))->refreshToken,
            "refresh-secret-9");

  awaitTask(repository_->deleteAccount("google:me"));
  // For an account deleted during the pass there is nothing to merge into, and the call returns no
  // account.
  EXPECT_FALSE(awaitTask(repository_->saveDeviceState(ended, started)));
}

TEST_F(CalendarIntegrationsRepositoryTest, PreferencesAndTheWipe) {
  EXPECT_EQ(repository_->readDefaultTargetId(), "quorvel");
  // Set directly in the preferences so that a blank value is certain to reach the reader, which
  // has to treat it as not set.
  preferences_.setString(CalendarIntegrationsRepository::kDefaultTargetKey, "   ");
  EXPECT_EQ(repository_->readDefaultTargetId(), "quorvel");
  repository_->writeDefaultTargetId(" calendar::a::b ");
  EXPECT_EQ(repository_->readDefaultTargetId(), "calendar::a::b");
  EXPECT_FALSE(repository_->readLastSyncAt());
  repository_->writeLastSyncAt(DateTime::utc(2024, 1, 1, 12));
  EXPECT_TRUE(repository_->readLastSyncAt()->isAtSameMomentAs(DateTime::utc(2024, 1, 1, 12)));

  awaitTask(repository_->saveAccount(google("google:me")));
  // The wipe has to reach all three places: the secret, the record in the box and both
  // preferences, after which the default target is "quorvel" again.
  awaitTask(repository_->clearLocalData());
  EXPECT_FALSE(secret("google:me"));
  EXPECT_TRUE(repository_->getAccounts().empty());
  EXPECT_FALSE(repository_->readLastSyncAt());
  EXPECT_EQ(repository_->readDefaultTargetId(), "quorvel");
}

}  // namespace
}  // namespace quorvel::testing
