/*
 * Builds the widget tree at the top of the window and hands the application's holders to the pages
 * that need them. createApplicationRoot readies the toolkit bindings, makes a QuorvelBootstrapApp
 * and puts a lock gate around it. The constructor makes the root view from callbacks that open
 * pages on demand, connects listeners to the settings, the sign-in and the start-up, and then
 * schedules the start-up run. Language changes go through followSettings into the catalog_ handed
 * to the pages. The AppHolders object is borrowed throughout, so it has to outlive the widgets.
 */
#include "app/ui/views/root/quorvel_bootstrap_app.h"

#include <mutex>
#include <vector>

#include "app/bootstrap/app_holders.h"
#include "app/bootstrap/formatting_locale.h"
#include "app/common/async/spawn.h"
#include "app/common/locale/language_codes.h"
#include "app/l10n/localizations_lookup.h"
#include "app/providers/ai/ai_pending_change_provider.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/desktop_integration_provider.h"
#include "app/providers/documents/documents_provider.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/links/links_provider.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/providers/templates/templates_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/app_lock/app_lock_gate.h"
#include "app/ui/components/common/avatar_picture.h"
#include "app/ui/components/common/desktop_facades.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/theme_binding.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/shell/desktop_text_scale.h"
#include "app/ui/views/account/account_view.h"
#include "app/ui/views/account/data_portability_view.h"
#include "app/ui/views/account/two_factor_panel.h"
#include "app/ui/views/invitations/invitations_view.h"
#include "app/ui/views/overview/global_search_view.h"
#include "app/ui/views/overview/today_view.h"
#include "app/ui/views/overview/weekly_review_view.h"
#include "app/ui/views/root/app_root_view.h"
#include "app/ui/views/scratchpad/scratchpad_sheet.h"
#include "app/ui/views/settings/view_settings_dialogs.h"

