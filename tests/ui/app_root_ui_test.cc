/*
 * Drives the whole application shell in a real window, from start-up through sign-in to the main
 * view, and checks which view, dialogs, messages and title rows are on screen. The fixture swaps
 * the process-wide preference and secure stores for its own, so a test seeds its starting state
 * there before the window is shown. Start-up then reads that state and decides between the sign-in
 * and the main view. After that a test acts through buttons, fields or providers and lets the
 * event loop turn until the expected view appears. One test builds the root view by hand, because
 * it has to choose the window chrome itself.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

#include "app/bootstrap/app_bootstrap.h"
#include "app/bootstrap/app_holders.h"
#include "app/providers/ai/ai_pending_change_provider.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/desktop_integration_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/services/secure_store/session_token_store.h"
#include "app/ui/components/auth/auth_frame.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/shell/window_title_strip.h"
#include "app/ui/views/auth/login_view.h"
#include "app/ui/views/auth/register_view.h"
#include "app/ui/views/auth/two_factor_challenge_view.h"
#include "app/ui/views/root/app_root_view.h"
#include "app/ui/views/root/main_view.h"
#include "app/ui/views/root/quorvel_bootstrap_app.h"
#include "app/ui/views/scratchpad/scratchpad_sheet.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Shown = ui::AppRootView::Shown;

// Holds what outlives the window: the two stores, the database and the holders built over it. A
// test seeds preferences_ or secure_, calls show(), then finished(), and only then reaches for the
// views.
class AppRootTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A loopback port where normally nothing listens, so a test that sets up no backend of its own
    // talks to no real server. Tests with a FakeBackend overwrite the variable before show().
    setenv("QUORVEL_API_BASE_URL", "http://127.0.0.1:1/", 1);
    // The setters hand back the store that was installed before; it is kept so that TearDown() can
    // put it back for whatever runs next in this process.
    previousPreferences_ = setPreferenceStore(preferences_);
    previousSecure_ = PlatformSecureStore::setInstance(secure_);
    // Fixes the language, because the tests find buttons and compare labels by their English text.
    preferences_->setString("app_language", "en");
  }

  // The window goes first, since its widgets were built over *holders_. The holders follow while
  // this test's stores are still installed, and the previous stores come back last.
  void TearDown() override {
    window_.reset();
    holders_.reset();
    PlatformSecureStore::setInstance(previousSecure_);
    setPreferenceStore(previousPreferences_);
    UiTest::TearDown();
  }

  // The shell in a window; start-up runs on the next idle turn, as after a first frame.
  ui::QuorvelBootstrapApp& show() {
    AppHolders::Options options;
    options.store = &store_;
    // The folder is captured by value: start-up runs after show() has set it up, so the callback
    // cannot lean on locals of this function.
    options.storeFolder = [folder = dataHome() / "vurn"]() -> Task<std::string> {
      std::filesystem::create_directories(folder);
      co_return folder.string();
    };
    holders_ = std::make_unique<AppHolders>(std::move(options));
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(900, 600);
    // A managed widget belongs to the container it is added to, so app_ is a plain pointer that is
    // valid only as long as window_ holds it. The second argument decides when start-up begins;
    // connect_once runs it a single time from the main loop.
    app_ = Gtk::manage(new ui::QuorvelBootstrapApp(*holders_, [](std::function<void()> callback) {
      Glib::signal_idle().connect_once(std::move(callback));
    }));
    window_->add(*app_);
    app_->show();
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a reference.
    EXPECT_TRUE(showAndWait(*window_));
    return *app_;
  }

  // Turns the event loop until start-up is through; false if that does not happen in time. Needs
  // show() first, as app_ is null until then.
  bool finished() {
    return waitUntil([&] { return app_->bootstrap().finished(); });
  }

  // Null while any other view, such as sign-in or start-up, is the content of the root view.
  ui::MainView* mainView() { return dynamic_cast<ui::MainView*>(app_->rootView().content()); }

  // Presses the action of the dialog on top.
  void answer(ui::QuorvelBootstrapApp& app, const std::string& action) {
    // The dialog may open some loop turns after the click that asks for it, hence the wait. A
    // failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(waitUntil([&] { return app.topOpenModal() != nullptr; }));
    Gtk::Button* button = findButtonNamed(*app.topModal(), action);
    ASSERT_NE(button, nullptr) << action;
    button->clicked();
    pumpEvents();
  }

  // Shared with the process-wide setter, so what a test writes here is what start-up reads, and
  // what the application writes can be read back here.
  std::shared_ptr<MemoryPreferenceStore> preferences_ = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<PlatformSecureStore> secure_ =
      std::make_shared<PlatformSecureStore>(nullptr, true);
  // Declared before holders_, which is given its address: members are destroyed in reverse order,
  // so the store outlives its user.
  vurn::VurnImpl store_;
  std::unique_ptr<AppHolders> holders_;
  std::unique_ptr<Gtk::Window> window_;
  ui::QuorvelBootstrapApp* app_ = nullptr;

 private:
  std::shared_ptr<PreferenceStore> previousPreferences_;
  std::shared_ptr<PlatformSecureStore> previousSecure_;
};

// With nothing seeded there is neither a guest nor an account to resume, so start-up ends at the
// sign-in view.
TEST_F(AppRootTest, StartUpViewThenSignInViewThenTheMainViewOfAGuest) {
  ui::QuorvelBootstrapApp& app = show();
  EXPECT_EQ(app.rootView().shown(), Shown::startup);
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.rootView().shown(), Shown::login);

  ui::LoginView* login = app.rootView().loginView();
  ASSERT_NE(login, nullptr);
  login->guestButton().clicked();
  // Data of nobody: the plain question.
  answer(app, "Use locally");

  ASSERT_TRUE(waitUntil([&] { return app.rootView().shown() == Shown::main; }));
  EXPECT_TRUE(holders_->auth().isGuest());
  ASSERT_NE(mainView(), nullptr);
  // ElementsAre checks the order as well as the names, so moving a module in the navigation fails
  // here.
  EXPECT_THAT(mainView()->moduleLabels(),
              ElementsAre("Tasks", "Notes", "Documents", "Events", "Scratchpad"));
}

TEST_F(AppRootTest, WhatTheLastRunLostAtExitIsSaidOnceAtTheNextStart) {
  // Seeded before show(), standing in for what a previous run left behind.
  preferences_->setBool(ui::kScratchpadLostAtExitKey, true);
  ui::QuorvelBootstrapApp& app = show();
  ASSERT_TRUE(finished());
  ASSERT_NE(app.snackBars().current(), nullptr);
  EXPECT_EQ(app.snackBars().current()->text,
            "What you were adding to the scratchpad when the app closed could not be saved.");
  // The flag is down again once the message is up; this is what keeps the following start from
  // repeating it.
  EXPECT_FALSE(preferences_->getBool(ui::kScratchpadLostAtExitKey));
}

// A stored e-mail and a stored token together make start-up resume the session and skip the
// sign-in view.
TEST_F(AppRootTest, ARevokedSessionClosesEverythingAndLeavesOnceWithTheSessionExpiredMessage) {
  preferences_->setString(kAuthEmailKey, "ada@example.org");
  // Works on the same store object that SetUp() installed for the process, so start-up finds the
  // token written here.
  SessionTokenStore tokens(*secure_);
  awaitTask(tokens.write("token-1", "Bearer"));
  ui::QuorvelBootstrapApp& app = show();
  ASSERT_TRUE(finished());
  ASSERT_EQ(app.rootView().shown(), Shown::main);
  // A page above the main view with a dialog of its own, and a dialog of the main view.
  auto page = ui::pushPage<bool>(
      app.rootView(), [](ui::PageHandle<bool>&) { return Gtk::manage(new Gtk::Label("page")); },
      {});
  // Anchored to the content of the pushed page, so the exit has to take down a dialog lying on a
  // page lying on the main view.
  auto dialog = ui::showAppDialog<bool>(
      *page->route()->content(),
      [](ui::DialogHandle<bool>&) { return Gtk::manage(new Gtk::Label("dialog")); }, {});
  pumpEvents();
  // Drops whatever start-up announced, so the message found below can only come from the
  // revocation.
  app.snackBars().clear();

  // The token named here is the one stored above, so it is the current session that is revoked.
  awaitTask(holders_->auth().handleRevokedToken("token-1"));
  pumpEvents();

  EXPECT_EQ(app.rootView().shown(), Shown::login);
  // One route is the root alone: the pushed page is gone, not just covered.
  EXPECT_EQ(app.routeCount(), 1u);
  EXPECT_FALSE(page->isOpen());
  EXPECT_FALSE(dialog->isOpen());
  // The mark of the revocation has been used up by the exit, so a later notification finds nothing
  // left to act on.
  EXPECT_FALSE(holders_->auth().sessionRevoked());
  ASSERT_NE(app.snackBars().current(), nullptr);
  EXPECT_EQ(app.snackBars().current()->text, app.localizations().sessionExpiredMessage());
  ui::LoginView* login = app.rootView().loginView();
  ASSERT_NE(login, nullptr);
  EXPECT_FALSE(login->codeMode());
  EXPECT_EQ(login->emailField().get_text(), "");

  // Another notification after the same revocation: no second exit.
  holders_->auth().clearError();
  pumpEvents();
  // The same address means the sign-in view was not built a second time, and an empty queue means
  // no second message waits behind the current one.
  EXPECT_EQ(app.rootView().loginView(), login);
  EXPECT_EQ(app.snackBars().queued(), 0u);
}

TEST_F(AppRootTest, ASignInPassesThroughThePreparationToTheMainView) {
  FakeBackend backend;
  // Replaces the dead address from SetUp(), and has to come before show(), which builds the
  // holders.
  setenv("QUORVEL_API_BASE_URL", backend.baseUrl().c_str(), 1);
  backend.on("POST", "/api/auth/login/password",
             ScriptedResponse::json({{"user", {{"email", "ada@example.org"}, {"name", "Ada"}}},
                                     {"token", "tok"},
                                     {"token_type", "Bearer"}}));
  ui::QuorvelBootstrapApp& app = show();
  ASSERT_TRUE(finished());
  ui::LoginView* login = app.rootView().loginView();
  ASSERT_NE(login, nullptr);
  login->emailField().set_text("ada@example.org");
  login->passwordField().set_text("secret");
  login->primaryButton().clicked();

  // Straight to the preparation, not the main view.
  ASSERT_TRUE(waitUntil([&] { return app.rootView().shown() != Shown::login; }));
  EXPECT_EQ(app.rootView().shown(), Shown::preparing);
  // A longer limit than the other waits, as the whole preparation has to run before the main view
  // appears.
  ASSERT_TRUE(waitUntil([&] { return app.rootView().shown() == Shown::main; }, 20s));
  EXPECT_TRUE(holders_->auth().isAuthenticated());
  // The local data is now recorded as belonging to the account whose e-mail came back in the
  // reply.
  EXPECT_EQ(AuthProvider::storedLocalDataOwner(), LocalDataOwner::account("ada@example.org"));
}

TEST_F(AppRootTest, RegistrationReplacesTheSignInRouteAndRecoveryAndTheChallengeLieAboveIt) {
  FakeBackend backend;
  setenv("QUORVEL_API_BASE_URL", backend.baseUrl().c_str(), 1);
  backend.on("POST", "/api/auth/register", ScriptedResponse::json({{"ok", true}}));
  // A reply with a challenge token and no session token: the code was accepted, but sign-in is not
  // complete.
  backend.on("POST", "/api/auth/login/code/verify",
             ScriptedResponse::json({{"two_factor_required", true}, {"challenge_token", "ch"}}));
  ui::QuorvelBootstrapApp& app = show();
  ASSERT_TRUE(finished());
  ui::AppRootView& root = app.rootView();

  // Recovery is a page above the sign-in view; Escape returns to it.
  root.loginView()->forgotPasswordButton().clicked();
  pumpEvents();
  // Two routes, sign-in and recovery above it. Registration below differs: it swaps the content of
  // the root.
  EXPECT_EQ(app.routeCount(), 2u);
  ASSERT_NE(findButtonNamed(*app.currentRoute(), "Send Recovery Email"), nullptr);
  findButtonNamed(*app.currentRoute(), "Back to Login")->clicked();
  pumpEvents();
  EXPECT_EQ(app.routeCount(), 1u);

  // Registration takes the sign-in view's place, and gives it back.
  root.loginView()->registerButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return root.shown() == Shown::registration; }));
  // The accessors return null for a view that is not shown, so the sign-in view is fetched again
  // after each swap.
  EXPECT_EQ(root.loginView(), nullptr);
  EXPECT_EQ(root.authFrame()->panel().title(), "Create Account");
  root.registerView()->signInButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return root.shown() == Shown::login; }));

  root.loginView()->registerButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return root.registerView() != nullptr; }));
  ui::RegisterView& registration = *root.registerView();
  registration.nameField().set_text("Ana");
  registration.emailField().set_text(" ana@example.org ");
  registration.passwordField().set_text("12345678");
  registration.confirmationField().set_text("12345678");
  registration.primaryButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return root.shown() == Shown::login; }));
  ui::LoginView& login = *root.loginView();
  // Still one route after registering, now with sign-in asking for a code and showing its notice.
  EXPECT_EQ(app.routeCount(), 1u);
  EXPECT_TRUE(login.codeMode());
  EXPECT_TRUE(login.noticeShown());
  EXPECT_EQ(login.emailField().get_text(), "ana@example.org");

  // A code answered with a challenge: the challenge above the sign-in view; back cancels it.
  login.codeField().set_text("111222");
  login.primaryButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return app.routeCount() == 2u; }));
  EXPECT_NE(dynamic_cast<ui::TwoFactorChallengeView*>(app.currentRoute()->content()), nullptr);
  EXPECT_EQ(holders_->auth().twoFactorChallengeToken(), "ch");
  app.currentRoute()->back();
  pumpEvents();
  EXPECT_EQ(app.routeCount(), 1u);
  EXPECT_FALSE(holders_->auth().twoFactorChallengeToken());
  // Same object as before the challenge: the sign-in view stayed beneath it and was not rebuilt.
  EXPECT_EQ(root.loginView(), &login);
}

// Builds the state in three steps: a guest start to get a list and a task, a sign-out that leaves
// them in place, then a changed owner mark so that they count as an account's.
TEST_F(AppRootTest, AGuestStartOverAnAccountsDataWarnsWipesAndStartsEmpty) {
  preferences_->setBool(kAuthGuestModeKey, true);
  ui::QuorvelBootstrapApp& app = show();
  ASSERT_TRUE(finished());
  ASSERT_FALSE(holders_->tasks().lists().empty());
  // Gives the store something worth losing, so the emptiness checked at the end means the data was
  // wiped.
  holders_->tasks().createTask(holders_->tasks().lists()[0]->id, "water the roses");
  // The account signed out elsewhere; its data stayed.
  awaitTask(holders_->auth().signOut());
  // Written straight into the preferences; this mark is what turns the plain question into the
  // warning.
  AuthProvider::storeLocalDataOwner(LocalDataOwner::account("ada@example.org"));
  ASSERT_TRUE(waitUntil([&] { return app.rootView().shown() == Shown::login; }));

  app.rootView().loginView()->guestButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return app.topOpenModal() != nullptr; }));
  EXPECT_NE(findButtonNamed(*app.topModal(), "Remove data and continue"), nullptr);
  answer(app, "Remove data and continue");

  ASSERT_TRUE(waitUntil([&] { return app.rootView().shown() == Shown::main; }));
  EXPECT_TRUE(holders_->auth().isGuest());
  EXPECT_FALSE(holders_->tasks().hasMeaningfulLocalData());
  EXPECT_FALSE(AuthProvider::storedLocalDataOwner()->belongsToAccount());
}

TEST_F(AppRootTest, OneTitleRowWhenTheWindowManagerAndTheDesktopDisagree) {
  // The host picks its bar by the window manager's name, the chrome by the desktop variable.
  struct Case {
    const char* what;
    bool hostHeaderBar;    // the window manager is the desktop's own
    bool chromeHeaderBar;  // the desktop variable names a desktop that wants header bars
  };
  for (const Case& c : {Case{"both agree on a header bar", true, true},
                        Case{"manager says header bar, desktop says frame", true, false},
                        Case{"manager says frame, desktop says header bar", false, true},
                        Case{"both agree on a frame", false, false}}) {
    SCOPED_TRACE(c.what);
    // Assigning a new object would build it before the old one is destroyed, and both would then
    // use store_ at once. Resetting first prevents that overlap between rounds.
    holders_.reset();
    AppHolders::Options options;
    options.store = &store_;
    options.storeFolder = [folder = dataHome() / "vurn"]() -> Task<std::string> {
      std::filesystem::create_directories(folder);
      co_return folder.string();
    };
    holders_ = std::make_unique<AppHolders>(std::move(options));
    // Built directly over the holders, without QuorvelBootstrapApp, so that the root view can be
    // handed a chrome of the test's choosing.
    AppBootstrap bootstrap(*holders_);
    CatalogHolder catalog("en");
    ui::WindowChrome chrome(c.chromeHeaderBar);
    window_ = std::make_unique<Gtk::Window>();
    Gtk::HeaderBar hostBar;
    if (c.hostHeaderBar) {
      hostBar.set_show_close_button(true);
      window_->set_titlebar(hostBar);
    }
    window_->set_default_size(900, 600);
    ui::AppRootView root(holders_->auth(), bootstrap, catalog, {}, {}, &chrome);
    window_->add(root);
    root.show();
    ASSERT_TRUE(showAndWait(*window_));
    // The start-up view already sits under the chrome's rule.
    const auto rows = [&] {
      // Counts every title row a user could see: the view's own, the host's bar and the window
      // manager's frame. With host false and chrome true, the view has its own row (1) and there
      // is no host bar (0), so the window must be undecorated (0) to total 1. With both true, the
      // view's row counts 1 and the host bar has to be hidden.
      auto* strip = dynamic_cast<ui::WindowTitleStrip*>(root.content());
      const bool own = strip && strip->titleRow() && strip->titleRow()->get_visible();
      const bool host = c.hostHeaderBar && hostBar.get_visible();
      const bool frame = !c.hostHeaderBar && window_->get_decorated();
      return int(own) + int(host) + int(frame);
    };
    EXPECT_TRUE(waitUntil([&] { return rows() == 1; })) << rows() << " title rows";
    // Started only now, so that the start-up view could be measured before sign-in replaces it.
    spawn(bootstrap.run(), "start-up");
    ASSERT_TRUE(waitUntil([&] { return root.shown() == Shown::login; }));
    ASSERT_NE(root.loginView(), nullptr);
    // The count reads the root's content afresh, so this measures the sign-in view and not the one
    // before it.
    EXPECT_EQ(rows(), 1);
    auto* strip = dynamic_cast<ui::WindowTitleStrip*>(root.content());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->titleRow() != nullptr, c.chromeHeaderBar);
    if (c.chromeHeaderBar) {
      EXPECT_EQ(strip->titleRow()->trailingButtons().buttons().size(), 1u);
    }
    // root is a local object, not managed by the window, so it is taken out before the window is
    // destroyed.
    window_->remove();
    window_.reset();
  }
}

TEST_F(AppRootTest, ThePendingAssistantChangeCardShowsOnlyOverTheMainView) {
  preferences_->setString(kAuthEmailKey, "ada@example.org");
  SessionTokenStore tokens(*secure_);
  awaitTask(tokens.write("token-1", "Bearer"));
  ui::QuorvelBootstrapApp& app = show();
  AiPendingChangeProvider& pending = holders_->aiPendingChange();
  // Both handlers do nothing; the test looks only at whether the card is there.
  auto nothing = []() -> Task<void> { co_return; };
  ASSERT_TRUE(finished());
  ASSERT_EQ(app.rootView().shown(), Shown::main);

  ASSERT_TRUE(pending.showPendingChange("AI added 1 task.", nothing, nothing));
  pumpEvents();
  EXPECT_NE(app.card(), nullptr);

  // The test does not withdraw the change itself: leaving the main view is what has to take the
  // card away.
  awaitTask(holders_->auth().handleRevokedToken("token-1"));
  pumpEvents();
  ASSERT_EQ(app.rootView().shown(), Shown::login);
  EXPECT_EQ(app.card(), nullptr);
}

TEST_F(AppRootTest, ALanguageChangeRelabelsTheViewsAndTheTrayOnce) {
  preferences_->setBool(kAuthGuestModeKey, true);
  ui::QuorvelBootstrapApp& app = show();
  ASSERT_TRUE(finished());
  DesktopIntegrationProvider& desktop = holders_->desktopIntegration();
  // The tray is waited for separately, and the listener is added after that, so notifications from
  // setting it up are not counted.
  ASSERT_TRUE(waitUntil([&] { return desktop.isInitialized(); }));
  EXPECT_EQ(desktop.openLabel(), "Open Quorvel");
  int trayChanges = 0;
  desktop.addListener([&] { ++trayChanges; });

  // A setting that has no bearing on labels must not disturb the tray: the count stays 0 here and
  // becomes 1 after the language change.
  holders_->settings().setLastSelectedModule(2);
  EXPECT_EQ(trayChanges, 0);
  ui::MainView* before = mainView();
  holders_->settings().setAppLanguage("de");

  // No loop turn lies between the change and these checks, so the relabelling has to be done by
  // the time setAppLanguage() returns.
  EXPECT_EQ(app.language(), "de");
  EXPECT_EQ(mainView(), before);  // relabelled, not built again
  EXPECT_EQ(trayChanges, 1);
  EXPECT_EQ(desktop.openLabel(), app.localizations().trayMenuOpen());
  ASSERT_NE(mainView(), nullptr);
  EXPECT_EQ(mainView()->moduleLabels().front(), app.localizations().tasks());
  // Guards the comparison above, which would also hold if both sides had stayed English.
  EXPECT_NE(mainView()->moduleLabels().front(), "Tasks");
}

TEST_F(AppRootTest, ALanguageSwitchKeepsAnOpenEditorsTextAndCaret) {
  preferences_->setBool(kAuthGuestModeKey, true);
  ui::QuorvelBootstrapApp& app = show();
  ASSERT_TRUE(finished());
  Gtk::Entry* field = nullptr;
  Gtk::Label* title = nullptr;
  auto page = ui::pushPage<std::string>(
      app.rootView(),
      [&](ui::PageHandle<std::string>&) -> Gtk::Widget* {
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
        title = Gtk::manage(new Gtk::Label());
        ui::bindText(*title, app.catalog(), &AppLocalizations::tasks);
        field = Gtk::manage(new Gtk::Entry());
        // The pointer is copied into the callback, which runs again at each language change, long
        // after this builder has returned.
        ui::relabel(*field, app.catalog(), [field](const AppLocalizations& l10n) {
          field->set_placeholder_text(l10n.scratchpad());
        });
        box->pack_start(*title, false, false);
        box->pack_start(*field, false, false);
        box->show_all();
        return box;
      },
      {});
  pumpEvents();
  field->grab_focus();
  field->set_text("unsaved words");
  // A place inside the 13 characters, neither start nor end, so a caret thrown to 0 or 13 by a
  // reset text would show.
  field->set_position(4);
  ASSERT_EQ(title->get_text(), "Tasks");

  holders_->settings().setAppLanguage("fr");
  pumpEvents();

  EXPECT_TRUE(page->isOpen());
  // The route on top is still the same one, so the page was relabelled in place and not closed and
  // pushed again.
  EXPECT_EQ(app.currentRoute(), page->route());
  EXPECT_EQ(field->get_text(), "unsaved words");
  EXPECT_EQ(field->get_position(), 4);
  EXPECT_TRUE(field->is_focus());
  EXPECT_EQ(title->get_text(), app.localizations().tasks());
  EXPECT_NE(title->get_text(), "Tasks");
  EXPECT_EQ(field->get_placeholder_text(), app.localizations().scratchpad());
  page->close();
}

TEST_F(AppRootTest, SettingsAndSignInThatWillNotBeKeptAreTold) {
  preferences_->setBool(kAuthGuestModeKey, true);
  ui::QuorvelBootstrapApp& app = show();
  ASSERT_TRUE(finished());
  // Clears what start-up may have shown, and is repeated between the two cases, so each message is
  // the current one and not queued behind another.
  app.snackBars().clear();

  notifyPreferenceWriteFailed();  // as the preference writer does when the disk refuses
  pumpEvents();
  ASSERT_NE(app.snackBars().current(), nullptr);
  EXPECT_EQ(app.snackBars().current()->text, app.localizations().settingsNotKeptMessage());
  app.snackBars().clear();

  // Checked without turning the loop: the signal's handlers run inside emit(), so the message is
  // there when it returns.
  holders_->auth().signalPersistFailed().emit();
  ASSERT_NE(app.snackBars().current(), nullptr);
  EXPECT_EQ(app.snackBars().current()->text, app.localizations().signInNotKeptMessage());
}

}  // namespace
}  // namespace quorvel::testing
