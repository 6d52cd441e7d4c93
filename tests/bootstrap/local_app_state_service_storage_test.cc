/*
 * Checks when local data survives a change of session and when it is wiped. The first tests cover
 * the bare decision from owner, requested mode and e-mail; the later ones run wipes and seeding
 * against loaded holders with fake modules. stateHolders() turns file deletion and cache clearing
 * into log entries, so they can be ordered against the module and sync calls. start() empties the
 * log after start-up, which leaves just the steps under test in it.
 */
#include "app/bootstrap/local_app_state_service.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

#include "app/bootstrap/app_bootstrap.h"
#include "app/providers/app_lock_provider.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "tests/bootstrap/bootstrap_fixture.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Mode = AuthenticatedSessionSeedMode;

constexpr Mode kKeep = Mode::keepLocalDataAndUpload;
constexpr Mode kReplace = Mode::replaceWithRemoteData;

TEST(SeedModeTest, SettledModeFollowsTheOwner) {
  struct Case {
    const char* name;
    LocalDataOwner owner;
    Mode requested;
    std::optional<std::string_view> email;
    Mode expected;
  };
  const Case cases[] = {
      {"same owner, other case and blanks", LocalDataOwner::account("ada@example.org"), kReplace,
       " Ada@Example.org ", kKeep},
      {"same owner, keep asked", LocalDataOwner::account("ada@example.org"), kKeep,
       "ada@example.org", kKeep},
      {"other owner", LocalDataOwner::account("bob@example.org"), kKeep, "ada@example.org",
       kReplace},
      {"owner without e-mail", LocalDataOwner::account(std::nullopt), kKeep, "ada@example.org",
       kReplace},
      {"owner without e-mail, session without e-mail", LocalDataOwner::account(std::nullopt), kKeep,
       std::nullopt, kReplace},
      {"ownerless, keep", LocalDataOwner::none(), kKeep, "ada@example.org", kKeep},
      {"ownerless, replace", LocalDataOwner::none(), kReplace, "ada@example.org", kReplace},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocalAppStateService::settleSeedMode(c.owner, c.requested, c.email), c.expected)
        << c.name;
  }
}

// The last argument says whether the account was just registered here. It helps only with
// ownerless data: Bob, newly registered, still gets a replacement when the data is Ada's.
TEST(SeedModeTest, SignInAsksToKeepOnlyForTheOwnerOrAnAccountJustRegisteredHere) {
  const auto ada = LocalDataOwner::account("ada@example.org");
  EXPECT_EQ(LocalAppStateService::seedModeForSignIn("ADA@example.org", ada, false), kKeep);
  EXPECT_EQ(LocalAppStateService::seedModeForSignIn("bob@example.org", ada, true), kReplace);
  EXPECT_EQ(
      LocalAppStateService::seedModeForSignIn("bob@example.org", LocalDataOwner::none(), true),
      kKeep);
  EXPECT_EQ(
      LocalAppStateService::seedModeForSignIn("bob@example.org", LocalDataOwner::none(), false),
      kReplace);
  EXPECT_EQ(toString(kKeep), "AuthenticatedSessionSeedMode.keepLocalDataAndUpload");
}

// Runs the service on real holders, with file and cache removal replaced by log entries.
class LocalAppStateServiceTest : public BootstrapTest {
 protected:
  // The holders loaded the way start-up leaves them.
  void start() {
    AppBootstrap bootstrap(holders());
    awaitTask(bootstrap.run());
    // Drops what start-up logged, such as the modules' init calls, so later exact comparisons
    // begin at the tested call.
    log.clear();
  }

  LocalStateHolders stateHolders() {
    // This is a separate value, so a test can swap functions or append modules without changing
    // the holders themselves.
    LocalStateHolders state = holders().localStateHolders();
    state.deleteAllManagedFiles = [this]() -> Task<void> {
      log.push_back("files");
      co_return;
    };
    state.clearFileCache = [this]() -> Task<void> {
      log.push_back("cache");
      co_return;
    };
    return state;
  }

