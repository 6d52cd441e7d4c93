/*
 * Exercises signing in, from the form to the hand-over to the next view. The login tests run a
 * LoginView against a scripted backend and record the routes it would open, together with the seed
 * mode that says whether local data is kept or replaced. That choice depends on who owns the local
 * data, on a registration made here and on whether a module holds anything meaningful, so these
 * are set before the primary button is pressed. The preparation tests then run
 * AccountSyncLoadingView on virtual time, where finishing and continuing compete to open the main
 * view.
 */
#include "app/ui/views/auth/login_view.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/common/async/delay.h"
#include "app/common/async/fake_timer_service.h"
#include "app/common/async/spawn.h"
#include "app/providers/auth_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/services/backend_api_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/services/secure_store/session_token_store.h"
#include "app/ui/components/auth/auth_frame.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/views/auth/account_sync_loading_view.h"
#include "tests/support/fake_backend.h"
#include "tests/support/ui/auth_view_fixture.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using Mode = AuthenticatedSessionSeedMode;

// A module that holds something a user would miss, or nothing.
class DataModule : public ModuleDataHolder {
 public:
  // Initialising and clearing do nothing: the login tests use only the answer below, which a test
  // sets through the flag.
  Task<void> initLocalData(InitOptions) override { co_return; }
  Task<void> clearLocalData() override { co_return; }
  bool hasMeaningfulLocalData() const override { return meaningful; }
  bool meaningful = false;
};

class LoginViewTest : public AuthViewTest {
 protected:
  // Builds a new view on each call and points login_ at it, so press() acts on the latest one. The
  // default parameters give the plain password form.
  ui::LoginView& show(ui::LoginViewParams params = {}) {
    ui::LoginViewRoutes routes;
    // The routes only note the mode they were called with. An empty optional therefore means that
    // the view has not navigated there.
    routes.openPreparation = [this](Mode mode) { prepared_ = mode; };
    routes.openTwoFactorChallenge = [this](Mode mode) { challenged_ = mode; };
    auto view = std::make_unique<ui::LoginView>(
        *auth_,
        [this] {
          // The holders are gathered by a function passed to the view. They point at the fixture's
          // own module, whose flag the tests change.
          LocalStateHolders holders;
          holders.modules = {&module_};
          return holders;
        },
        catalog_, std::move(params), std::move(routes));
    login_ = view.get();
    setView(std::move(view));
    return *login_;
  }

  // Needs show() first. Pumping lets the press take effect, so messages and dialogs can be checked
  // straight afterwards.
  void press() {
    login_->primaryButton().clicked();
    pumpEvents();
  }

  void answerSignIn(int status, json body) {
    backend_.on("POST", "/api/auth/login/password", ScriptedResponse::json(body, status));
  }

  DataModule module_;
  ui::LoginView* login_ = nullptr;
  std::optional<Mode> prepared_;
  std::optional<Mode> challenged_;
};