namespace quorvel::ui {

namespace {

std::string screenLanguage(const AppSettingsProvider& settings) {
  return resolveScreenLanguage(settings.appLanguage(), systemPreferredLocales());
}

}  // namespace

// Members are initialised in the order the header declares them, and root_ comes after bootstrap_,
// catalog_ and themeBinding_. The root view is therefore destroyed before the objects it was
// given; moving root_ up in the class would undo that.
QuorvelBootstrapApp::QuorvelBootstrapApp(AppHolders& holders, ScheduleAfterFirstFrame schedule)
    : holders_(holders),
      bootstrap_(holders),
      desktopStarter_(holders.desktopIntegration()),
      catalog_(screenLanguage(holders.settings())) {
  set_name("quorvel-root");
  get_style_context()->add_class("app-root");
  // Set before the root view is made, so dates formatted while it is built already follow the
  // catalog's language.
  setFormattingLocale(catalog_.language());
  textScale_ = std::make_unique<DesktopTextScale>();
  themeBinding_ = std::make_unique<ThemeBinding>(holders_.theme(), *this);
  root_ = std::make_unique<AppRootView>(
      holders_.auth(), bootstrap_, catalog_, [&holders] { return holders.localStateHolders(); },
      [this, &holders] {
        // The body runs when the root view calls for the main page's holders. The page openers
        // below use root_, which is assigned only after AppRootView's constructor has returned, so
        // none of them may be called from within that constructor.
        MainViewHolders main{holders.settings(), holders.navigation(), holders.auth(),
                             holders.syncProvider()};
        main.showToday = [this, &holders](bool week, std::function<void()> closed) {
          TodayServices today{holders.tasks(), holders.events(), holders.navigation(),
                              catalog_,        &holders.notes(), desktopUrlOpener()};
          today.settings = &holders.settings();
          today.openWeeklyReview = [this, &holders](Gtk::Widget& context) {
            WeeklyReviewServices review{holders.tasks(), holders.projects(), holders.settings(),
                                        holders.navigation(), catalog_};
            review.notes = &holders.notes();
            review.events = &holders.events();
            // Documents and scratchpad pages go in as callables, so the review gets the lists as
            // they stand when it asks, not as they were when it was opened.
            review.documents = [&holders] { return holders.documentItems(); };
            review.scratchpadPages = [&holders] { return holders.scratchpadPages(); };
            review.scratchpadChanges = &holders.scratchpad();
            WeeklyReviewView::open(context, std::move(review));
          };
          today.invitations = &holders.invitations();
          today.openInvitations = [this](Gtk::Widget& context) { openInvitations(context); };
          TodayView::show(*root_, std::move(today), week ? TodayTab::week : TodayTab::today,
                          std::move(closed));
        };
        main.account = &holders.account();
        main.openAccount = [this, &holders] {
          AccountViewHolders account{holders.auth(), holders.account()};
          account.stats = {&holders.tasks(), &holders.notes(), &holders.events()};
          account.sync = holders.syncProvider();
          account.appLock = &holders.appLock();
          account.localState = [&holders] { return holders.localStateHolders(); };
          account.showSignIn = [this] { root_->showDefaultLogin(); };
          account.urlOpener = desktopUrlOpener();
          account.openYourData = [this, &holders](Gtk::Widget& context) {
            DataPortabilityView::show(context, {holders.tasks(), holders.notes(),
                                                holders.documents(), holders.events(), catalog_});
          };
          account.trash = &holders.trash();
          account.openOptions = [this](Gtk::Widget& context) {
            showViewOptionsDialog(context, settingsDialogServices());
          };
          account.openInvitations = [this](Gtk::Widget& context) { openInvitations(context); };
          openAccountView(*root_, std::move(account), catalog_, WindowChrome::shared());
        };
        main.projects = &holders.projects();
        main.events = &holders.events();
        main.links = &holders.links();
        main.templates = &holders.templates();
        main.tasks = &holders.tasks();
        main.notes = &holders.notes();
        main.documents = &holders.documents();
        main.scratchpad = &holders.scratchpad();
        main.aiPendingChange = &holders.aiPendingChange();
        main.chrome = &WindowChrome::shared();
        main.notifications = &holders.notifications();
        main.appLock = &holders.appLock();
        main.invitations = &holders.invitations();
        main.showTwoFactorPrompt = [this, &holders](Gtk::Widget& context) {
          return showTwoFactorPrompt(&context, &holders.account(), &catalog_);
        };
        main.showSearch = [this, &holders](AppModule module) {
          GlobalSearchView::show(
              *this,
              {catalog_, holders.navigation(), holders.links().sources(), holders.syncProvider()},
              module);
        };
        // Every module holder drops its references before a project goes.
        main.projectClearers.push_back(
            [&tasks = holders.tasks()](const std::string& id, std::function<void()> done) {
              tasks.clearProjectReferences(id, std::move(done));
            });
        main.projectClearers.push_back(
            [&notes = holders.notes()](const std::string& id, std::function<void()> done) {
              notes.clearProjectReferences(id, std::move(done));
            });
        main.projectClearers.push_back(
            [&documents = holders.documents()](const std::string& id, std::function<void()> done) {
              documents.clearProjectReferences(id, std::move(done));
            });
        main.projectClearers.push_back(
            [&events = holders.events()](const std::string& id, std::function<void()> done) {
              // This call takes no callback, so done is called here as soon as it returns, and
              // likewise for the scratchpad below. The three clearers above pass done on instead.
              events.clearProjectReferences(id);
              done();
            });
        main.projectClearers.push_back([&scratchpad = holders.scratchpad()](
                                           const std::string& id, std::function<void()> done) {
          scratchpad.clearProjectReferences(id);
          done();
        });
        main.showSettings = [this] { showViewOptionsDialog(*root_, settingsDialogServices()); };
        return main;
      },
      &WindowChrome::shared(),
      [&holders](AuthenticatedSessionSeedMode mode) {
        return LocalAppStateService::prepareForAuthenticatedProviders(holders.localStateHolders(),
                                                                      mode);
      });
  // The route is a widget owned by root_, not by the overlay, which is why the destructor pops it
  // before the members go.
  pushRoute(*root_);
  root_->show();

  bootstrap_.setLeaveRevokedSession([this] { leaveRevokedSession(); });
  // The file chooser is looked up when a picture is picked: the plugins may come after this.
  holders_.account().setAvatarFilePicker(
      [this] { return avatarFilePicker(desktopFileDialog(), catalog_)(); });
  // An ordinary settings change is not forced: through followSettings it reaches the desktop
  // starter only if it changed the language. The ready signal is forced, so the starter gets an
  // update even when the language stayed the same.
  settingsListener_ = holders_.settings().addListener([this] { followSettings(false); });
  readyListener_ = bootstrap_.signalReady().connect([this] {
    followSettings(true);
    // A setting not kept was told before the start knew why: the root view says it now.
    if (bootstrap_.dataFolderProblem()) snackBars().clear();
  });
  // The tray and the other desktop ties start once the start is over: loading their libraries
  // before would hold up the first page.
  finishedListener_ = bootstrap_.signalFinished().connect([this] {
    desktopStarter_.update(true, &catalog_.l10n());
    if (takeScratchpadLostAtExit())
      snackBars().show(SnackBar{.text = catalog_.l10n().scratchpadLostAtExitMessage()});
  });
  // A setting or a sign-in that will not survive a restart is told, not only logged; where the
  // data folder cannot be used at all, the root view says so and why instead.
  settingsWriteFailed_ = holders_.settings().signalWriteFailed().connect([this] {
    if (!bootstrap_.dataFolderProblem())
      snackBars().show(SnackBar{.text = catalog_.l10n().settingsNotKeptMessage()});
  });
  sessionPersistFailed_ = holders_.auth().signalPersistFailed().connect(
      [this] { snackBars().show(SnackBar{.text = catalog_.l10n().signInNotKeptMessage()}); });

  // The modules not shown load once the page start-up leads to is drawn.
  bootstrap_.setFrameScheduler(schedule);
  // This comes last so that the listeners above are in place before start-up can signal anything.
  // The callback may fire after the widget is gone, and the weak pointer tells it so: the
  // destructor resets alive_, the sole owner, and `this` is then left alone.
  schedule([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.expired()) return;
    spawn(bootstrap_.run(), "start-up");
  });
}