  std::set<std::string> preferenceKeys() const { return preferences_->keys(); }
};

// Both the key and the stored type decide. The whole number under theme_mode and the text under
// app_language stay; color_style is a device choice but holds a bool here, and
// desktop_window_placement holds a double, so both go. tasks_sort_order is text, yet its key is
// not a device choice.
TEST_F(LocalAppStateServiceTest, DeviceChoicesSurviveOnlyAsTextOrWholeNumber) {
  preferences_->setInt("theme_mode", 2);
  preferences_->setBool("color_style", true);
  preferences_->setString("app_language", "fr");
  preferences_->setDouble("desktop_window_placement", 1.5);
  preferences_->setString("tasks_sort_order", "title");

  LocalAppStateService::clearPreferencesKeepingDeviceChoices();

  EXPECT_THAT(preferenceKeys(), UnorderedElementsAre("theme_mode", "app_language"));
  EXPECT_EQ(preferences_->getInt("theme_mode"), 2);
  EXPECT_EQ(preferences_->getString("app_language"), "fr");
}

TEST_F(LocalAppStateServiceTest, SignOutWipeKeepsTheDeviceChoicesAndMarksTheDataUnowned) {
  addModule("tasks");
  addModule("notes");
  start();
  holders().projects().createProject("Garden");
  // A guest's tasks: the inbox list and a task in it.
  ASSERT_EQ(holders().tasks().lists().size(), 1u);
  holders().tasks().createTask(holders().tasks().lists()[0]->id, "water the roses");
  holders().settings().setLastSelectedModule(3);
  preferences_->setInt("theme_mode", 1);
  preferences_->setInt("color_style", 2);
  preferences_->setString("app_language", "it");
  preferences_->setString("desktop_window_placement", "{\"x\":1}");
  preferences_->setString("tasks_view_layout", "board");
  preferences_->setString(kAuthEmailKey, "ada@example.org");
  // Set after start(), so start-up still treated the data as a guest's and created the inbox list
  // used above.
  AuthProvider::storeLocalDataOwner(LocalDataOwner::account("ada@example.org"));
  awaitTask(secure_->write(kAuthPendingRegistrationTokenKey, "registration"));

  awaitTask(LocalAppStateService::clearForSignedOutProviders(stateHolders()));

  // The match is exact: the e-mail and the tasks layout must be gone, and the ownership key must
  // still be there.
  EXPECT_THAT(preferenceKeys(),
              UnorderedElementsAre("theme_mode", "color_style", "app_language",
                                   "desktop_window_placement", kLocalDataBelongsToAccountKey));
  // Unowned is a stored false, which differs from having no ownership record at all.
  EXPECT_EQ(preferences_->getBool(kLocalDataBelongsToAccountKey), false);
  EXPECT_EQ(awaitTask(secure_->read(kAuthPendingRegistrationTokenKey)), std::nullopt);
  // Modules are cleared in the order they were added, then files, then the cache. No init entry
  // follows, so signing out does not reload the modules.
  EXPECT_THAT(log, ElementsAre("clear:tasks", "clear:notes", "files", "cache"));
  EXPECT_THAT(holders().projects().projects(), IsEmpty());
  // The provider's list and the box behind it are checked separately, since emptying one does not
  // prove that the other was emptied.
  EXPECT_EQ(store_.box<ProjectItem>("projects").length(), 0);
  EXPECT_THAT(holders().tasks().lists(), IsEmpty());
  EXPECT_FALSE(holders().tasks().hasMeaningfulLocalData());
  EXPECT_EQ(store_.box<TaskItem>("tasks").length(), 0);
  EXPECT_THAT(holders().notes().lists(), IsEmpty());
  EXPECT_EQ(store_.box<TaskList>("note_lists").length(), 0);
  EXPECT_EQ(holders().settings().lastSelectedModule(), 0);
  EXPECT_FALSE(holders().appLock().isEnabled());
}

