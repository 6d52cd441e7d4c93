/*
 * Runs the application's start-up against the fixture's store, preferences and recording modules,
 * and checks which data is loaded at which moment. Preferences and stored sessions are put in
 * place before run(), which reads them. The log shows the order of module initialization, wipe,
 * sync release and finish, while reports collects errors that the start survived. Tests about what
 * the first page waits for look at the state inside signalReady or the frame scheduler, since
 * after run() everything is loaded and the difference is gone.
 */
#include "app/bootstrap/app_bootstrap.h"

#include <glib.h>
#include <gmock/gmock.h>

#include <filesystem>

#include "app/bootstrap/store_boxes.h"
#include "app/common/async/fake_timer_service.h"
#include "app/common/async/spawn.h"
#include "app/providers/app_lock_provider.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/notifications_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/providers/sync_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/providers/theme_provider.h"
#include "app/repositories/events/events_repository.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/repositories/tasks/tasks_repository.h"
#include "tests/bootstrap/bootstrap_fixture.h"
#include "tests/services/secure_store/fake_secure_storage.h"
#include "tests/support/main_loop.h"
#include "toolkit/plugin_registry.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;

class AppBootstrapTest : public BootstrapTest {
 protected:
  void run(AppBootstrap& bootstrap) { awaitTask(bootstrap.run()); }

  // Runs `step` in a later turn of the main loop.
  static void onIdle(std::function<void()> step) {
    // The heap copy of the step outlives this call and is deleted by the destroy notify once the
    // source has run. Default priority, rather than the lower idle one, lets steps run in the
    // order they were queued among other default sources.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(step)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  size_t boxFileCount() const {
    size_t count = 0;
    // Throws if the folder does not exist, so it can be called only after a start has created it.
    for (const auto& entry : std::filesystem::directory_iterator(storeFolder())) {
      if (entry.path().extension() == ".vurn") ++count;
    }
    return count;
  }
};

// With no session, modules get default content, and the start still runs to its end without an
// error report.
TEST_F(AppBootstrapTest, WithoutASessionModulesGetDefaultsAndNobodyIsSignedIn) {
  addModule("tasks");
  addModule("notes");
  preferences_->setInt("color_style", 4);  // yellow
  preferences_->setInt("theme_mode", 2);
  AppBootstrap bootstrap(holders());
  int readySignals = 0;
  bootstrap.signalReady().connect([&] {
    ++readySignals;
    // The root view switches away from the start-up view while the modules still load.
    EXPECT_THAT(log, IsEmpty());
  });

  run(bootstrap);

  EXPECT_EQ(readySignals, 1);
  EXPECT_TRUE(bootstrap.ready());
  EXPECT_TRUE(bootstrap.finished());
  EXPECT_FALSE(holders().auth().hasSession());
  // Every module is initialized before sync is released, and the finish calls come after that;
  // within each stage modules keep the order in which they were added.
  EXPECT_THAT(log, ElementsAre("init:tasks:defaults", "init:notes:defaults", "sync:ready",
                               "finished:tasks", "finished:notes"));
  EXPECT_THAT(reports, IsEmpty());
  EXPECT_TRUE(holders().appLock().isLoaded());
  EXPECT_TRUE(holders().notifications().isInitialized());
  // The tasks holder leads the modules and gives a signed-out user the inbox list.
  EXPECT_EQ(holders().dataModules().front(), &holders().tasks());
  // An ASSERT, because the next line reads element 0.
  ASSERT_EQ(holders().tasks().lists().size(), 1u);
  EXPECT_EQ(holders().tasks().selectedListId(), holders().tasks().lists()[0]->id);
  EXPECT_EQ(holders().dataModules()[1], &holders().notes());
  ASSERT_EQ(holders().notes().lists().size(), 1u);
  EXPECT_EQ(holders().notes().selectedListId(), holders().notes().lists()[0]->id);
  // The stored style 4 is expected to come out as orange; the start with a failed first phase
  // below expects red for style 5.
  EXPECT_EQ(holders().theme().themeColor(), ThemeColor::orange);
  EXPECT_EQ(holders().theme().themeMode(), holders().settings().themeMode());
  // Counts files on disk, apart from the open state checked next, so it has to be updated when the
  // set of box files changes.
  EXPECT_EQ(boxFileCount(), 19u);
  for (const BoxDescriptor& box : storeBoxes()) EXPECT_TRUE(store_.isBoxOpen(box.name)) << box.name;
}