// alive_ goes first, so a pending first-frame callback finds it expired. The connections are cut
// by hand because a sigc::connection does not disconnect when it is destroyed, and the lambdas
// behind them hold a bare `this`.
QuorvelBootstrapApp::~QuorvelBootstrapApp() {
  alive_.reset();
  settingsListener_.disconnect();
  readyListener_.disconnect();
  finishedListener_.disconnect();
  settingsWriteFailed_.disconnect();
  sessionPersistFailed_.disconnect();
  // The account holder lives on after this widget, and its picker lambda holds `this`; an empty
  // function takes its place.
  holders_.account().setAvatarFilePicker({});
  if (root_) popRoute();
}

void QuorvelBootstrapApp::openInvitations(Gtk::Widget& context) {
  InvitationsView::show(context, {holders_.invitations(), holders_.auth(), catalog_,
                                  holders_.syncProvider(), &WindowChrome::shared()});
}

// Runs on settings changes and when start-up signals ready. `force` means the desktop starter is
// updated even without a new language. With the catalog in "en" and "de" now chosen, the locale
// and the catalog switch to "de" and force becomes true; with "en" still chosen and force false,
// only the theme values are brought up to date.
void QuorvelBootstrapApp::followSettings(bool force) {
  UiTheme& ui = UiTheme::instance();
  ui.setColorStyle(holders_.settings().colorStyle());
  // What the kit's primitives read: the dialogs' insets and the add buttons' gesture.
  ui.setDesktopLayoutBreakpoint(holders_.settings().desktopLayoutBreakpoint());
  if (ui.addButtonGesture() != holders_.settings().addButtonGesture())
    ui.setAddButtonGesture(holders_.settings().addButtonGesture());
  // The formatting locale changes before the screens relabel, so dates they format follow too.
  const std::string language = screenLanguage(holders_.settings());
  if (language != catalog_.language()) {
    setFormattingLocale(language);
    catalog_.setLanguage(language);
    force = true;
  }
  // Before start-up is over this passes false, so a language change during start-up does not count
  // as the signal to start the desktop ties; the finished listener passes true.
  if (force) desktopStarter_.update(bootstrap_.finished(), &catalog_.l10n());
}

