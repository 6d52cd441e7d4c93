/*
 * Builds the application's long-lived state objects on one store, connects them to each other and
 * takes them down in order. The constructor makes the settings, app lock and session first, then
 * the data modules, then what reads those modules: links, trash, reminders and sync. The
 * connections are bare pointers and callbacks into sibling members, so the order of creation and
 * teardown matters. AppBootstrap gets the store folder and the modules to load from here, and
 * localStateHolders() gathers what a wipe of local data needs.
 */
#include "app/bootstrap/app_holders.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/common/async/spawn.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/account_provider.h"
#include "app/providers/ai/ai_pending_change_provider.h"
#include "app/providers/app_lock_provider.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/desktop_integration_provider.h"
#include "app/providers/documents/documents_provider.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/invitations/invitations_provider.h"
#include "app/providers/links/links_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/notifications_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/providers/sync_adapters.h"
#include "app/providers/sync_provider.h"
#include "app/providers/sync_provider_gate.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/providers/templates/templates_provider.h"
#include "app/providers/theme_provider.h"
#include "app/providers/trash/trash_provider.h"
#include "app/services/backend_api_service.h"
#include "app/services/home_widget_service.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/services/synced_file_cache.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

namespace {

// The journeys shorten the idle lock through the environment; it is never made longer than it is.
std::chrono::seconds appLockIdleTimeout() {
  constexpr std::chrono::seconds kDefault = AppLockProvider::kDefaultIdleTimeout;
  const char* text = std::getenv("QUORVEL_APP_LOCK_IDLE_SECONDS");
  if (!text || !*text) return kDefault;
  int64_t seconds = 0;
  const char* end = text + std::strlen(text);
  auto [at, error] = std::from_chars(text, end, seconds);
  // The whole text must be a number from 1 to the default. "30s" stops before the end, "0" is too
  // small and a value beyond int64_t gives an error, so each of them leaves the default in place.
  if (error != std::errc() || at != end || seconds < 1 || seconds > kDefault.count())
    return kDefault;
  return std::chrono::seconds(seconds);
}

}  // namespace

AppHolders::AppHolders() : AppHolders(Options{}) {}