TEST_F(AppBootstrapTest, AStoredSessionIsRestoredWithoutDefaultContent) {
  addModule("tasks");
  // The mixed-case address is expected back in lower case as the tasks' account email at the end
  // of this test.
  storeSession("Ada@Example.org", "token-1");
  AppBootstrap bootstrap(holders());

  run(bootstrap);

  EXPECT_TRUE(holders().auth().isAuthenticated());
  // "empty" in place of "defaults": default lists made here would stand beside those the server
  // sends.
  EXPECT_THAT(log, ElementsAre("init:tasks:empty", "sync:ready", "finished:tasks"));
  EXPECT_EQ(holders().account().accessToken(), "token-1");
  EXPECT_EQ(holders().account().tokenType(), "Bearer");
  EXPECT_EQ(holders().account().email(), holders().auth().email().value_or(""));
  // Signed in: the tasks wait for the server's lists, and know the account for its filter.
  EXPECT_TRUE(holders().tasks().isInitialized());
  EXPECT_THAT(holders().tasks().lists(), IsEmpty());
  EXPECT_THAT(holders().notes().lists(), IsEmpty());
  EXPECT_EQ(holders().tasks().accountEmail(), "ada@example.org");
}

// A guest has a session but no server lists to wait for, so the modules are filled as for a
// signed-out user.
TEST_F(AppBootstrapTest, AGuestSessionGetsDefaultContent) {
  addModule("tasks");
  preferences_->setBool(kAuthGuestModeKey, true);
  AppBootstrap bootstrap(holders());

  run(bootstrap);

  EXPECT_TRUE(holders().auth().isGuest());
  EXPECT_THAT(log, ElementsAre("init:tasks:defaults", "sync:ready", "finished:tasks"));
}

// With a project selected only its pages count; with none selected, pages from everywhere do.
TEST_F(AppBootstrapTest, TheReviewLooksAtTheScratchpadPagesOfTheSelectedProjectOnly) {
  preferences_->setBool(kAuthGuestModeKey, true);
  AppBootstrap bootstrap(holders());
  run(bootstrap);
  ProjectsProvider& projects = holders().projects();
  const auto garden = projects.createProject("Garden");
  projects.selectProject(garden->id);
  // Lets work queued by the new selection run before a page is created under it.
  drainMainLoop();
  const std::string inGarden = holders().scratchpad().createNewPage()->id;
  // Asks the holders anew on every call, so the same helper serves before and after the selection
  // changes.
  auto ids = [this] {
    std::vector<std::string> found;
    for (const auto& page : holders().scratchpadPages()) found.push_back(page->id);
    return found;
  };
  EXPECT_THAT(ids(), ElementsAre(inGarden));

  projects.selectProject(std::nullopt);
  drainMainLoop();
  EXPECT_EQ(ids().size(), 2u);  // the guest's first page too
  EXPECT_THAT(ids(), ::testing::Contains(inGarden));
}

