/*
 * Picks the one top-level screen that fills the window and swaps it when start-up or the session
 * changes. Notifications from the auth provider and the bootstrap enter through refresh(), while
 * the show methods first set `preparing_`, `registering_` or `loginParams_`. Both ask wanted() for
 * the screen that this state calls for and pass it to switchTo(), where the old view is torn down
 * and the new one built. State must therefore be set before wanted() is asked. Password recovery
 * and the two-factor challenge are pushed as pages above and leave `shown_` alone.
 */
#include "app/ui/views/root/app_root_view.h"

#include "app/bootstrap/app_bootstrap.h"
#include "app/bootstrap/local_app_state_service.h"
#include "app/providers/auth_provider.h"
#include "app/ui/components/ai/ai_pending_change_overlay.h"
#include "app/ui/components/auth/auth_frame.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/shell/deferred_module_page.h"
#include "app/ui/shell/window_title_strip.h"
#include "app/ui/views/auth/auth_page.h"
#include "app/ui/views/auth/login_view.h"
#include "app/ui/views/auth/password_recovery_view.h"
#include "app/ui/views/auth/register_view.h"
#include "app/ui/views/auth/two_factor_challenge_view.h"
#include "app/ui/views/documents/documents_module_page.h"
#include "app/ui/views/events/events_module_page.h"
#include "app/ui/views/notes/notes_module_page.h"
#include "app/ui/views/root/data_folder_problem_view.h"
#include "app/ui/views/root/main_view.h"
#include "app/ui/views/root/startup_view.h"
#include "app/ui/views/scratchpad/scratchpad_module_page.h"
#include "app/ui/views/tasks/tasks_module_page.h"