// A store or sync from the options is borrowed, while an auth or account is taken over. The store
// need not be open yet: AppBootstrap opens it after construction, so a repository must not need
// its contents here.
AppHolders::AppHolders(Options options)
    : sync_(options.sync),
      extraModules_(std::move(options.extraModules)),
      store_(options.store ? options.store : &vurn::globalVurn()),
      storeFolder_(std::move(options.storeFolder)),
      secureStore_(options.secureStore) {
  // The window chrome's initialisation starts here, first, once the desktop module brings it.
  settings_ = std::make_unique<AppSettingsProvider>();
  AppLockProvider::Options lock;
  lock.secureStore = secureStore_;
  lock.idleTimeout = appLockIdleTimeout();
  lock.lifecycle = &lifecycle_;
  // A guest's changes are never uploaded, so none wait. Sync is made later, and not at all in
  // some test setups.
  lock.pendingUploads = [this] {
    // The lambda is made before auth_ and syncProvider_. As syncProvider_ is created after auth_,
    // testing it first keeps a null auth_ from being used during construction. With a sync given
    // in the options syncProvider_ stays null and the count is 0.
    if (!syncProvider_ || !auth_->isAuthenticated()) return 0;
    return static_cast<int>(syncProvider_->pendingUploadCount());
  };
  appLock_ = std::make_unique<AppLockProvider>(std::move(lock));
  // The saved theme is applied once the settings are loaded.
  theme_ = std::make_unique<ThemeProvider>();
  auth_ = options.auth ? std::move(options.auth) : std::make_unique<AuthProvider>();
  account_ = options.account ? std::move(options.account) : std::make_unique<AccountProvider>();
  projects_ = std::make_unique<ProjectsProvider>(std::make_unique<ProjectsRepository>(*store_));
  // Module holders, the pending AI change and the link and template repositories join here, in
  // the order tasks, AI change, notes, documents, events, scratchpad, links, templates.
  tasks_ = std::make_unique<TasksProvider>(std::make_unique<TasksRepository>(*store_));
  aiPendingChange_ = std::make_unique<AiPendingChangeProvider>();
  notes_ = std::make_unique<NotesProvider>(std::make_unique<NotesRepository>(*store_));
  documents_ = std::make_unique<DocumentsProvider>(std::make_unique<DocumentsRepository>(*store_));
  events_ = std::make_unique<EventsProvider>(
      std::make_unique<EventsRepository>(*store_), nullptr,
      std::make_unique<CalendarIntegrationsRepository>(*store_, secureStore_));
  scratchpad_ =
      std::make_unique<ScratchpadProvider>(std::make_unique<ScratchpadRepository>(*store_));
  // Tasks, notes and events go in through LinkSources::of; documents and pages are added below at
  // their module's index. The links work with raw pointers to these holders, so the holders are
  // made first.
  LinkSources linkSources = LinkSources::of(tasks_.get(), notes_.get(), events_.get());
  linkSources.holders[appModuleIndex(AppModule::documents)] = documents_.get();
  linkSources.items[appModuleIndex(AppModule::documents)] = [documents = documents_.get()] {
    return LinkSources::itemsFrom(documents->allItems(), &LinkSources::documentItem);
  };
  // Pages are linked and found by the ones shown: the selected project's, else all.
  const auto pages = static_cast<size_t>(appModuleIndex(AppModule::scratchpad));
  linkSources.holders[pages] = scratchpad_.get();
  linkSources.items[pages] = [scratchpad = scratchpad_.get()] {
    return LinkSources::itemsFrom(scratchpad->pages(), &LinkSources::pageItem);
  };
  links_ = std::make_unique<LinksProvider>(std::make_unique<ItemLinksRepository>(*store_),
                                           std::move(linkSources));
  templates_ =
      std::make_unique<TemplatesProvider>(std::make_unique<ItemTemplatesRepository>(*store_));
  // The trash works on the module providers' own repositories, so those providers must exist
  // first. After a change, onModuleChanged makes the provider concerned read its repository again.
  trash_ = std::make_unique<TrashProvider>(TrashSources{
      .tasks = tasks_->repository(),
      .notes = notes_->repository(),
      .documents = documents_->repository(),
      .events = events_->repository(),
      .links = links_->repository(),
      .onModuleChanged = [this](AppModule module) { reloadModule(module); },
      .isSignedIn = [this] { return auth_->holdsAccountSession(); }});

  // The hook is a static of BackendApiService, so it serves a single AppHolders at a time. The
  // lambda holds this, which is why the destructor clears it.
  BackendApiService::unauthorizedTokenHook = [this](const std::string& token) {
    routeUnauthorizedToken(token);
  };
  // Module holders are bound to the projects holder here, and the tasks holder to the account
  // e-mail (now and on every session change).
  tasks_->bindProjectsProvider(projects_.get());
  tasks_->bindAccountEmail(auth_->email());
  sessionConnection_ = auth_->addListener([this] {
    tasks_->bindAccountEmail(auth_->email());
    // The check of a restored session may answer after the account took the session over.
    if (auth_->isAuthenticated() && account_->accessToken() == auth_->accessToken()) {
      // While the account has not taken the session over, the tokens differ and nothing is applied
      // here; AppBootstrap::runPhases applies the report itself right after syncFromAuth.
      account_->applyReportedDeletion(auth_->reportedDeletion());
    }
  });
  notes_->bindProjectsProvider(projects_.get());
  documents_->bindProjectsProvider(projects_.get());
  events_->bindProjectsProvider(projects_.get());
  scratchpad_->bindProjectsProvider(projects_.get());

  NotificationsProviderDependencies reminders;
  reminders.auth = auth_.get();
  reminders.modules = {tasks_.get(), notes_.get(), events_.get()};
  reminders.lifecycle = &lifecycle_;
  reminders.isSignedIn = [this] { return isSignedIn(); };
  // No e-mail gives nullopt, not an empty string. Trimming and lowering the case make different
  // spellings of one address equal: " Ann " and "ann" both give "ann".
  reminders.readAccountEmail = [this]() -> std::optional<std::string> {
    if (!auth_->email()) return std::nullopt;
    return toLowerCase(trimUnicode(*auth_->email()));
  };
  reminders.readAccessToken = [this] { return auth_->accessToken(); };
  reminders.readTokenType = [this] { return auth_->tokenType(); };
  reminders.readAllTasks = [this] { return tasks_->allTasks(); };
  reminders.readAllNotes = [this] { return notes_->allNotes(); };
  reminders.readAllEvents = [this] { return events_->allEvents(); };
  reminders.layer = std::move(options.notificationLayer);
  notifications_ = std::make_unique<NotificationsProvider>(std::move(reminders));
  // A sync given in the options replaces all of this. syncProvider_ then stays null, so the other
  // uses of it in this file test it first.
  if (!sync_) {
    SyncProviderDependencies sync;
    sync.session = std::make_shared<AuthSyncSession>(*auth_);
    sync.settings = settings_.get();
    sync.profile = accountProfileSyncModule(*account_);
    // Module holders join the pass order here (tasks, notes, documents, events, scratchpad,
    // calendar links), with the notification steps and the linked-calendar import.
    sync.modules.push_back(tasksSyncModule(*tasks_));
    sync.modules.push_back(notesSyncModule(*notes_));
    sync.modules.push_back(documentsSyncModule(*documents_));
    sync.modules.push_back(eventsSyncModule(*events_));
    sync.modules.push_back(scratchpadSyncModule(*scratchpad_));
    sync.modules.push_back(calendarLinksSyncModule(*events_));
    sync.linkedCalendars = linkedCalendarSync(*events_);
    sync.notifications = notificationSyncSteps(*notifications_);
    syncProvider_ = std::make_unique<SyncProvider>(std::move(sync));
    syncGate_ = std::make_unique<SyncProviderGate>(*syncProvider_);
    sync_ = syncGate_.get();
  }
  desktopIntegration_ = std::make_unique<DesktopIntegrationProvider>(*settings_);
  invitations_ = std::make_unique<InvitationsProvider>();
  // This is connected here because notifications_ is built before desktopIntegration_. The
  // callback does not wait for the window: spawn runs the task on its own.
  notifications_->setShowWindow([this](std::string activationToken) {
    spawn(desktopIntegration_->showWindow(std::move(activationToken)), "showing the window");
  });
  resumeConnection_ = lifecycle_.addObserver([this](AppLifecycleState state) {
    if (state == AppLifecycleState::resumed && syncProvider_) syncProvider_->onAppResumed();
  });
}