// Follows the start through three moments: at signalReady the notes' lists are open and their
// items still being read; at the frame request notes are complete and other modules untouched;
// after the frame the rest is read on a worker.
TEST_F(AppBootstrapTest, TheModuleShownFirstLoadsBeforeItsPageIsDrawnAndTheOthersAfter) {
  addModule("extra");
  preferences_->setBool(kAuthGuestModeKey, true);
  preferences_->setInt(kLastSelectedModuleKey, appModuleIndex(AppModule::notes));
  AppBootstrap bootstrap(holders());
  int loadedSignals = 0;
  // Fires once for the shown module and once for the others: 1 is expected at the frame request
  // and 2 at the end.
  bootstrap.signalModulesLoaded().connect([&] { ++loadedSignals; });
  // The shown module's items are read on a worker while the main view is built.
  bool shownReadOnAWorker = false;
  bootstrap.signalReady().connect([&] {
    // Opening but not yet open proves that the read is under way at this moment; the lists box
    // must already be open.
    shownReadOnAWorker = store_.isOpening(NotesRepository::kNotesBox.name) &&
                         !store_.isBoxOpen(NotesRepository::kNotesBox.name) &&
                         store_.isBoxOpen(NotesRepository::kListsBox.name);
  });
  int frames = 0;
  bool readOnAWorker = false;
  // Stands in for the window's frame clock. The start hands over a callback and holds back the
  // other modules until it is called.
  bootstrap.setFrameScheduler([&](std::function<void()> drawn) {
    ++frames;
    // Asked for the frame of the shown page: its module is in, no other is, nor their items.
    EXPECT_TRUE(bootstrap.ready());
    EXPECT_TRUE(bootstrap.moduleLoaded(AppModule::notes));
    EXPECT_FALSE(bootstrap.moduleLoaded(AppModule::tasks));
    EXPECT_FALSE(bootstrap.moduleLoaded(AppModule::events));
    EXPECT_TRUE(holders().notes().isInitialized());
    EXPECT_EQ(holders().notes().lists().size(), 1u);
    EXPECT_FALSE(holders().tasks().isInitialized());
    EXPECT_FALSE(holders().events().isInitialized());
    EXPECT_TRUE(store_.isBoxOpen(NotesRepository::kNotesBox.name));
    for (const BoxDescriptor* box : {&TasksRepository::kTasksBox, &EventsRepository::kEventsBox}) {
      EXPECT_FALSE(store_.isBoxOpen(box->name)) << box->name;
    }
    // The lists of a module not shown are open already; only its items wait for the frame.
    EXPECT_TRUE(store_.isBoxOpen(TasksRepository::kListsBox.name));
    EXPECT_THAT(log, IsEmpty());
    EXPECT_EQ(loadedSignals, 1);
    // The frame ends in a later turn of the loop, and the turn after it sees the rest of the
    // store being read on a worker (queued first, it runs before the worker's result is taken).
    onIdle([&, drawn] {
      // The step captures drawn by value because the scheduler's parameter is gone when it runs.
      // The references stay valid since run() below does not return before the start is over.
      onIdle([&] {
        readOnAWorker = store_.isOpening(TasksRepository::kTasksBox.name) &&
                        !store_.isBoxOpen(TasksRepository::kTasksBox.name);
      });
      drawn();
    });
  });

  run(bootstrap);

  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(shownReadOnAWorker);
  EXPECT_TRUE(readOnAWorker);
  EXPECT_FALSE(store_.isOpening(TasksRepository::kTasksBox.name));
  EXPECT_EQ(loadedSignals, 2);
  for (AppModule module : kAppModules) EXPECT_TRUE(bootstrap.moduleLoaded(module));
  EXPECT_TRUE(holders().tasks().isInitialized());
  EXPECT_TRUE(holders().events().isInitialized());
  // The log was still empty at the frame request, so the extra module is initialized only after
  // the page has been drawn.
  EXPECT_THAT(log, ElementsAre("init:extra:defaults", "sync:ready", "finished:extra"));
  EXPECT_THAT(reports, IsEmpty());
  for (const BoxDescriptor& box : storeBoxes()) EXPECT_TRUE(store_.isBoxOpen(box.name)) << box.name;
}

// Events list tasks as well, so choosing the events page has to bring in both modules before the
// frame, while notes still wait.
TEST_F(AppBootstrapTest, TheEventsPageIsDrawnWithTheTasksItLists) {
  preferences_->setBool(kAuthGuestModeKey, true);
  preferences_->setInt(kLastSelectedModuleKey, appModuleIndex(AppModule::events));
  AppBootstrap bootstrap(holders());
  int frames = 0;
  bootstrap.setFrameScheduler([&](std::function<void()> drawn) {
    ++frames;
    EXPECT_TRUE(bootstrap.moduleLoaded(AppModule::events));
    EXPECT_TRUE(holders().events().isInitialized());
    EXPECT_TRUE(holders().tasks().isInitialized());
    EXPECT_FALSE(holders().notes().isInitialized());
    for (const BoxDescriptor* box : {&TasksRepository::kTasksBox, &EventsRepository::kEventsBox})
      EXPECT_TRUE(store_.isBoxOpen(box->name)) << box->name;
    EXPECT_FALSE(store_.isBoxOpen(NotesRepository::kNotesBox.name));
    // Called at once, within the scheduler, which the start has to cope with as well as with a
    // later call.
    drawn();
  });

  run(bootstrap);

  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(holders().notes().isInitialized());
  EXPECT_THAT(reports, IsEmpty());
}