// The owner record is rewritten only after the wipe has succeeded. If it were changed first, a
// failed wipe would leave Ada's records marked as nobody's, and a later sign-in that asks to keep
// local data could take them over.
TEST_F(LocalAppStateServiceTest, AnInterruptedWipeLeavesTheOwnerRecordInPlace) {
  // The module is added before start(), because that call builds the holders.
  addModule("tasks").failClear = true;
  start();
  AuthProvider::storeLocalDataOwner(LocalDataOwner::account("ada@example.org"));

  EXPECT_THROW(awaitTask(LocalAppStateService::clearForSignedOutProviders(stateHolders())),
               std::runtime_error);

  EXPECT_EQ(AuthProvider::storedLocalDataOwner(), LocalDataOwner::account("ada@example.org"));
  // Neither "files" nor "cache" appears: the first failing module stops the remaining steps.
  EXPECT_THAT(log, ElementsAre("clear:tasks"));
}

class SeedingTest : public LocalAppStateServiceTest {
 protected:
  // Brings the holders to a restored session for the e-mail, then swaps in the owner the test is
  // about. The module, token and matching owner must be in place before start(), which reads them
  // while building and loading the holders.
  void signedInAs(const std::string& email, std::optional<LocalDataOwner> owner) {
    auto& tasks = addModule("tasks");
    tasks.meaningful = true;
    storeSession(email, "token-1");
    // A session is restored only over its own data; the owner under test comes afterwards.
    AuthProvider::storeLocalDataOwner(LocalDataOwner::account(email));
    start();
    ASSERT_TRUE(holders().auth().isAuthenticated());
    if (owner) {
      AuthProvider::storeLocalDataOwner(*owner);
    } else {
      preferences_->remove(kLocalDataBelongsToAccountKey);
    }
  }
};

// One row of the seeding table: the owner recorded before seeding, the mode asked for, and whether
// the local data is expected to be wiped.
struct SeedCase {
  const char* name;
  std::optional<LocalDataOwner> owner;
  Mode requested;
  bool wiped;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const SeedCase& c, std::ostream* os) { *os << c.name; }

class SeedingTableTest : public SeedingTest, public ::testing::WithParamInterface<SeedCase> {};