// The hook and the resume observer go first, so no refused token or resume reaches objects being
// taken down. Reminders and sync are disposed before the modules they read. The session listener
// is cut before tasks_ is disposed because it calls into tasks_. The members themselves are
// destroyed only after this body.
AppHolders::~AppHolders() {
  BackendApiService::unauthorizedTokenHook = nullptr;
  resumeConnection_.disconnect();
  notifications_->dispose();
  if (syncProvider_) syncProvider_->dispose();
  sessionConnection_.disconnect();
  tasks_->dispose();
  notes_->dispose();
  documents_->dispose();
  scratchpad_->dispose();
}

NavigationProvider& AppHolders::navigation() {
  if (!navigation_) navigation_ = std::make_unique<NavigationProvider>();
  return *navigation_;
}

std::vector<std::shared_ptr<const DocumentItem>> AppHolders::documentItems() const {
  return documents_->allItems();
}

std::vector<std::shared_ptr<const ScratchpadPage>> AppHolders::scratchpadPages() const {
  // The pages the scratchpad shows: those of the selected project while one is selected.
  return scratchpad_->pages();
}

// Start-up loads and sets up the modules by this list, so a module left out gets no local data or
// settings from it. Each call builds a new vector, which lets AppBootstrap erase modules from its
// own copy.
std::vector<ModuleDataHolder*> AppHolders::dataModules() const {
  std::vector<ModuleDataHolder*> modules{tasks_.get(),      notes_.get(), documents_.get(),
                                         events_.get(),     scratchpad_.get(), links_.get(),
                                         templates_.get()};
  modules.insert(modules.end(), extraModules_.begin(), extraModules_.end());
  return modules;
}

namespace {

// An error thrown in these steps comes out at the co_await in openStore, where a filesystem_error
// is also recorded as the data folder problem.
Task<std::string> prepareManagedStoreFolder() {
  ManagedFileService& files = ManagedFileService::instance();
  files.init();
  co_await files.sweepRecordings();
  co_return co_await files.prepareVurnStoragePath();
}

// The store is a parameter because a coroutine copies its parameters into its frame, whereas the
// captures of a lambda that is itself a coroutine end with the lambda. localStateHolders()
// therefore calls this from a plain lambda.
Task<void> clearDownloadedFileCache(vurn::VurnImpl* store) {
  SyncedFileCache(*store).clear();
  co_return;
}

}  // namespace

Task<std::string> AppHolders::storeFolder() const {
  return storeFolder_ ? storeFolder_() : prepareManagedStoreFolder();
}

// The result borrows: its pointers and callbacks lead to members of this object, so it must not be
// used after the object is destroyed.
LocalStateHolders AppHolders::localStateHolders() const {
  LocalStateHolders holders;
  holders.auth = auth_.get();
  holders.account = account_.get();
  holders.settings = settings_.get();
  holders.projects = projects_.get();
  holders.appLock = appLock_.get();
  holders.modules = dataModules();
  holders.sync = sync_;
  holders.secureStore = secureStore_;
  holders.deleteAllManagedFiles = [] {
    return ManagedFileService::instance().deleteAllManagedFiles();
  };
  holders.clearFileCache = [store = store_] { return clearDownloadedFileCache(store); };
  holders.clearHomeWidget = [] { HomeWidgetService::instance().clear(); };
  holders.clearInvitations = [invitations = invitations_.get()] { invitations->clearLocalData(); };
  return holders;
}

bool AppHolders::isSignedIn() const { return auth_->isAuthenticated(); }

void AppHolders::reloadModule(AppModule module) {
  switch (module) {
    case AppModule::tasks:
      tasks_->reloadFromRepository();
      break;
    case AppModule::notes:
      notes_->reloadFromRepository();
      break;
    case AppModule::documents:
      documents_->reloadFromRepository();
      break;
    case AppModule::events:
      events_->reloadFromRepository();
      break;
    case AppModule::scratchpad:
      // The trash is given no scratchpad repository, so it has no change to report for this
      // module.
      break;
  }
}

// The token is taken by value and moved into the task, since the reference the hook receives may
// end before the task does. The caller does not wait for the outcome.
void AppHolders::routeUnauthorizedToken(std::string token) {
  spawn(auth_->handleRevokedToken(std::move(token)), "ending a revoked session");
}

}  // namespace quorvel