TEST_F(AppBootstrapTest, TheOtherModulesLoadAlsoWhenNoFrameIsDrawn) {
  addModule("extra");
  // In place before the start begins, so that the start's wait for a frame runs on the fake clock.
  ScopedFakeTime time;
  AppBootstrap bootstrap(holders());
  bool asked = false;
  // A window that is not shown: no frame comes.
  bootstrap.setFrameScheduler([&](std::function<void()>) { asked = true; });

  // Launched rather than run to its end: with no frame coming, it finishes only after the clock is
  // moved below.
  TaskHandle<void> start = launch(bootstrap.run());
  ASSERT_TRUE(runMainLoopUntil([&] { return asked; }));
  EXPECT_FALSE(bootstrap.moduleLoaded(AppModule::notes));
  // The wait for a frame has to give up within these 5 seconds; no real time passes for it.
  time.advance(std::chrono::seconds(5));
  ASSERT_TRUE(runMainLoopUntil([&] { return start.isDone(); }));

  EXPECT_TRUE(bootstrap.finished());
  EXPECT_TRUE(bootstrap.moduleLoaded(AppModule::notes));
  EXPECT_TRUE(holders().notes().isInitialized());
  EXPECT_THAT(log, ElementsAre("init:extra:defaults", "sync:ready", "finished:extra"));
}

// The parameter is the name of the box that cannot be opened.
class UnreadableBoxTest : public AppBootstrapTest,
                          public ::testing::WithParamInterface<const char*> {};

// The tasks page is shown first: its items are read before the page, the notes after it.
TEST_P(UnreadableBoxTest, IsReportedWhileOpeningLocalData) {
  const std::string unreadable = GetParam();
  const std::string other = unreadable == "notes" ? "tasks" : "notes";
  addModule("tasks");
  // A directory under the box's file name, such as "notes.vurn", makes opening it as a file fail.
  std::filesystem::create_directories(storeFolder() / (unreadable + ".vurn"));
  AppBootstrap bootstrap(holders());

  run(bootstrap);

  // Exactly one report: the failure must not be repeated by later steps of the start.
  EXPECT_THAT(reportContexts(), ElementsAre("while opening local data"));
  EXPECT_TRUE(bootstrap.ready());
  EXPECT_TRUE(bootstrap.finished());
  EXPECT_FALSE(store_.isBoxOpen(unreadable));
  // A failed read must not leave the box marked as opening, or code waiting for it would not go
  // on.
  EXPECT_FALSE(store_.isOpening(unreadable));
  EXPECT_TRUE(store_.isBoxOpen(other));
  // Checks only that sync was released and the module finished; what the module was initialized
  // with is left open here.
  EXPECT_THAT(log, IsSupersetOf({"sync:ready", "finished:tasks"}));
  EXPECT_TRUE(holders().notifications().isInitialized());
}

INSTANTIATE_TEST_SUITE_P(ShownOrNot, UnreadableBoxTest, ::testing::Values("notes", "tasks"));