namespace quorvel::ui {

namespace {

// Frames the window like a desktop that draws its own title bar.
WindowChrome& plainChrome() {
  // Made on first use, shared by the roots built without a chrome and never deleted, so the
  // reference kept in `chrome_` stays valid for as long as the root lives.
  static WindowChrome* plain = new WindowChrome(false);
  return *plain;
}

}  // namespace

AppRootView::AppRootView(AuthProvider& auth, AppBootstrap& bootstrap, const CatalogHolder& catalog,
                         std::function<LocalStateHolders()> localState,
                         std::function<MainViewHolders()> mainHolders, WindowChrome* chrome,
                         AccountSyncLoadingView::Prepare prepare)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      auth_(auth),
      bootstrap_(bootstrap),
      catalog_(catalog),
      localState_(std::move(localState)),
      mainHolders_(std::move(mainHolders)),
      chrome_(chrome ? *chrome : plainChrome()),
      prepare_(std::move(prepare)) {
  set_name("app-root-view");
  get_style_context()->add_class("app-root");
  authListener_ = auth_.addListener([this] { refresh(); });
  readyListener_ = bootstrap_.signalReady().connect([this] { refresh(); });
  // `shown_` is still empty here, so switchTo() cannot return early and the root has content from
  // the start.
  refresh();
}

AppRootView::~AppRootView() {
  // These callbacks capture `this` in plain lambdas, which sigc++ does not track: one left
  // connected would run on a destroyed view.
  authListener_.disconnect();
  readyListener_.disconnect();
  takeOverLater_.disconnect();
  lateSwitch_.disconnect();
  mainAfterPreparation_.disconnect();
  routeChange_.disconnect();
  if (tookOver_) chrome_.giveBack();
}

void AppRootView::on_map() {
  Gtk::Box::on_map();
  // Every screen, the first included, sits under the same title row. The window's frame changes
  // once its own mapping is over: GTK cannot redecorate a window in the middle of it.
  if (tookOver_ || !chrome_.usesHeaderBar() || takeOverLater_.connected()) return;
  // Mapping and parent are checked again because both may have changed before the loop is idle.
  // Returning false ends the source, so a later mapping can queue a new one.
  takeOverLater_ = Glib::signal_idle().connect([this] {
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (get_mapped() && window && !tookOver_) {
      chrome_.takeOver(*window);
      tookOver_ = true;
    }
    return false;
  });
}

void AppRootView::on_unmap() {
  // A takeover still queued must not frame the window for a view that is no longer mapped.
  takeOverLater_.disconnect();
  if (tookOver_) {
    tookOver_ = false;
    chrome_.giveBack();
  }
  Gtk::Box::on_unmap();
}

// The order of the tests is the priority. Preparation needs an authenticated account, not just a
// session: if the user signs out while `preparing_` is set, that test fails, hasSession() fails
// too, and the result is the sign-in or registration screen.
AppRootView::Shown AppRootView::wanted() const {
  if (!bootstrap_.ready()) return Shown::startup;
  if (bootstrap_.dataFolderProblem()) return Shown::dataFolderProblem;
  if (preparing_ && auth_.isAuthenticated()) return Shown::preparing;
  if (auth_.hasSession()) return Shown::main;
  return registering_ ? Shown::registration : Shown::login;
}

AuthFrame* AppRootView::authFrame() const { return authPage_ ? &authPage_->authFrame() : nullptr; }

void AppRootView::refresh() {
  const Shown next = wanted();
  // A guest session is not authenticated, so it skips this branch and opens the main view at once.
  if (shown_ == Shown::login && next == Shown::main && auth_.isAuthenticated()) {
    // The sign-in view goes on to the account preparation right after this notification; only a
    // session that no view took up opens the main view directly.
    if (!lateSwitch_.connected()) {
      lateSwitch_ = Glib::signal_idle().connect([this] {
        // Asks wanted() again instead of using `next`, since the state may have moved on by the
        // time the loop is idle.
        switchTo(wanted());
        return false;
      });
    }
    return;
  }
  switchTo(next);
}

void AppRootView::replaceRouteStack() {
  AppOverlay* overlay = AppOverlay::of(*this);
  if (!overlay) return;
  // Null when no page route holds this view; the pops then go on until a single route is left.
  PageRoute* own = PageRoute::of(*this);
  while (overlay->routeCount() > 1 && overlay->currentRoute() != own) overlay->popRoute();
  // Popping stops at this view's own route, so the dialogs that belong to that route have to be
  // dismissed separately.
  if (own) overlay->dismissModalsOf(*own);
}

void AppRootView::showPreparation(AuthenticatedSessionSeedMode seedMode) {
  lateSwitch_.disconnect();
  // Set before wanted() is asked, which gives the preparation only while this holds a value. The
  // rebuild is forced below so that a second call starts over with its own seed mode.
  preparing_ = seedMode;
  replaceRouteStack();
  switchTo(wanted(), true);
}

void AppRootView::showDefaultLogin() { showLogin({}); }

void AppRootView::showLogin(LoginViewParams params) {
  // Drops the queued switches, so that none of them replaces the new sign-in view a moment later.
  lateSwitch_.disconnect();
  mainAfterPreparation_.disconnect();
  routeChange_.disconnect();
  preparing_.reset();
  registering_ = false;
  loginParams_ = std::make_unique<LoginViewParams>(std::move(params));
  replaceRouteStack();
  const Shown next = wanted();
  // Only the sign-in view is rebuilt by force. While a session holds, `next` is the main view, and
  // one already shown stays as it is.
  switchTo(next, next == Shown::login);
}

void AppRootView::showRegistration() {
  // Takes effect only where wanted() gets past start-up, a folder problem and any session.
  registering_ = true;
  switchTo(wanted());
}

void AppRootView::showAuthPage(std::unique_ptr<AuthPage> page) {
  // `content_` owns the page; this plain pointer is taken before the move and cleared by
  // switchTo() when the page goes.
  authPage_ = page.get();
  content_ = std::move(page);
}

void AppRootView::changeLater(std::function<void()> change) {
  // One change can wait at a time: a second request made before the loop is idle cancels the
  // first, so the last one wins.
  routeChange_.disconnect();
  routeChange_ = Glib::signal_idle().connect([change = std::move(change)] {
    change();
    return false;
  });
}

void AppRootView::openPasswordRecovery() {
  pushPage<bool>(
      *this,
      [this](PageHandle<bool>& page) -> Gtk::Widget* {
        // The view holds only a weak handle to its page, so its close request does not keep the
        // page alive.
        auto* recovery =
            new PasswordRecoveryView(auth_, catalog_, [weak = page.weak()] { closeIfOpen(weak); });
        // Ownership passes from the unique_ptr to the container that will hold the managed widget.
        return Gtk::manage(
            makeAuthPage(recovery, &AppLocalizations::passwordRecovery, chrome_, catalog_)
                .release());
      },
      nullptr);
}

void AppRootView::openTwoFactorChallenge(AuthenticatedSessionSeedMode seedMode) {
  // Escape and the back button go through the view, which refuses while a call runs; the slot
  // empties itself when the view goes.
  auto back = std::make_shared<sigc::slot<bool()>>();
  // The options are made before the view exists, so they share `back` with the builder below,
  // which fills it in. While it is empty, going back does nothing.
  PageRouteOptions options;
  options.onBack = [back] {
    if (*back) (*back)();
  };
  pushPage<bool>(
      *this,
      [this, seedMode, back](PageHandle<bool>& page) -> Gtk::Widget* {
        TwoFactorChallengeRoutes routes;
        routes.openPreparation = [this](AuthenticatedSessionSeedMode mode) {
          showPreparation(mode);
        };
        routes.close = [weak = page.weak()] { closeIfOpen(weak); };
        auto* view = Gtk::manage(
            new TwoFactorChallengeView(auth_, catalog_, seedMode, std::move(routes), chrome_));
        *back = sigc::mem_fun(*view, &TwoFactorChallengeView::back);
        return view;
      },
      nullptr, std::move(options));
}

void AppRootView::openMainAfterPreparation() {
  // Not inside the handler of the button that asked: the view goes with the switch.
  if (mainAfterPreparation_.connected()) return;
  mainAfterPreparation_ = Glib::signal_idle().connect([this] {
    // The preparation may have ended in the meantime: a sign-out leads through refresh() to
    // switchTo(), which clears `preparing_`, and this callback then has nothing to do.
    if (!preparing_) return false;
    // Cleared before wanted() is asked, which would otherwise answer with the preparation again.
    preparing_.reset();
    replaceRouteStack();
    switchTo(wanted());
    return false;
  });
}

void AppRootView::switchTo(Shown next, bool rebuild) {
  lateSwitch_.disconnect();
  if (next != Shown::preparing) preparing_.reset();
  // A notification that changes nothing ends here. An auth change that still calls for the sign-in
  // view, for example, keeps the shown one along with what was typed into it.
  if (shown_ == next && !rebuild) return;
  aiPendingOverlay_.reset();
  if (content_) remove(*content_);
  // The content goes before `startupView_` and `preparationView_`, because the title strip in it
  // was given those views by reference. The plain pointers cleared next point into the content as
  // well.
  content_.reset();
  authPage_ = nullptr;
  loginView_ = nullptr;
  registerView_ = nullptr;
  startupView_.reset();
  preparationView_.reset();
  // Without this, signing out after a registration that led to a session would bring back the
  // registration instead of the sign-in view.
  if (next != Shown::registration) registering_ = false;
  switch (next) {
    case Shown::startup:
      startupView_ = std::make_unique<StartupView>();
      content_ = std::make_unique<WindowTitleStrip>(
          *startupView_, true, UiTheme::instance().theme().scaffoldBackground, chrome_, catalog_);
      break;
    case Shown::dataFolderProblem: {
      // wanted() gives this case only when the bootstrap reports a problem, so the value is there
      // to read.
      const auto& problem = *bootstrap_.dataFolderProblem();
      startupView_ =
          std::make_unique<DataFolderProblemView>(catalog_, problem.folder, problem.error);
      content_ = std::make_unique<WindowTitleStrip>(
          *startupView_, true, UiTheme::instance().theme().scaffoldBackground, chrome_, catalog_);
      break;
    }
    case Shown::main: {
      MainViewHolders holders = mainHolders_();
      // Each module page is built when it is first shown: a start builds only the one it shows.
      MainView::ModulePages pages;
      // A page waits for its module's data: start-up reads the modules not shown after the first
      // page is drawn.
      auto defer = [&pages, &bootstrap = bootstrap_](AppModule module,
                                                     DeferredModulePage::Build build) {
        DeferredModulePage::DataReady ready{
            [&bootstrap, module] { return bootstrap.moduleLoaded(module); },
            &bootstrap.signalModulesLoaded()};
        pages[static_cast<size_t>(appModuleIndex(module))] =
            std::make_unique<DeferredModulePage>(std::move(build), std::move(ready));
      };
      const CatalogHolder& catalog = catalog_;
      // A module without holders leaves its slot empty, and MainView fills it with an empty module
      // page. The build callbacks copy `holders` because they run after this function has
      // returned.
      if (holders.tasks != nullptr) {
        defer(AppModule::tasks,
              [holders, &catalog] { return TasksModulePage::forMainView(holders, catalog); });
      }
      if (holders.notes != nullptr) {
        defer(AppModule::notes,
              [holders, &catalog] { return NotesModulePage::forMainView(holders, catalog); });
      }
      if (holders.documents != nullptr) {
        defer(AppModule::documents,
              [holders, &catalog] { return DocumentsModulePage::forMainView(holders, catalog); });
      }
      if (holders.events != nullptr) {
        defer(AppModule::events,
              [holders, &catalog] { return EventsModulePage::forMainView(holders, catalog); });
      }
      // Needs the projects too: a scratchpad without them also leaves the slot empty.
      if (holders.scratchpad != nullptr && holders.projects != nullptr) {
        defer(AppModule::scratchpad,
              [holders, &catalog] { return ScratchpadModulePage::forMainView(holders, catalog); });
      }
      content_ = std::make_unique<MainView>(holders, catalog_, std::move(pages));
      // Outside a window's overlay (a view under test) there is no card layer.
      AppOverlay* overlay = AppOverlay::of(*this);
      if (holders.aiPendingChange != nullptr && overlay != nullptr) {
        aiPendingOverlay_ =
            std::make_unique<AiPendingChangeOverlay>(*overlay, *holders.aiPendingChange, catalog_);
      }
      break;
    }
    case Shown::login: {
      LoginViewRoutes routes;
      routes.openPreparation = [this](AuthenticatedSessionSeedMode mode) { showPreparation(mode); };
      routes.openTwoFactorChallenge = [this](AuthenticatedSessionSeedMode mode) {
        openTwoFactorChallenge(mode);
      };
      // Deferred because it replaces the sign-in view; the recovery and two-factor routes only
      // push a page above it.
      routes.openRegistration = [this] { changeLater([this] { showRegistration(); }); };
      routes.openPasswordRecovery = [this] { openPasswordRecovery(); };
      // The parameters hold for this view only; the next one is a default one again.
      LoginViewParams params = loginParams_ ? std::move(*loginParams_) : LoginViewParams{};
      loginParams_.reset();
      loginView_ =
          new LoginView(auth_, localState_, catalog_, std::move(params), std::move(routes));
      showAuthPage(makeAuthPage(loginView_, &AppLocalizations::login, chrome_, catalog_));
      break;
    }
    case Shown::registration: {
      RegisterViewRoutes routes;
      routes.openCodeEntry = [this](const std::string& email) {
        // The address is copied, since the caller's string may be gone when the change runs.
        changeLater([this, email] {
          showLogin({.mode = LoginViewMode::emailCode,
                     .initialEmail = email,
                     .codeSent = true,
                     .justRegistered = true});
        });
      };
      routes.openSignIn = [this] { changeLater([this] { showDefaultLogin(); }); };
      registerView_ = new RegisterView(auth_, catalog_, std::move(routes));
      showAuthPage(makeAuthPage(registerView_, &AppLocalizations::register_, chrome_, catalog_));
      break;
    }
    case Shown::preparing:
      preparationView_ = std::make_unique<AccountSyncLoadingView>(
          *preparing_, AccountSyncLoadingView::kBackgroundOfferDelay, prepare_,
          [this] { openMainAfterPreparation(); }, catalog_);
      content_ = std::make_unique<WindowTitleStrip>(*preparationView_, true,
                                                    UiTheme::instance().theme().scaffoldBackground,
                                                    chrome_, catalog_);
      break;
  }
  // Recorded before the widget is shown, so a refresh() arriving meanwhile compares against the
  // new screen.
  shown_ = next;
  pack_start(*content_, true, true);
  // Shows only the outer widget, so children that a view keeps hidden stay hidden.
  content_->show();
  // The new screen takes the focus where it starts (the one replaced may not have had it).
  if (AppOverlay* overlay = AppOverlay::of(*this)) overlay->ensureFocusLater();
}

}  // namespace quorvel::ui