SettingsDialogServices QuorvelBootstrapApp::settingsDialogServices() {
  return {holders_.settings(), holders_.theme(), catalog_, &holders_.events(),
          &holders_.desktopIntegration()};
}

void QuorvelBootstrapApp::leaveRevokedSession() {
  AuthProvider& auth = holders_.auth();
  // The flag is the guard: a call that comes when no session was revoked, or after an earlier call
  // cleared the flag, returns here and leaves the open pages as they are.
  if (!auth.sessionRevoked()) return;
  // Cleared first: the notifications that follow do not leave again.
  auth.clearSessionRevoked();
  // Every page and dialog goes; a fresh default sign-in view takes the whole stack.
  root_->showDefaultLogin();
  snackBars().show(SnackBar{.text = catalog_.l10n().sessionExpiredMessage()});
}

// Collects the overlays below `root` with an explicit stack, then tells them in a second pass, so
// a handler that changes the widget tree cannot disturb the walk. A widget leaves the stack before
// its children go on, so an outer overlay is told before those inside it; among siblings the last
// is visited first.
void windowClosing(GtkWidget* root) {
  if (!root) return;
  std::vector<AppOverlay*> overlays;
  // Glib::wrap gives back the C++ object that already belongs to the C widget, which is what lets
  // the dynamic_cast below recognise an AppOverlay.
  std::vector<Gtk::Widget*> stack{Glib::wrap(root)};
  while (!stack.empty()) {
    Gtk::Widget* widget = stack.back();
    stack.pop_back();
    if (auto* overlay = dynamic_cast<AppOverlay*>(widget)) overlays.push_back(overlay);
    if (auto* container = dynamic_cast<Gtk::Container*>(widget)) {
      for (Gtk::Widget* child : container->get_children()) stack.push_back(child);
    }
  }
  for (AppOverlay* overlay : overlays) overlay->windowClosing();
}

// Registers gtkmm's type wrappers, which C++ widgets need when no Gtk::Main or Gtk::Application
// object has done so. The once_flag lets it be called for each new root: the first call does the
// work and later ones pass through.
void prepareToolkitBindings() {
  static std::once_flag made;
  std::call_once(made, [] { Gtk::Main::init_gtkmm_internals(); });
}

// Both widgets are managed, so their lifetime belongs to whatever container takes them; the caller
// gets the gate without one and has to place it. `holders` is captured by reference in the exits
// and must outlive the returned widget.
GtkWidget* createApplicationRoot(AppHolders& holders, ScheduleAfterFirstFrame schedule,
                                 std::function<void()> startOver) {
  prepareToolkitBindings();
  auto* app = Gtk::manage(new QuorvelBootstrapApp(holders, std::move(schedule)));
  // An empty startOver is not connected, because calling an empty std::function throws. sigc runs
  // slots in the order they were connected, so startOver comes after the constructor's own
  // finished listener has updated the desktop ties.
  if (startOver) app->bootstrap().signalFinished().connect(std::move(startOver));
  // Settings written just before the window closes reach the disk before the process ends.
  app->signal_unrealize().connect([] { preferenceStore().flush(); });
  app->show();
  AppLockExits exits;
  exits.signOut = [&holders] { return holders.auth().signOut(); };
  exits.showSignIn = [app] { app->rootView().showDefaultLogin(); };
  exits.clearLocalData = [&holders] {
    return LocalAppStateService::clearForSignedOutProviders(holders.localStateHolders());
  };
  auto* gate =
      Gtk::manage(new AppLockGate(*app, holders.appLock(), app->catalog(), std::move(exits)));
  gate->show();
  return GTK_WIDGET(gate->gobj());
}

}  // namespace quorvel::ui