// The app lock's read waits for the secret service, which may be slow to answer: with the lock
// off the first page does not wait for it, with the lock on no content shows before it is known.
class LockAtStartTest : public AppBootstrapTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LockAtStartTest, TheFirstPageWaitsForTheSecretServiceOnlyWhenTheLockIsOn) {
  const bool lockOn = GetParam();
  preferences_->setBool(AppLockProvider::kEnabledKey, lockOn);
  auto service = std::make_shared<FakeSecureStorage>();
  // Requests to the secret service stay unanswered until releaseOldest() is called, which imitates
  // a slow service.
  service->holdCompletions = true;
  // Stored in both cases, so the count at the end can tell a PIN that was kept from one that was
  // cleared.
  service->values[AppLockProvider::kPinRecordKey] =
      R"({"salt":"c2FsdA==","hash":"aGFzaA==","iterations":1000})";
  PluginRegistry registry;
  registry.add<SecureStorageFacade>(service);
  PlatformSecureStore secure(&registry, false);
  AppHolders::Options options;
  options.store = &store_;
  options.storeFolder = [folder = storeFolder()]() -> Task<std::string> {
    std::filesystem::create_directories(folder);
    co_return folder.string();
  };
  options.secureStore = &secure;
  options.sync = &sync_;
  // Replaces the fixture's holders in this test, since these need the fake secret service. It is
  // declared after the store it points to and before the bootstrap that uses it, so destruction
  // runs in the reverse, valid order.
  AppHolders holders(std::move(options));
  AppLockProvider& lock = holders.appLock();
  AppBootstrap bootstrap(holders);
  // Stays empty until the signal fires, and an empty optional equals neither true nor false, so
  // the comparisons below also prove that it fired.
  std::optional<bool> lockKnownWhenReady;
  bootstrap.signalReady().connect([&] { lockKnownWhenReady = lock.isLoaded(); });
  bool pageAsked = false;
  bootstrap.setFrameScheduler([&](std::function<void()> drawn) {
    pageAsked = true;
    drawn();
  });

  TaskHandle<void> start = launch(bootstrap.run());
  ASSERT_TRUE(runMainLoopUntil([&] { return service->heldCount() > 0; }));
  if (lockOn) {
    // Waits 300 ms of real time, and expects the start not to become ready while the answer is
    // held.
    EXPECT_FALSE(
        runMainLoopUntil([&] { return bootstrap.ready(); }, std::chrono::milliseconds(300)));
  } else {
    EXPECT_TRUE(runMainLoopUntil([&] { return pageAsked; }));
    EXPECT_EQ(lockKnownWhenReady, false);
  }
  // The answer is still outstanding, so whatever happened above happened without it.
  EXPECT_GT(service->heldCount(), 0u);
  ASSERT_TRUE(runMainLoopUntil([&] {
    // An answer can lead to a further request, so the queue is emptied again on each pass until
    // both the start and the lock are done.
    while (service->releaseOldest()) {
    }
    return start.isDone() && lock.isLoaded();
  }));
  EXPECT_EQ(lock.isLocked(), lockOn);
  if (lockOn) {
    EXPECT_EQ(lockKnownWhenReady, true);
  }
  // Off, the start-up read clears what an earlier PIN left; on, the PIN stays.
  EXPECT_EQ(service->values.count(AppLockProvider::kPinRecordKey), lockOn ? 1u : 0u);
  // With the lock on, the page is asked for only after the release; in both cases it has to come
  // in the end.
  EXPECT_TRUE(pageAsked);
}

INSTANTIATE_TEST_SUITE_P(OffOrOn, LockAtStartTest, ::testing::Bool());

// The store folder cannot be found, yet theme, readiness and the release of sync must not depend
// on it.
TEST_F(AppBootstrapTest, AFailedFirstPhaseIsReportedAndTheStartGoesOn) {
  AppHolders::Options options;
  options.store = &store_;
  options.storeFolder = []() -> Task<std::string> {
    // The co_return after the throw makes this lambda a coroutine, so the exception travels
    // through the Task to whoever awaits it instead of leaving the call itself.
    throw std::runtime_error("no data folder");
    co_return "";
  };
  options.sync = &sync_;
  AppHolders holders(std::move(options));
  preferences_->setInt("color_style", 5);  // red
  AppBootstrap bootstrap(holders);

  run(bootstrap);

  ASSERT_FALSE(reports.empty());
  // Only the first report is pinned down; later steps may add their own when the store is not
  // there.
  EXPECT_EQ(reports.front().context, "during application startup");
  EXPECT_EQ(reports.front().message, "no data folder");
  EXPECT_EQ(holders.theme().themeColor(), ThemeColor::red);
  EXPECT_TRUE(bootstrap.ready());
  EXPECT_TRUE(bootstrap.finished());
  EXPECT_THAT(log, ElementsAre("sync:ready"));
}