// Runs one table row through the whole seeding. For OtherOwner the data is Bob's and the session
// Ada's, so the requested keep is settled to replace and the long log is expected; SameOwner goes
// the other way, from a requested replace to the short log.
TEST_P(SeedingTableTest, KeepsOrReplacesTheLocalData) {
  const SeedCase& c = GetParam();
  signedInAs("ada@example.org", c.owner);
  holders().projects().createProject("Garden");
  // Signed in, the tasks wait for the server; a list made since is the account's data.
  EXPECT_THAT(holders().tasks().lists(), IsEmpty());
  // Together with the project above this gives one record in each of two providers, so the counts
  // below are 1 when data is kept and 0 when it is wiped.
  holders().tasks().createList("Mine");

  awaitTask(LocalAppStateService::prepareForAuthenticatedProviders(stateHolders(), c.requested));

  if (c.wiped) {
    // Sync is told about the seed before anything is cleared. The modules are then reloaded
    // without defaults, marked ready without triggering a sync, and one explicit full sync ends
    // the sequence, after the old data is gone.
    EXPECT_THAT(log, ElementsAre("sync:seed", "clear:tasks", "files", "cache", "init:tasks:empty",
                                 "sync:ready-quiet", "sync:full"));
    EXPECT_THAT(holders().projects().projects(), IsEmpty());
    EXPECT_THAT(holders().tasks().lists(), IsEmpty());
  } else {
    // Keeping skips both the wipe and the reload; the sync calls stay the same.
    EXPECT_THAT(log, ElementsAre("sync:seed", "sync:ready-quiet", "sync:full"));
    EXPECT_EQ(holders().projects().projects().size(), 1u);
    EXPECT_EQ(holders().tasks().lists().size(), 1u);
  }
  // Whoever owned the data before, it ends up recorded as Ada's in both branches.
  EXPECT_EQ(AuthProvider::storedLocalDataOwner(), LocalDataOwner::account("ada@example.org"));
  EXPECT_EQ(holders().account().email(), "ada@example.org");
  EXPECT_THAT(reports, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Owners, SeedingTableTest,
    ::testing::Values(
        SeedCase{"SameOwner", LocalDataOwner::account("ada@example.org"), kReplace, false},
        SeedCase{"OtherOwner", LocalDataOwner::account("bob@example.org"), kKeep, true},
        SeedCase{"OwnerlessKeep", LocalDataOwner::none(), kKeep, false},
        SeedCase{"OwnerlessReplace", LocalDataOwner::none(), kReplace, true}),
    [](const ::testing::TestParamInfo<SeedCase>& info) { return std::string(info.param.name); });

class FailedReplacementTest : public SeedingTest, public ::testing::WithParamInterface<bool> {};

// The wipe of another account's data fails (true) or the reload after it does (false).
TEST_P(FailedReplacementTest, SignsOutWithoutSyncingWhatTheWipeLeft) {
  // Bob as owner forces a replacement, so the call below reaches the wipe without naming a mode.
  signedInAs("ada@example.org", LocalDataOwner::account("bob@example.org"));
  LocalStateHolders state = stateHolders();
  // The broken module writes to its own log, which keeps its entries out of the one searched
  // below.
  EventLog other;
  FakeModule broken("broken", other);
  // Exactly one of the two steps fails in each run: true breaks the clear, false lets the clear
  // pass and breaks the init.
  broken.failClear = GetParam();
  broken.failInit = !GetParam();
  // Appended last, so the regular tasks module comes before it in the list.
  state.modules.push_back(&broken);

  // The failure is turned into a false result and a single report; the exception does not reach
  // the caller.
  EXPECT_FALSE(awaitTask(LocalAppStateService::prepareForAuthenticatedProviders(state)));

  EXPECT_THAT(reportContexts(), ElementsAre("while preparing a signed-in session"));
  // Bob's records that the wipe left are never uploaded into Ada's account.
  EXPECT_EQ(std::count(log.begin(), log.end(), "sync:full"), 0);
  // Counting single entries suits both runs, whose logs differ in how far the sequence got.
  EXPECT_EQ(std::count(log.begin(), log.end(), "sync:ready-quiet"), 0);
  EXPECT_FALSE(holders().auth().isAuthenticated());
  EXPECT_EQ(holders().auth().errorKey(), "requestFailed");
  // The session is removed from storage as well as from memory: neither e-mail nor token is left
  // for the next start to restore.
  EXPECT_EQ(preferences_->getString(kAuthEmailKey), std::nullopt);
  EXPECT_EQ(awaitTask(tokens_.readWithType()), std::nullopt);
  // Nothing more is touched: an interrupted wipe leaves Bob's records his, a finished one none.
  EXPECT_EQ(AuthProvider::storedLocalDataOwner()->belongsToAccount(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(WipeOrReload, FailedReplacementTest, ::testing::Bool());

TEST_F(LocalAppStateServiceTest, MeaningfulDataIsDecidedByTheFirstModuleThatHasSome) {
  auto& tasks = addModule("tasks");
  auto& notes = addModule("notes");
  // The state refers to the modules by pointer, so flags changed after this line are still seen by
  // the checks below.
  LocalStateHolders state = holders().localStateHolders();
  EXPECT_FALSE(LocalAppStateService::hasMeaningfulLocalData(state));
  // Data in the second module alone is enough; the empty first one does not end the search.
  notes.meaningful = true;
  EXPECT_TRUE(LocalAppStateService::hasMeaningfulLocalData(state));
  tasks.meaningful = true;
  EXPECT_TRUE(LocalAppStateService::hasMeaningfulLocalData(state));
}

}  // namespace
}  // namespace quorvel::testing