TEST_F(LoginViewTest, ValidationOnThePrimaryPressChecksOnlyTheVisibleFields) {
  struct Case {
    const char* name;
    ui::LoginViewMode mode;
    bool codeSent;
    const char* email;
    const char* password;
    const char* code;
    std::string emailMessage;
    std::string passwordMessage;
    std::string codeMessage;
  };
  // Each row names the fields that are visible in its mode and stage by the messages it expects;
  // an empty string means that no message may show. Blank input such as two spaces counts as
  // missing, not as malformed.
  const Case cases[] = {
      {"all empty", ui::LoginViewMode::emailPassword, false, "  ", "", "", l10n().emailRequired(),
       l10n().passwordRequired(), ""},
      {"no full stop", ui::LoginViewMode::emailPassword, false, "ada@example", "x", "",
       l10n().emailInvalid(), "", ""},
      {"no at sign", ui::LoginViewMode::emailPassword, false, "ada.example.org", "x", "",
       l10n().emailInvalid(), "", ""},
      {"code requested: no password asked", ui::LoginViewMode::emailCode, false, "", "", "",
       l10n().emailRequired(), "", ""},
      {"blank code", ui::LoginViewMode::emailCode, true, "ada@example.org", "", "  ", "", "",
       l10n().codeRequired()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::LoginView& view =
        show({.mode = c.mode, .initialEmail = std::nullopt, .codeSent = c.codeSent});
    // All three fields are filled whatever the mode, so a message for a hidden field would show up
    // as a mismatch.
    view.emailField().set_text(c.email);
    view.passwordField().set_text(c.password);
    view.codeField().set_text(c.code);
    press();
    // A hidden label may still hold text, so only a visible one is read.
    EXPECT_EQ(view.emailMessage().get_visible() ? view.emailMessage().get_text() : "",
              c.emailMessage);
    EXPECT_EQ(view.passwordMessage().get_visible() ? view.passwordMessage().get_text() : "",
              c.passwordMessage);
    EXPECT_EQ(view.codeMessage().get_visible() ? view.codeMessage().get_text() : "",
              c.codeMessage);
    EXPECT_FALSE(dialogOpen());
  }
  // Checked once after the loop: no row of the table may have sent anything.
  EXPECT_EQ(backend_.requestCount(), 0u);
}

TEST_F(LoginViewTest, AOneCharacterPasswordWithSpacesIsSentAsTypedAndTheAddressTrimmed) {
  // The reply carries a message key, and the view turns it into the text checked below.
  answerSignIn(401, {{"message_key", "invalidCredentials"}});
  ui::LoginView& view = show();
  view.emailField().set_text("  Ada@Example.org ");
  view.passwordField().set_text(" ");
  press();
  ASSERT_TRUE(waitUntil([&] { return view.errorLine().get_visible(); }));

  EXPECT_EQ(view.errorLine().get_text(), "Invalid email or password");
  ASSERT_EQ(backend_.requestsTo("/api/auth/login/password").size(), 1u);
  const json body = backend_.requestsTo("/api/auth/login/password")[0].json();
  // The address is trimmed and put in lower case, while the password, a single space, goes out
  // untouched and is not treated as missing.
  EXPECT_EQ(body["email"], "ada@example.org");
  EXPECT_EQ(body["password"], " ");
  EXPECT_FALSE(prepared_);
}

struct SeedCase {
  const char* name;
  std::optional<LocalDataOwner> owner;
  bool registeredHere;
  bool meaningful;
  bool asks;
};

// GoogleTest finds this by its name and prints the case's label instead of the raw bytes of the
// struct.
void PrintTo(const SeedCase& c, std::ostream* os) { *os << c.name; }

class LoginSeedTest : public LoginViewTest, public ::testing::WithParamInterface<SeedCase> {};

TEST_P(LoginSeedTest, TheReplacementIsConfirmedOnlyBeforeAReplaceOfMeaningfulData) {
  const SeedCase& c = GetParam();
  // The owner, the pending registration and the module's flag are all in place before the press,
  // since the seed mode is chosen from them.
  AuthProvider::storeLocalDataOwner(c.owner);
  if (c.registeredHere) preferences_->setString(kAuthPendingRegisteredEmailKey, "ada@example.org");
  module_.meaningful = c.meaningful;
  answerSignIn(200, {{"user", {{"email", "ada@example.org"}, {"name", "Ada"}}},
                     {"token", "tok"},
                     {"token_type", "Bearer"}});
  ui::LoginView& view = show();
  view.emailField().set_text("ada@example.org");
  view.passwordField().set_text("secret");
  press();

  if (c.asks) {
    ASSERT_TRUE(waitUntil([&] { return dialogOpen(); }));
    EXPECT_EQ(backend_.requestCount(), 0u);  // nothing happens before the answer
    // Closing the dialog is a refusal: nothing is sent and no route opens. The form keeps its
    // text, so the next press asks the same question again and can be confirmed.
    answer(l10n().close());
    pumpEvents();
    EXPECT_EQ(backend_.requestCount(), 0u);
    EXPECT_FALSE(prepared_);
    press();
    answer(l10n().localDataReplaceAction());
  } else {
    EXPECT_FALSE(dialogOpen());
  }
  ASSERT_TRUE(waitUntil([&] { return prepared_.has_value(); }));
  // Local data is kept when it already belongs to this account, or when no account owns it and
  // this address was registered here. Bob's data with registeredHere set is still replaced,
  // because an owning account rules out the second condition. A fresh install is replaced as well,
  // but without a question since nothing meaningful would go.
  const bool keep = c.owner == LocalDataOwner::account("ada@example.org") ||
                    ((!c.owner || !c.owner->belongsToAccount()) && c.registeredHere);
  EXPECT_EQ(*prepared_, keep ? Mode::keepLocalDataAndUpload : Mode::replaceWithRemoteData);
  (void)view;
}

// The name of each case becomes part of the test's name, so it has to be unique and made of
// letters and digits without spaces.
INSTANTIATE_TEST_SUITE_P(
    Owners, LoginSeedTest,
    ::testing::Values(
        SeedCase{"GuestDataSignInToAnExistingAccount", LocalDataOwner::none(), false, true, true},
        SeedCase{"GuestDataAccountJustRegisteredHere", LocalDataOwner::none(), true, true, false},
        SeedCase{"FreshInstall", std::nullopt, false, false, false},
        SeedCase{"SameAccount", LocalDataOwner::account("ada@example.org"), false, true, false},
        SeedCase{"OtherAccountWithData", LocalDataOwner::account("bob@example.org"), true, true,
                 true},
        SeedCase{"OtherAccountNothingMeaningful", LocalDataOwner::account("bob@example.org"),
                 false, false, false}),
    [](const ::testing::TestParamInfo<SeedCase>& info) { return std::string(info.param.name); });

TEST_F(LoginViewTest, ASecondFactorOpensTheChallengeWithTheSeedModeChosenBefore) {
  // Guest data that matters makes this sign-in a replacement, so the question comes before the
  // request. The mode confirmed there has to reach the challenge route, as the backend's answer
  // says nothing about it.
  AuthProvider::storeLocalDataOwner(LocalDataOwner::none());
  module_.meaningful = true;
  answerSignIn(200, {{"two_factor_required", true}, {"challenge_token", "challenge-1"}});
  ui::LoginView& view = show();
  view.emailField().set_text("ada@example.org");
  view.passwordField().set_text("secret");
  press();
  answer(l10n().localDataReplaceAction());

  ASSERT_TRUE(waitUntil([&] { return challenged_.has_value(); }));
  EXPECT_EQ(*challenged_, Mode::replaceWithRemoteData);
  // With a second factor pending, the preparation must not open; only the challenge does.
  EXPECT_FALSE(prepared_);
  EXPECT_EQ(auth_->twoFactorChallengeToken(), "challenge-1");
}

TEST_F(LoginViewTest, RequestingACodeNeverAsksAndATabTapReturnsToTheRequest) {
  // The same guest data would raise the question at a sign-in. Asking for a code signs nobody in,
  // so no dialog may appear here.
  AuthProvider::storeLocalDataOwner(LocalDataOwner::none());
  module_.meaningful = true;
  backend_.on("POST", "/api/auth/login/code/request", ScriptedResponse::json({{"ok", true}}));
  // Starts in the second stage, as if a code had been sent after registering, with an address that
  // has to be trimmed.
  ui::LoginView& view = show({.mode = ui::LoginViewMode::emailCode,
                              .initialEmail = " ada@example.org ",
                              .codeSent = true,
                              .justRegistered = true});
  EXPECT_EQ(view.emailField().get_text(), "ada@example.org");
  EXPECT_TRUE(view.noticeLabel().get_visible());
  EXPECT_TRUE(view.codeField().is_visible());
  EXPECT_EQ(ui::accessibleName(view.primaryButton()), l10n().verifyCode());

  // The selected tab again: back to the request stage.
  view.codeTab().clicked();
  EXPECT_FALSE(view.codeField().is_visible());
  EXPECT_FALSE(view.noticeLabel().get_visible());
  EXPECT_EQ(ui::accessibleName(view.primaryButton()), l10n().sendCode());

  press();
  EXPECT_FALSE(dialogOpen());
  // The stage changes only after the backend has answered, so the code field is checked after this
  // wait.
  ASSERT_TRUE(waitUntil([&] { return view.codeSent(); }));
  EXPECT_TRUE(view.codeField().is_visible());
  EXPECT_EQ(ui::accessibleName(view.primaryButton()), l10n().verifyCode());
  EXPECT_EQ(backend_.requestsTo("/api/auth/login/code/request").size(), 1u);
}

TEST_F(LoginViewTest, EachFieldKeepsItsNameInSightOnceItHoldsText) {
  ui::LoginView& view = show({.mode = ui::LoginViewMode::emailCode,
                              .initialEmail = std::nullopt,
                              .codeSent = true,
                              .justRegistered = false});
  pumpEvents();
  // While a field is empty no separate name is shown; it appears once there is text.
  for (Gtk::Entry* field : {&view.emailField(), &view.codeField()}) {
    EXPECT_EQ(shownFieldName(*field), "");
  }
  view.emailField().set_text("ada@example.org");
  view.codeField().set_text("123456");
  pumpEvents();
  EXPECT_EQ(shownFieldName(view.emailField()), l10n().email());
  EXPECT_EQ(shownFieldName(view.codeField()), l10n().emailCode());

  // The password field belongs to the other tab, so the view has to switch before its name can be
  // checked.
  view.passwordTab().clicked();
  pumpEvents();
  EXPECT_EQ(shownFieldName(view.passwordField()), "");
  view.passwordField().set_text("secret");
  pumpEvents();
  EXPECT_EQ(shownFieldName(view.passwordField()), l10n().password());
}

TEST_F(LoginViewTest, TabReachesEveryControlAndEveryControlIsNamed) {
  ui::LoginView& view = show();
  focusWindow();
  view.emailField().grab_focus();
  // Collects the widgets that Tab stops at. The loop below checks that each wanted control is
  // among them, not the order they come in.
  std::vector<Gtk::Widget*> stops = tabCycle();
  std::vector<Gtk::Widget*> wanted = {
      &view.passwordTab(),   &view.codeTab(),        &view.emailField(),
      &view.passwordField(), &view.eyeButton(),      &view.forgotPasswordButton(),
      &view.primaryButton(), &view.registerButton(), &view.guestButton()};
  for (Gtk::Widget* control : wanted) {
    EXPECT_NE(std::find(stops.begin(), stops.end(), control), stops.end())
        << ui::accessibleName(*control);
    EXPECT_FALSE(ui::accessibleName(*control).empty());
  }
  // The button now does the opposite, so its accessible name has to change along with the
  // visibility of the password.
  view.eyeButton().clicked();
  EXPECT_TRUE(view.passwordField().get_visibility());
  EXPECT_EQ(ui::accessibleName(view.eyeButton()), l10n().hidePassword());
}

// The preparation view on virtual time: whichever opens the main view first wins.
class PreparationTest : public UiTest {
 protected:
  // The view goes before the window that held it. It may be gone already if the main view was
  // opened, and then the reset does nothing.
  void TearDown() override {
    view_.reset();
    window_.reset();
    UiTest::TearDown();
  }

  // The argument is how long the preparation takes on the virtual clock; nothing finishes until a
  // test advances it.
  void show(std::chrono::seconds preparation) {
    window_ = std::make_unique<Gtk::Window>();
    view_ = std::make_unique<ui::AccountSyncLoadingView>(
        Mode::keepLocalDataAndUpload, ui::AccountSyncLoadingView::kBackgroundOfferDelay,
        [this, preparation](Mode mode) -> Task<bool> {
          seedMode_ = mode;
          co_await delay(preparation);
          prepared_ = true;
          co_return true;
        },
        [this] {
          ++opened_;
          // As the root does: the view goes once the handler that asked has returned.
          Glib::signal_idle().connect_once([this] {
            window_->remove();
            view_.reset();
          });
        },
        catalog_);
    window_->add(*view_);
    view_->show();
    ASSERT_TRUE(showAndWait(*window_));
    // Without this wait a test could advance the clock before the preparation had started, and its
    // seconds would not be counted.
    ASSERT_TRUE(waitUntil([&] { return view_->preparationStarted(); }));
  }

  // Declared ahead of the view, so the virtual clock is in place before the view is built and
  // outlasts it.
  ScopedFakeTime time_;
  CatalogHolder catalog_{"en"};
  std::unique_ptr<Gtk::Window> window_;
  std::unique_ptr<ui::AccountSyncLoadingView> view_;
  std::optional<Mode> seedMode_;
  bool prepared_ = false;
  // Counts the calls instead of noting a yes or no, so a second opening would be noticed.
  int opened_ = 0;
};

TEST_F(PreparationTest, APreparationDoneBeforeTheDelayOpensTheMainViewWithoutTheOffer) {
  show(60s);
  EXPECT_EQ(seedMode_, Mode::keepLocalDataAndUpload);
  EXPECT_FALSE(view_->continueButton().get_visible());
  time_.advance(60s);
  EXPECT_EQ(opened_, 1);
  // The view can still be read here because its removal waits for an idle callback, which runs in
  // the pumpEvents() below.
  EXPECT_FALSE(view_->takingLong());
  pumpEvents();
  // Passes the moment of the offer, 60 + 300 = 360 seconds against 180, to show that nothing opens
  // a second time.
  time_.advance(300s);
  EXPECT_EQ(opened_, 1);
}

TEST_F(PreparationTest, TheOfferComesAtTheDelayAndContinuingNavigatesOnce) {
  show(400s);
  // The offer is due at 179 + 1 = 180 seconds, so this stops one second short of it.
  time_.advance(179s);
  EXPECT_FALSE(view_->takingLong());
  time_.advance(1s);
  ASSERT_TRUE(view_->takingLong());
  EXPECT_TRUE(view_->continueButton().get_visible());
  EXPECT_EQ(ui::accessibleName(view_->continueButton()), "Continue in the background");

  view_->continueButton().clicked();
  pumpEvents();
  EXPECT_EQ(opened_, 1);
  EXPECT_TRUE(view_ == nullptr);
  // The preparation runs on behind the main view and opens nothing more.
  time_.advance(300s);
  EXPECT_TRUE(prepared_);
  EXPECT_EQ(opened_, 1);
}

}  // namespace
}  // namespace quorvel::testing