// Leaves options.sync unset, unlike the tests that pass sync_, and expects the holders to have a
// sync provider of their own whose modules are ready only after the start.
TEST_F(AppBootstrapTest, StartUpReleasesTheSyncEngine) {
  AppHolders::Options options;
  options.store = &store_;
  options.storeFolder = [folder = storeFolder()]() -> Task<std::string> { co_return folder; };
  AppHolders holders(std::move(options));
  ASSERT_NE(holders.syncProvider(), nullptr);
  AppBootstrap bootstrap(holders);
  EXPECT_FALSE(holders.syncProvider()->modulesReady());

  run(bootstrap);

  EXPECT_TRUE(holders.syncProvider()->modulesReady());
}

// The wipe comes after the modules are initialized and before sync is released, so sync starts
// from the cleared state.
TEST_F(AppBootstrapTest, APendingWipeRunsBeforeSyncAndRemovesTheRequest) {
  addModule("tasks");
  preferences_->setBool(kAppLockWipePendingKey, true);
  preferences_->setString("tasks_view_layout", "board");
  preferences_->setString("app_language", "de");
  AppBootstrap bootstrap(holders());

  run(bootstrap);

  EXPECT_THAT(log,
              ElementsAre("init:tasks:defaults", "clear:tasks", "sync:ready", "finished:tasks"));
  // The request has to be gone, or the next start would wipe again.
  EXPECT_FALSE(AppBootstrap::wipePending());
  // The view layout goes with the data, while the chosen language survives the wipe.
  EXPECT_FALSE(preferences_->containsKey("tasks_view_layout"));
  EXPECT_EQ(preferences_->getString("app_language"), "de");
  EXPECT_THAT(reports, IsEmpty());
}

// The log is the same as for a wipe that succeeds, because the attempt is recorded too; the
// failure shows in the report alone.
TEST_F(AppBootstrapTest, AFailedWipeIsReportedAndSyncIsStillReleased) {
  addModule("tasks").failClear = true;
  preferences_->setBool(kAppLockWipePendingKey, true);
  AppBootstrap bootstrap(holders());

  run(bootstrap);

  EXPECT_THAT(reportContexts(), ElementsAre("while removing local data"));
  EXPECT_THAT(log,
              ElementsAre("init:tasks:defaults", "clear:tasks", "sync:ready", "finished:tasks"));
}

TEST_F(AppBootstrapTest, ARevocationIsLeftOnlyOnceStartUpHasFinished) {
  storeSession("ada@example.org", "token-1");
  AppBootstrap bootstrap(holders());
  int leaves = 0;
  // An ordinary start must not call this, hence the count of 0 after run(). Clearing the flag here
  // is what the last check of the test sees.
  bootstrap.setLeaveRevokedSession([&] {
    ++leaves;
    holders().auth().clearSessionRevoked();
  });
  run(bootstrap);
  ASSERT_TRUE(holders().auth().isAuthenticated());
  EXPECT_EQ(leaves, 0);

  // Names the token of the stored session, so the revocation concerns the session in use.
  awaitTask(holders().auth().handleRevokedToken("token-1"));

  EXPECT_FALSE(holders().auth().hasSession());
  EXPECT_EQ(leaves, 1);
  EXPECT_FALSE(holders().auth().sessionRevoked());
}

TEST_F(AppBootstrapTest, TheRevokedTokenHookReachesTheSession) {
  storeSession("ada@example.org", "token-1");
  AppBootstrap bootstrap(holders());
  run(bootstrap);

  // The hook is static and knows no holders, so this shows that the start has connected it to
  // them. The session may end in a later turn of the loop, hence the wait below.
  BackendApiService::unauthorizedTokenHook("token-1");

  EXPECT_TRUE(runMainLoopUntil([&] { return !holders().auth().hasSession(); }));
}

}  // namespace
}  // namespace quorvel::testing
