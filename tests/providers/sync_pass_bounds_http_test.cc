/*
 * Checks that a sync pass ends promptly when it is cancelled or reaches its time limit, although
 * the server still holds back its answer. The fixture runs the repositories on a temporary store
 * against a fake backend whose replies can stall. A test launches a pass, turns the main loop
 * until the backend has seen the request, then cancels or signs out, and looks at how the pass
 * ended; limits are tested with a pass awaited directly. One parameterized test covers the five
 * module passes, the others an attachment upload and the provider's own cancellation.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/common/async/spawn.h"
#include "app/common/sync/sync_cancelled_exception.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/models/linked_calendar.h"
#include "app/models/sync_values.h"
#include "app/providers/account_provider.h"
#include "app/providers/sync_provider.h"
#include "app/repositories/events/calendar_integrations_repository.h"
#include "app/repositories/events/event_rows.h"
#include "app/repositories/events/events_repository.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/repositories/sync/sync_exchange.h"
#include "app/repositories/sync_files_repository.h"
#include "app/repositories/tasks/task_sync_rows.h"
#include "app/repositories/tasks/tasks_repository.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/vurn/vurn_impl.h"
#include "tests/providers/sync_provider_fakes.h"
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
using Clock = std::chrono::steady_clock;

// Long beyond anything a case waits for: only the cancellation or the pass's limit ends it.
constexpr auto kStall = 20s;
// The longest a pass may take to end after a cancellation or at a short limit. It has to stay well
// below kStall, or a pass that waited for the server would meet it too.
constexpr auto kPrompt = 4s;

class SyncPassBoundsTest;

// One module pass: where it posts, the reply that carries one row of its own, the pass itself and
// whether that row was stored.
struct PassCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  std::string name;
  std::string path;
  std::function<json(SyncPassBoundsTest&)> reply;
  std::function<Task<DateTime>(SyncPassBoundsTest&, SyncCancellationTest)> run;
  // Looks for the row that reply carries, so the two must agree on its id or name.
  std::function<bool(SyncPassBoundsTest&)> applied;
};

// The five module passes on one store and managed files, each with its clients on a fake backend.
class SyncPassBoundsTest : public TempDirTest {
 public:
  // The store and the managed files come first, since the repositories are built on them. Those
  // init calls that return a task are awaited, so a test starts with initialized repositories.
  void SetUp() override {
    TempDirTest::SetUp();
    // Replacing the preference store reaches beyond this fixture, so the former one is kept for
    // TearDown to put back.
    previousPreferences_ = setPreferenceStore(preferences);
    registry_.add<SecureStorageFacade>(secretService_);
    ManagedFileLocations locations;
    locations.supportDirectory = [this] { return tempPath() / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
    files = std::make_unique<ManagedFileService>(locations);
    store = std::make_unique<vurn::VurnImpl>();
    registerVurnAdapters(*store);
    store->init((tempPath() / "vurn").string());

    tasks = std::make_unique<TasksRepository>(api(), syncFiles(), *store, *files);
    awaitTask(tasks->init());
    notes = std::make_unique<NotesRepository>(api(), *store, *files, preferences.get());
    awaitTask(notes->init());
    events = std::make_unique<EventsRepository>(*store, api());
    events->init();
    links = std::make_unique<CalendarIntegrationsRepository>(*store, secrets_, *preferences, api());
    awaitTask(links->init());
    account = std::make_unique<AccountProvider>(
        std::make_unique<AccountRepository>(api(), syncFiles()), files.get());
  }
  void TearDown() override {
    // A failed ASSERT leaves a test early with its short limit still set; the next test must not
    // inherit it.
    setSyncPassTimeLimitForTesting(std::nullopt);
    // Tasks still running may use the repositories, so they get up to two seconds to finish before
    // these are destroyed.
    runMainLoopUntil([] { return spawnedTaskCount() == 0; }, 2s);
    drainMainLoop();
    // The reverse of the order in SetUp: the repositories go before the store they were built on.
    account.reset();
    links.reset();
    events.reset();
    notes.reset();
    tasks.reset();
    store.reset();
    setPreferenceStore(previousPreferences_);
    TempDirTest::TearDown();
  }

  std::unique_ptr<BackendApiService> api() {
    return std::make_unique<BackendApiService>(backend.url(""));
  }
  std::unique_ptr<SyncFilesRepository> syncFiles() {
    return std::make_unique<SyncFilesRepository>(api(), *files);
  }

  // The reply sent up to its middle at once, the rest only after the stall.
  ScriptedResponse stalledHalfway(const json& body) const {
    const std::string text = body.dump();
    ScriptedResponse reply;
    // The two halves join to the full body, but the first alone is not complete JSON: an object's
    // closing brace comes with the second.
    reply.chunks = {text.substr(0, text.size() / 2), text.substr(text.size() / 2)};
    reply.delayBetweenChunks = kStall;
    return reply;
  }

  // Built with the app's own row writers, so the row has the shape the passes read; dump and parse
  // turn it into the json type used here.
  static json tagRow(bool forEvents) {
    TaskTag tag;
    tag.id = "server-tag";
    tag.name = "From the server";
    tag.createdAt = tag.updatedAt = DateTime::now().subtract(1h);
    tag.version = 1;
    return json::parse((forEvents ? eventTagToSyncRow(tag) : taskTagToSyncRow(tag)).dump());
  }
  static json envelope(json members) {
    json reply = {{"cursor", "2024-01-01T00:00:00.000Z"},
                  {"synced_at", "2024-01-01T00:00:00.000Z"}};
    // Merges by key: the given members are added beside the two times, and an empty object leaves
    // just these.
    reply.update(members);
    return reply;
  }

  FakeBackend backend;
  std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
  std::unique_ptr<ManagedFileService> files;
  std::unique_ptr<vurn::VurnImpl> store;
  std::unique_ptr<TasksRepository> tasks;
  std::unique_ptr<NotesRepository> notes;
  std::unique_ptr<EventsRepository> events;
  std::unique_ptr<CalendarIntegrationsRepository> links;
  std::unique_ptr<AccountProvider> account;

 private:
  std::shared_ptr<PreferenceStore> previousPreferences_;
  std::shared_ptr<FakeSecureStorage> secretService_ = std::make_shared<FakeSecureStorage>();
  // Declared before secrets_, which is given its address, so that it is built earlier and
  // destroyed later.
  PluginRegistry registry_;
  PlatformSecureStore secrets_{&registry_, false};
};

std::vector<PassCase> passCases() {
  using T = SyncPassBoundsTest;
  // The list is built for the suite's instantiation, before a fixture exists, so the functions
  // capture nothing and receive the fixture as an argument.
  return {
      {"tasks", "/api/sync/tasks",
       [](T&) {
         return T::envelope({{"tags", json::array({T::tagRow(false)})}});
       },
       [](T& t, SyncCancellationTest cancel) {
         // No cursor and no full resync. Tasks, notes and account take the token type last, while
         // events and links take it second; both are passed as string literals, so take care not
         // to swap them.
         return t.tasks->synchronize("tok", std::nullopt, false, std::move(cancel), "Bearer");
       },
       [](T& t) { return t.tasks->getTag("server-tag") != nullptr; }},
      {"notes", "/api/sync/notes",
       [](T&) {
         return T::envelope({{"tags", json::array({T::tagRow(false)})}});
       },
       [](T& t, SyncCancellationTest cancel) {
         return t.notes->synchronize("tok", std::nullopt, false, std::move(cancel), "Bearer");
       },
       [](T& t) { return t.notes->getTag("server-tag") != nullptr; }},
      {"events", "/api/sync/events",
       [](T&) {
         return T::envelope({{"tags", json::array({T::tagRow(true)})}});
       },
       [](T& t, SyncCancellationTest cancel) {
         return t.events->synchronize("tok", "Bearer", std::nullopt, false, std::move(cancel));
       },
       [](T& t) {
         for (const auto& tag : t.events->getTags()) {
           if (tag->id == "server-tag") return true;
         }
         return false;
       }},
      {"calendar_links", "/api/sync/calendar-links",
       [](T&) {
         LinkedCalendarAccount feed;
         feed.id = "ical:server";
         feed.providerKind = kCalendarProviderIcal;
         feed.displayName = "Team";
         feed.iCalendarUrl = "https://calendar.example/team.ics";
         feed.createdAt = feed.updatedAt = DateTime::now().subtract(1h);
         feed.version = 1;
         return T::envelope({{"links", json::array({json::parse(feed.toSyncJson().dump())})}});
       },
       [](T& t, SyncCancellationTest cancel) {
         return t.links->synchronize("tok", "Bearer", std::nullopt, false, std::move(cancel));
       },
       [](T& t) {
         for (const auto& stored : t.links->getAccounts()) {
           if (stored->id == "ical:server") return true;
         }
         return false;
       }},
      {"profile", "/api/sync/profile",
       [](T&) {
         // The profile comes as one object instead of a list of rows; the new name is what applied
         // recognizes.
         return T::envelope({{"profile",
                              {{"name", "From the server"},
                               {"updated_at", "2023-12-31T23:00:00.000Z"},
                               {"version", 2}}}});
       },
       [](T& t, SyncCancellationTest cancel) {
         return t.account->synchronize("tok", std::nullopt, false, std::move(cancel), "Bearer");
       },
       [](T& t) { return t.account->name() == "From the server"; }},
  };
}

class SyncPassBoundsCaseTest : public SyncPassBoundsTest,
                               public ::testing::WithParamInterface<PassCase> {};

// Each pass, with its reply held back halfway: cancelling closes the exchange at once and the
// total limit ends it, and neither applies any of the reply; the whole reply is then applied.
TEST_P(SyncPassBoundsCaseTest, CancellingOrTheTotalLimitEndsTheExchangeInFlight) {
  const PassCase& pass = GetParam();
  const json reply = pass.reply(*this);
  backend.on("POST", pass.path, stalledHalfway(reply));

  CancellationToken cancellation;
  const auto started = Clock::now();
  // launch starts the pass without waiting for it, so the test can turn the main loop and cancel
  // in between.
  auto cancelled = launch(pass.run(*this, SyncCancellationTest(cancellation)));
  ASSERT_TRUE(runMainLoopUntil([&] { return backend.requestsTo(pass.path).size() == 1; }));
  runMainLoopUntil([] { return false; }, 200ms);  // the first half is in
  cancellation.cancel();
  ASSERT_TRUE(runMainLoopUntil([&] { return cancelled.isDone(); }, kPrompt));
  EXPECT_THROW(cancelled.get(), OperationCancelled);
  EXPECT_LT(Clock::now() - started, kPrompt);
  EXPECT_FALSE(pass.applied(*this));

  // A pass given a cancellation already raised sends nothing.
  EXPECT_THROW(awaitTask(pass.run(*this, SyncCancellationTest(cancellation))), OperationCancelled);
  EXPECT_EQ(backend.requestsTo(pass.path).size(), 1U);

  // The backend still stalls and the next pass gets no cancellation, so only the limit can end it
  // this early.
  setSyncPassTimeLimitForTesting(300ms);
  const auto limited = Clock::now();
  // Caught by hand because the key is needed to tell a time-out from other repository errors.
  try {
    awaitTask(pass.run(*this, nullptr));
    ADD_FAILURE() << "the pass must end at its limit";
  } catch (const CommonRepositoryException& error) {
    EXPECT_EQ(error.key(), "requestTimedOut");
  }
  EXPECT_LT(Clock::now() - limited, kPrompt);
  EXPECT_FALSE(pass.applied(*this));

  setSyncPassTimeLimitForTesting(std::nullopt);
  // Replaces the stalled reply. Without a success here, the earlier checks that nothing was
  // applied would also hold for a row the pass never accepts.
  backend.on("POST", pass.path, ScriptedResponse::json(reply));
  awaitTask(pass.run(*this, nullptr));
  EXPECT_TRUE(pass.applied(*this)) << "the reply's row is one the pass stores";
}

INSTANTIATE_TEST_SUITE_P(ModulePasses, SyncPassBoundsCaseTest, ::testing::ValuesIn(passCases()),
                         [](const ::testing::TestParamInfo<PassCase>& info) {
                           return info.param.name;
                         });

// The file transfers of a pass are within its bounds too: a stalled attachment upload is closed
// by the cancellation, and at the limit the pass ends without its exchange.
TEST_F(SyncPassBoundsTest, AnAttachmentUploadInFlightEndsWithThePass) {
  const TaskPtr created = tasks->createTask("l", "with file", "", {});
  // Relative to the support directory, under which the file's bytes are written next.
  const std::string stored = "files/task_attachments/" + created->id;
  writeFile(tempPath() / "support" / stored, "abc");
  // The attachment goes into a copy, so the object the repository returned stays unchanged; put
  // then stores the copy under the same id.
  auto withFile = std::make_shared<TaskItem>(*created);
  TaskAttachment file;
  file.id = "file-1";
  file.fileName = "a.pdf";
  file.filePath = stored;
  withFile->attachments.push_back(file);
  store->box<TaskItem>("tasks").put(withFile->id, vurn::Value::object(withFile));
  backend.on(
      "POST", "/api/sync/files/upload-ticket",
      ScriptedResponse::json({{"url", backend.url("storage/o?sig=s")}, {"storage_path", "s"}}));
  ScriptedResponse stalled = ScriptedResponse::text("", 200);
  // The delay comes before the reply, not between its halves: the upload is sent but gets no
  // answer.
  stalled.delayBeforeReply = kStall;
  backend.on("PUT", "/storage/o", stalled);

  CancellationToken cancellation;
  auto pass = launch(
      tasks->synchronize("tok", std::nullopt, false, SyncCancellationTest(cancellation), "Bearer"));
  ASSERT_TRUE(runMainLoopUntil([&] { return backend.requestsTo("/storage/o").size() == 1; }));
  const auto cancelled = Clock::now();
  cancellation.cancel();
  ASSERT_TRUE(runMainLoopUntil([&] { return pass.isDone(); }, kPrompt));
  EXPECT_THROW(pass.get(), OperationCancelled);
  EXPECT_LT(Clock::now() - cancelled, kPrompt);

  setSyncPassTimeLimitForTesting(300ms);
  const auto limited = Clock::now();
  try {
    awaitTask(tasks->synchronize("tok", std::nullopt, false, nullptr, "Bearer"));
    ADD_FAILURE() << "the pass must end at its limit";
  } catch (const CommonRepositoryException& error) {
    EXPECT_EQ(error.key(), "requestTimedOut");
  }
  EXPECT_LT(Clock::now() - limited, kPrompt);
  // One upload for the cancelled pass and one for the limited pass: the interrupted file was not
  // taken as sent.
  EXPECT_EQ(backend.requestsTo("/storage/o").size(), 2U);
  // Uploads precede the exchange, so neither pass got as far as posting its tasks.
  EXPECT_TRUE(backend.requestsTo("/api/sync/tasks").empty());
}

// The engine raises the cancellation with the session change: a sign-out ends the pass's exchange
// in flight, so the wipe that waits for the pass does not wait for the server.
TEST_F(SyncPassBoundsTest, ASignOutClosesThePassesExchangesInFlight) {
  // The two times alone are enough here, since the reply is not meant to arrive whole.
  backend.on("POST", "/api/sync/tasks", stalledHalfway(envelope(json::object())));
  auto session = std::make_shared<FakeSession>();
  session->signIn("ann@example.com", "token-a");
  SyncProviderDependencies dependencies;
  dependencies.session = session;
  dependencies.preferences = preferences;
  // The holder passes the provider's request on to the repository, isCancelled included; without
  // that argument the sign-out could not reach the exchange.
  dependencies.modules.push_back(
      std::make_shared<FunctionSyncModuleHolder>("tasks", [this](SyncExchangeRequest request) {
        return tasks->synchronize(std::move(request.token), request.cursor, request.fullResync,
                                  std::move(request.isCancelled), std::move(request.tokenType));
      }));
  SyncProvider sync(std::move(dependencies));
  sync.markModulesReady(false);

  auto pass = launch(sync.syncNow());
  ASSERT_TRUE(runMainLoopUntil([&] { return backend.requestsTo("/api/sync/tasks").size() == 1; }));
  const auto signedOut = Clock::now();
  session->signOut();
  auto idle = launch(sync.awaitIdle());
  // Both must finish: the pass itself and the wait for idleness begun after the sign-out.
  ASSERT_TRUE(runMainLoopUntil([&] { return idle.isDone() && pass.isDone(); }, kPrompt));
  EXPECT_LT(Clock::now() - signedOut, kPrompt);
  // A pass ended by a sign-out is no failure: it leaves no error key and is not counted.
  EXPECT_EQ(sync.lastErrorKey(), std::nullopt);
  EXPECT_EQ(sync.failureCount(), 0);
  sync.dispose();
}

}  // namespace
}  // namespace quorvel::testing
