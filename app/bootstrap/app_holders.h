#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sigc++/sigc++.h>

#include "app/bootstrap/local_app_state_service.h"
#include "app/common/state/app_lifecycle.h"
#include "app/models/app_module.h"
#include "app/providers/account_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/module_data_holder.h"

namespace quorvel {

namespace vurn {
class VurnImpl;
}

class AiPendingChangeProvider;
class AppLockProvider;
class AppSettingsProvider;
class DesktopIntegrationProvider;
class DocumentsProvider;
struct DocumentItem;
struct ScratchpadPage;
class EventsProvider;
class InvitationsProvider;
class LinksProvider;
class TemplatesProvider;
class TrashProvider;
class NavigationProvider;
class NotesProvider;
class NotificationLayer;
class NotificationsProvider;
class PlatformSecureStore;
class ProjectsProvider;
class ScratchpadProvider;
class SyncProvider;
class TasksProvider;
class ThemeProvider;

// Every long-lived state holder of the application, built once and wired to each other; they live
// for the whole process and are empty until start-up loads them.
//
// A module joins in three lines: its holder is made here (in the place the module order gives
// it), it is bound to the projects holder, and it is added to dataModules(); from then on start-up
// loads it in phase 2, the sign-in seeding reloads it and the sign-out wipe clears it.
class AppHolders {
 public:
  struct Options {
    // Null: the real ones.
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<AccountProvider> account;
    // Null: the process-wide store.
    vurn::VurnImpl* store = nullptr;
    // Empty: the folder "vurn" that the managed-file service prepares.
    std::function<Task<std::string>()> storeFolder;
    PlatformSecureStore* secureStore = nullptr;
    // Null: the sync engine.
    SyncGate* sync = nullptr;
    // Added after the built-in module holders (tests).
    std::vector<ModuleDataHolder*> extraModules;
    // Null: the desktop's notification service.
    std::shared_ptr<NotificationLayer> notificationLayer;
  };

  AppHolders();
  explicit AppHolders(Options options);
  ~AppHolders();
  AppHolders(const AppHolders&) = delete;
  AppHolders& operator=(const AppHolders&) = delete;

  ThemeProvider& theme() const { return *theme_; }
  AppSettingsProvider& settings() const { return *settings_; }
  AppLockProvider& appLock() const { return *appLock_; }
  DesktopIntegrationProvider& desktopIntegration() const { return *desktopIntegration_; }
  AuthProvider& auth() const { return *auth_; }
  AccountProvider& account() const { return *account_; }
  ProjectsProvider& projects() const { return *projects_; }
  TasksProvider& tasks() const { return *tasks_; }
  AiPendingChangeProvider& aiPendingChange() const { return *aiPendingChange_; }
  NotesProvider& notes() const { return *notes_; }
  DocumentsProvider& documents() const { return *documents_; }
  EventsProvider& events() const { return *events_; }
  ScratchpadProvider& scratchpad() const { return *scratchpad_; }
  LinksProvider& links() const { return *links_; }
  TemplatesProvider& templates() const { return *templates_; }
  TrashProvider& trash() const { return *trash_; }
  NotificationsProvider& notifications() const { return *notifications_; }
  InvitationsProvider& invitations() const { return *invitations_; }
  // The window reports to it; reminders, sync and the app lock follow it.
  AppLifecycle& lifecycle() { return lifecycle_; }
  SyncGate* sync() const { return sync_; }
  // Null when a test gave its own gate.
  SyncProvider* syncProvider() const { return syncProvider_.get(); }
  // Made the first time it is read.
  NavigationProvider& navigation();
  bool hasNavigation() const { return navigation_ != nullptr; }

  // The live documents and scratchpad pages, for the overviews; none until their holders keep them.
  std::vector<std::shared_ptr<const DocumentItem>> documentItems() const;
  std::vector<std::shared_ptr<const ScratchpadPage>> scratchpadPages() const;

  // In module-bar order, then links and templates.
  std::vector<ModuleDataHolder*> dataModules() const;

  vurn::VurnImpl& store() const { return *store_; }
  Task<std::string> storeFolder() const;
  LocalStateHolders localStateHolders() const;

  // Signed in to an account (a guest session is not).
  bool isSignedIn() const;
  // The backend's revoked-token hook: ends the session without waiting.
  void routeUnauthorizedToken(std::string token);
  // A module's holder reads its boxes again (the trash changed them); nothing for the scratchpad.
  void reloadModule(AppModule module);

 private:
  AppLifecycle lifecycle_;
  sigc::connection resumeConnection_;
  std::unique_ptr<AppSettingsProvider> settings_;
  std::unique_ptr<AppLockProvider> appLock_;
  std::unique_ptr<ThemeProvider> theme_;
  std::unique_ptr<AuthProvider> auth_;
  std::unique_ptr<AccountProvider> account_;
  std::unique_ptr<ProjectsProvider> projects_;
  std::unique_ptr<TasksProvider> tasks_;
  // After the tasks holder: its undo callbacks write through it.
  std::unique_ptr<AiPendingChangeProvider> aiPendingChange_;
  sigc::connection sessionConnection_;
  std::unique_ptr<NotesProvider> notes_;
  std::unique_ptr<DocumentsProvider> documents_;
  std::unique_ptr<EventsProvider> events_;
  std::unique_ptr<ScratchpadProvider> scratchpad_;
  std::unique_ptr<LinksProvider> links_;
  std::unique_ptr<TemplatesProvider> templates_;
  std::unique_ptr<TrashProvider> trash_;
  std::unique_ptr<NotificationsProvider> notifications_;
  std::unique_ptr<SyncProvider> syncProvider_;
  std::unique_ptr<SyncGate> syncGate_;
  SyncGate* sync_ = nullptr;
  std::unique_ptr<DesktopIntegrationProvider> desktopIntegration_;
  std::unique_ptr<NavigationProvider> navigation_;
  std::unique_ptr<InvitationsProvider> invitations_;

  std::vector<ModuleDataHolder*> extraModules_;
  vurn::VurnImpl* store_;
  std::function<Task<std::string>()> storeFolder_;
  PlatformSecureStore* secureStore_;
};

}  // namespace quorvel
