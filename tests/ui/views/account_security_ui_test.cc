/*
 * Runs the account security page against a scripted backend and a fake secure storage, covering
 * password changes, account deletion and the app lock. A test usually signs in, shows the page,
 * scripts replies, and then works the open dialog through helpers that find fields, buttons and
 * the PIN pad by walking the widget tree. Results are read from three places: the snack bar, the
 * providers, and the requests the backend received. Most steps are asynchronous, so the helpers
 * wait for a condition before they act or return.
 */
#include "app/ui/views/account/account_security_view.h"

#include <gmock/gmock.h>
#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/spawn.h"
#include "app/common/idle_holds.h"
#include "app/common/security/pin_hash.h"
#include "app/providers/account_provider.h"
#include "app/providers/app_lock_provider.h"
#include "app/repositories/sync_files_repository.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/ui/components/account/account_result.h"
#include "app/ui/components/app_lock/pin_dialogs.h"
#include "app/ui/components/app_lock/pin_pad.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/views/account/account_parts.h"
#include "app/ui/views/account/app_lock_panel.h"
#include "app/ui/views/account/pending_deletion_banner.h"
#include "tests/services/secure_store/fake_secure_storage.h"
#include "tests/support/await_task.h"
#include "tests/support/ui/auth_view_fixture.h"
#include "tests/support/zone_guard.h"
#include "toolkit/plugin_registry.h"

namespace quorvel::testing::account_security_test {
namespace {

using namespace quorvel::ui;
using ::testing::Contains;
using ::testing::Not;

// Six digits, the length the PIN dialog asks for; a complete entry is handled without a further
// button.
constexpr const char* kPin = "246810";

// The texts of the visible labels inside `root`, depth first.
std::vector<std::string> visibleLabels(Gtk::Widget& root) {
  std::vector<std::string> texts;
  // Looks at the label's own flag only, so a visible label inside a hidden container is still
  // listed.
  if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_visible())
    texts.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      auto more = visibleLabels(*child);
      texts.insert(texts.end(), more.begin(), more.end());
    }
  }
  return texts;
}

// Leaves the other two fields empty, so the text shown can depend only on the flag and the key.
AccountResult resultWith(bool ok, std::optional<std::string> key) {
  return AccountResult{ok, std::nullopt, std::move(key), std::nullopt};
}

class AccountSecurityTest : public AuthViewTest {
 public:
  void SetUp() override {
    AuthViewTest::SetUp();
    ManagedFileLocations locations;
    // Keeps the service's support files under the test's temporary path.
    locations.supportDirectory = [this] { return tempPath() / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    files_ = std::make_unique<ManagedFileService>(locations);
    // The service is set up before the account provider is built, because the provider and its
    // sync repository both refer to it.
    files_->init();
    account_ = std::make_unique<AccountProvider>(
        std::make_unique<AccountRepository>(
            std::make_unique<BackendApiService>(backend_.url("api/")),
            std::make_unique<SyncFilesRepository>(
                std::make_unique<BackendApiService>(backend_.url("api/")), *files_)),
        files_.get());
    // The fake is registered before the store that looks it up through this registry is built and
    // loaded.
    registry_.add<SecureStorageFacade>(storage_);
    lockStore_ = std::make_unique<PlatformSecureStore>(&registry_, false);
    AppLockProvider::Options options;
    // The options carry plain pointers, so the store and the idle holds must outlive the lock
    // provider. Tests that replace the store have to replace the provider with it.
    options.secureStore = lockStore_.get();
    options.idleHolds = &holds_;
    lock_ = std::make_unique<AppLockProvider>(std::move(options));
    // Waits for the load to end, so each test starts from a settled lock state instead of racing
    // it.
    awaitTask(lock_->load());
  }
  void TearDown() override {
    // The base class tears down first; the page was given references to both providers, so these
    // are released only afterwards.
    AuthViewTest::TearDown();
    lock_.reset();
    account_.reset();
  }

  // Scripts the login reply and signs in through it. `hasPassword` decides whether the page offers
  // to change a password or to set a first one.
  void signIn(bool hasPassword = true) {
    backend_.on(
        "POST", "/api/auth/login/password",
        ScriptedResponse::json(
            {{"user",
              {{"email", "ada@example.org"}, {"name", "Ada"}, {"has_password", hasPassword}}},
             {"token", "tok"},
             {"token_type", "Bearer"}}));
    ASSERT_TRUE(awaitTask(auth_->signInWithEmailPassword("ada@example.org", "secret")));
    // The account provider does not learn of the sign-in by itself here, so the token and identity
    // from the reply are handed over by hand.
    account_->syncFromAuth("tok", "ada@example.org", "Ada", "Bearer");
  }

  // Builds a new page on the current providers and hands it to the window. Can be called again in
  // one test, after which view_ptr_ refers to the newer page.
  AccountSecurityView& show() {
    AccountViewHolders holders{*auth_, *account_};
    holders.appLock = lock_.get();
    holders.showSignIn = [this] {
      // Records whether the user was still signed in at the moment of the call, so a test can
      // prove that the sign-out came before the sign-in view.
      steps_.push_back(auth_->isAuthenticated() ? "sign-in view" : "signed out, sign-in view");
    };
    auto view = std::make_unique<AccountSecurityView>(holders, catalog_, [] {});
    view_ptr_ = view.get();
    setView(std::move(view));
    return *view_ptr_;
  }

  Gtk::Widget* modal() { return overlay_.topOpenModal(); }
  // False when no dialog is open, which makes it usable as a wait condition. The text must equal a
  // whole label.
  bool modalSays(const std::string& text) {
    Gtk::Widget* shown = modal();
    return shown && ::testing::Value(visibleLabels(*shown), Contains(text));
  }
  // The text of the snack bar on screen once one shows, then hides it.
  std::string nextSnack() {
    // Gives an empty text when no bar shows in time, so the caller's comparison fails instead of a
    // null bar being read.
    if (!waitUntil([&] { return overlay_.snackBars().current() != nullptr; })) return "";
    std::string text = overlay_.snackBars().current()->text;
    // Without this the next call would find the same bar and report an old message as a new one.
    overlay_.snackBars().clear();
    return text;
  }
  // The visible entry of the open dialog with that accessible name.
  Gtk::Entry* field(const std::string& name) {
    // A std::function because the lambda has to call itself by name.
    std::function<Gtk::Entry*(Gtk::Widget&)> find = [&](Gtk::Widget& root) -> Gtk::Entry* {
      // is_visible() also requires the parents to be visible, so fields of a dialog state that is
      // hidden are not found. The tests rely on this to tell which state the dialog is in.
      if (auto* entry = dynamic_cast<Gtk::Entry*>(&root);
          entry && entry->is_visible() && accessibleName(*entry) == name)
        return entry;
      if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
        for (Gtk::Widget* child : container->get_children()) {
          if (Gtk::Entry* found = find(*child)) return found;
        }
      }
      return nullptr;
    };
    Gtk::Widget* shown = modal();
    return shown ? find(*shown) : nullptr;
  }
  void type(const std::string& name, const std::string& text) {
    Gtk::Entry* entry = field(name);
    ASSERT_NE(entry, nullptr) << name;
    // Empties the entry first, so typing replaces the text. The new text is then inserted as an
    // edit, which lets the entry's own filter drop or cut characters; read the entry back to see
    // what was kept.
    entry->set_text("");
    // insert_text() takes the position by reference and moves it, so it needs a variable. The
    // length it is given is in bytes.
    int position = 0;
    entry->insert_text(text, static_cast<int>(text.size()), position);
  }
  // Presses the dialog's action and waits for what it asked of the backend to settle.
  void press(const std::string& action) {
    answer(action);
    // When validation stops the action nothing is loading and this passes at once. Use answer()
    // directly where the test must act while a request is still running.
    ASSERT_TRUE(waitUntil([&] { return !account_->isLoading(); }));
    pumpEvents();
  }
  PinPad* openPad() {
    // Waits until the dialog is mapped, not just open, and gives null if that does not happen in
    // time.
    if (!waitUntil([&] { return modal() && modal()->get_mapped(); })) return nullptr;
    std::function<PinPad*(Gtk::Widget&)> find = [&](Gtk::Widget& root) -> PinPad* {
      if (auto* pad = dynamic_cast<PinPad*>(&root)) return pad;
      if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
        for (Gtk::Widget* child : container->get_children()) {
          if (PinPad* found = find(*child)) return found;
        }
      }
      return nullptr;
    };
    return find(*modal());
  }
  // Types a PIN on the open dialog's pad and waits until a check it started has ended.
  void enterPin(const std::string& pin) {
    PinPad* pad = openPad();
    ASSERT_NE(pad, nullptr);
    for (char digit : pin) pad->typeDigit(digit);
    // One of three things ends the wait: the dialog closed, the pad takes input again, or the lock
    // provider is in a lock-out, during which the pad stays disabled.
    ASSERT_TRUE(waitUntil([&] {
      return !dialogOpen() || openPad()->enabled() || lock_->lockedOutUntil().has_value();
    }));
    pumpEvents();
  }
  // Tells a pad without an error from a missing pad, so that a closed dialog cannot pass for one
  // without a message.
  std::string padMessage() {
    PinPad* pad = openPad();
    return pad ? pad->errorText().value_or("") : "<no pad>";
  }
  // Enters the PIN twice, as choice and as confirmation, then waits for the provider, since
  // storing goes on after the last digit. The snack bar is left up for the caller to take.
  void turnOn(const std::string& pin) {
    view_ptr_->appLockPanel()->turnOn();
    enterPin(pin);
    enterPin(pin);
    ASSERT_TRUE(waitUntil([&] { return lock_->isEnabled(); }));
  }

  // Declared before the account provider that refers to it, so it is destroyed after it.
  std::unique_ptr<ManagedFileService> files_;
  std::unique_ptr<AccountProvider> account_;
  PluginRegistry registry_;
  // Shared with the registry; the test keeps its own handle to make writes fail and to look at
  // what was stored.
  std::shared_ptr<FakeSecureStorage> storage_ = std::make_shared<FakeSecureStorage>();
  std::unique_ptr<PlatformSecureStore> lockStore_;
  IdleHolds holds_;
  std::unique_ptr<AppLockProvider> lock_;
  std::vector<std::string> steps_;
  // Does not own the page, which belongs to the window after setView().
  AccountSecurityView* view_ptr_ = nullptr;
};

TEST(AccountMessages, EachKeyHasItsTextAndEveryOtherKeyTheGeneralOne) {
  CatalogHolder catalog("en");
  const AppLocalizations& l10n = catalog.l10n();
  // Success and failure keys are mixed on purpose, as the lookup goes by the key alone. The last
  // five rows fall back to the general text: a different case, a trailing space, two transport
  // keys and no key at all.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"accountCodeInvalid", "The code is wrong or has expired. Request a new one."},
      {"accountCurrentPasswordInvalid", "The current password is not correct."},
      {"tooManyRequests", "Too many attempts. Wait a few minutes and try again."},
      {"accountPasswordChanged", "Password changed. Your other devices were signed out."},
      {"accountDeletionCancelled", "Deletion cancelled. Your account is staying."},
      {"accountDeletionInProgress",
       "This account is already being erased, so the deletion can no longer be cancelled."},
      {"subscriptionSignInRequired", l10n.accountSubscriptionSignInRequired()},
      {"requestTimedOut", "The request timed out. Try again."},
      {"backendUnavailable", "Could not reach the server. Check your connection and try again."},
      {"twoFactorCodeInvalid", l10n.twoFactorCodeInvalid()},
      {"twoFactorSetupExpired", "The setup has expired. Start again."},
      {"twoFactorAlreadyEnabled", "Two-factor authentication is already on."},
      {"twoFactorNotEnabled", "Two-factor authentication is not on."},
      {"twoFactorEnabled", "Two-factor authentication is on"},
      {"twoFactorDisabled", "Two-factor authentication is off"},
      {"twoFactorRecoveryCodesRegenerated", "New recovery codes"},
      // Exact keys only; the transport's own keys have no row.
      {"TooManyRequests", "Something went wrong. Try again."},
      {"accountCodeInvalid ", "Something went wrong. Try again."},
      {"requestFailed", "Something went wrong. Try again."},
      {"invalidBackendResponse", "Something went wrong. Try again."},
      {std::nullopt, "Something went wrong. Try again."},
  };
  for (const auto& [key, text] : cases) {
    SCOPED_TRACE(key.value_or("<none>"));
    // Neither the flag nor the server's message counts.
    EXPECT_EQ(accountMessageFor(l10n, resultWith(true, key)), text);
    EXPECT_EQ(accountMessageFor(l10n, AccountResult::failure("Wrong!", key, 400)), text);
  }
}

TEST_F(AccountSecurityTest, AResultShowsTheGivenSuccessTextOnlyForASuccess) {
  const std::string given = "Given";
  struct Case {
    AccountResult result;
    std::optional<std::string> successMessage;
    std::string shown;
  };
  // The given text replaces the key's text on success but is ignored on failure. The last row
  // shows that a success with neither a key nor a given text still gets the general message.
  const std::vector<Case> cases = {
      {resultWith(true, "accountDeletionCancelled"), std::nullopt,
       "Deletion cancelled. Your account is staying."},
      {resultWith(true, "accountDeletionCancelled"), given, given},
      {resultWith(false, "accountCodeInvalid"), given,
       "The code is wrong or has expired. Request a new one."},
      {resultWith(true, std::nullopt), std::nullopt, "Something went wrong. Try again."},
  };
  for (const Case& c : cases) {
    showAccountResult(page_, l10n(), c.result, c.successMessage);
    EXPECT_EQ(nextSnack(), c.shown);
  }
}

TEST_F(AccountSecurityTest, PasswordDialogValidatesThenAsksForACodeAndSaves) {
  signIn(true);
  AccountSecurityView& view = show();
  EXPECT_EQ(view.passwordRow().title(), "Change Password");
  // An enqueued reply is used once and before the standing one set with on(). So the first request
  // gets the 429 and later ones succeed.
  backend_.enqueue("POST", "/api/account/password/request-code",
                   ScriptedResponse::json({{"message_key", "tooManyRequests"}}, 429));
  backend_.on("POST", "/api/account/password/request-code",
              ScriptedResponse::json({{"message", "sent"}}));
  view.openChangePassword();
  ASSERT_TRUE(waitUntil([&] { return field("Current Password") != nullptr; }));

  // Every rule of the first state, and no request while one fails.
  press("Continue");
  EXPECT_TRUE(modalSays("Password is required"));
  type("Current Password", "old secret");
  // Seven characters, typed the same in both fields, so only the length rule can fail.
  type("New Password", "1234567");
  type("Confirm New Password", "1234567");
  press("Continue");
  EXPECT_TRUE(modalSays("Password must be at least 8 characters"));
  type("New Password", "12345678");
  // The trailing space makes the two differ, which shows that the comparison does not trim. The
  // first field has exactly the minimum of eight characters.
  type("Confirm New Password", "12345678 ");
  press("Continue");
  EXPECT_TRUE(modalSays("Passwords do not match"));
  // Covers the three presses above together: not one of them reached the backend.
  EXPECT_TRUE(backend_.requestsTo("/api/account/password/request-code").empty());

  // A failed request keeps the first state; the next one moves to the code.
  type("Confirm New Password", "12345678");
  press("Continue");
  EXPECT_EQ(nextSnack(), "Too many attempts. Wait a few minutes and try again.");
  EXPECT_NE(field("Current Password"), nullptr);
  press("Continue");
  ASSERT_TRUE(waitUntil([&] { return field("Confirmation code") != nullptr; }));
  // The password fields are hidden in the code state, yet what was typed there is kept and sent
  // with the code later.
  EXPECT_EQ(field("Current Password"), nullptr);
  EXPECT_TRUE(modalSays("We sent a code to ada@example.org. It's valid for 10 minutes."));

  // The code field takes digits only, six at most.
  type("Confirmation code", "12a34-5");
  EXPECT_EQ(field("Confirmation code")->get_text(), "12345");
  // Five digits are left after filtering, and an incomplete code is reported the same way as a
  // missing one.
  press("Save");
  EXPECT_TRUE(modalSays("Code is required"));
  type("Confirmation code", "1234567");
  EXPECT_EQ(field("Confirmation code")->get_text(), "123456");

  // A failed resend keeps the code state and the typed code.
  backend_.enqueue("POST", "/api/account/password/request-code",
                   ScriptedResponse::json({{"message", "x"}}, 503));
  press("Resend Code");
  // The 503 reply carries a message but no key, so the general text appears and not the server's
  // "x".
  EXPECT_EQ(nextSnack(), "Something went wrong. Try again.");
  EXPECT_EQ(field("Confirmation code")->get_text(), "123456");

  // The first save is refused and the second succeeds with nothing retyped, so the dialog must
  // keep the code and both passwords after a failure.
  backend_.enqueue("POST", "/api/account/password",
                   ScriptedResponse::json({{"message_key", "accountCurrentPasswordInvalid"}}, 400));
  backend_.on("POST", "/api/account/password",
              ScriptedResponse::json({{"message_key", "accountPasswordChanged"}}));
  press("Save");
  EXPECT_EQ(nextSnack(), "The current password is not correct.");
  ASSERT_NE(field("Confirmation code"), nullptr);
  press("Save");
  EXPECT_EQ(nextSnack(), "Password changed. Your other devices were signed out.");
  EXPECT_FALSE(dialogOpen());
  const auto sent = backend_.requestsTo("/api/account/password");
  // The refused save and the accepted one; the body checked below is that of the accepted one.
  ASSERT_EQ(sent.size(), 2u);
  const auto body = nlohmann::json::parse(sent.back().body);
  EXPECT_EQ(body["code"], "123456");
  EXPECT_EQ(body["current_password"], "old secret");
  EXPECT_EQ(body["new_password"], "12345678");
}

TEST_F(AccountSecurityTest, WithoutAPasswordOneIsSetAndAReplyAfterClosingStillCounts) {
  // The login reply says there is no password yet, which changes the row's title and drops the
  // field for the current one.
  signIn(false);
  AccountSecurityView& view = show();
  EXPECT_EQ(view.passwordRow().title(), "Set a Password");
  backend_.on("POST", "/api/account/password/request-code",
              ScriptedResponse::json(nlohmann::json::object()));
  auto slow = ScriptedResponse::json({{"message_key", "accountPasswordChanged"}});
  // Long enough that Cancel comes first even on a loaded machine.
  slow.delayBeforeReply = std::chrono::seconds(3);
  backend_.on("POST", "/api/account/password", slow);

  view.openChangePassword();
  ASSERT_TRUE(waitUntil([&] { return field("New Password") != nullptr; }));
  EXPECT_TRUE(modalSays("Set a Password"));
  EXPECT_EQ(field("Current Password"), nullptr);
  type("New Password", "a new one!");
  type("Confirm New Password", "a new one!");
  press("Continue");
  ASSERT_TRUE(waitUntil([&] { return field("Confirmation code") != nullptr; }));
  type("Confirmation code", "654321");
  // Not press(), which would wait for the reply and leave nothing to cancel.
  answer("Save");
  // Closed while the server works: the page still tells and follows the new password.
  answer("Cancel");
  EXPECT_FALSE(dialogOpen());
  // Waits out the delayed reply. The dialog is gone by then, so the message and the new row title
  // must come from the page.
  EXPECT_EQ(nextSnack(), "Password changed. Your other devices were signed out.");
  EXPECT_TRUE(auth_->hasPassword());
  EXPECT_EQ(view.passwordRow().title(), "Change Password");
  const auto body = nlohmann::json::parse(backend_.requestsTo("/api/account/password")[0].body);
  EXPECT_EQ(body["current_password"], "");
}

TEST_F(AccountSecurityTest, ScheduledDeletionSignsOutThenTellsTheDateThenLeadsToSignIn) {
  // The expected date depends on the zone: 10:00 UTC on 5 January is already 6 January at UTC+14.
  ZoneGuard zone("UTC");
  signIn(true);
  AccountSecurityView& view = show();
  backend_.on("POST", "/api/account/deletion/request-code",
              ScriptedResponse::json(nlohmann::json::object()));
  backend_.on("POST", "/api/account/deletion",
              ScriptedResponse::json({{"deletion_scheduled_at", "2027-01-05T10:00:00Z"}}));
  // Scheduling the deletion also signs the user out, so the logout request needs a reply as well.
  backend_.on("POST", "/api/auth/logout", ScriptedResponse::json(nlohmann::json::object()));

  view.openDeleteAccount();
  ASSERT_TRUE(waitUntil([&] { return modalSays("Delete Account"); }));
  EXPECT_TRUE(modalSays("You'll be signed out on every device right away."));
  // Nothing to fill in before the code.
  press("Continue");
  ASSERT_TRUE(waitUntil([&] { return field("Confirmation code") != nullptr; }));
  type("Confirmation code", "111222");
  press("Schedule deletion");
  ASSERT_TRUE(waitUntil([&] { return modalSays("Deletion scheduled"); }));
  // Already signed out while the dialog with the date is still open.
  EXPECT_FALSE(auth_->isAuthenticated());
  EXPECT_TRUE(modalSays(
      "Your account will be deleted on Jan 5, 2027. We emailed you the details and a link to "
      "cancel."));
  // The sign-in view must not come up before the user has closed the message with the date.
  EXPECT_TRUE(steps_.empty());
  answer("Close");
  ASSERT_TRUE(waitUntil([&] { return !steps_.empty(); }));
  EXPECT_EQ(steps_, std::vector<std::string>{"signed out, sign-in view"});
}

TEST_F(AccountSecurityTest, TheBannerKeepsADeletionTheServerIsAlreadyCarryingOut) {
  signIn(true);
  backend_.on("POST", "/api/account/deletion/request-code",
              ScriptedResponse::json(nlohmann::json::object()));
  backend_.on("POST", "/api/account/deletion",
              ScriptedResponse::json({{"deletion_scheduled_at", "2027-01-05T10:00:00Z"}}));
  // A deletion scheduled with its dialog closed: no sign-out, but the page knows the date.
  awaitTask(account_->scheduleDeletion("111222"));
  // The page is built after the deletion was scheduled, so the banner has to take its state from
  // the provider and not from an event.
  AccountSecurityView& view = show();
  EXPECT_TRUE(auth_->isAuthenticated());
  PendingDeletionBanner& banner = view.deletionBanner();
  EXPECT_TRUE(banner.get_visible());
  EXPECT_THAT(banner.text(), ::testing::StartsWith("This account is scheduled for deletion on "));
  EXPECT_FALSE(view.deleteButton().get_sensitive());

  // The first cancel gets the 409, every later one the success reply.
  backend_.enqueue("POST", "/api/account/deletion/cancel",
                   ScriptedResponse::json({{"message_key", "accountDeletionInProgress"}}, 409));
  backend_.on("POST", "/api/account/deletion/cancel",
              ScriptedResponse::json(
                  {{"message_key", "accountDeletionCancelled"}, {"message", "server words"}}));
  banner.cancelDeletion();
  EXPECT_EQ(nextSnack(),
            "This account is already being erased, so the deletion can no longer be cancelled.");
  // A refused cancel must change nothing: the banner stays and the provider keeps the date.
  EXPECT_TRUE(banner.get_visible());
  EXPECT_TRUE(account_->deletionScheduledAt());

  banner.cancelDeletion();
  // The text comes from the key; the "server words" in the same reply are not shown.
  EXPECT_EQ(nextSnack(), "Deletion cancelled. Your account is staying.");
  EXPECT_FALSE(banner.get_visible());
  EXPECT_TRUE(view.deleteButton().get_sensitive());
}

TEST_F(AccountSecurityTest, AppLockTurnsOnWithTheSamePinTwiceAndACancelStoresNothing) {
  signIn(true);
  AccountSecurityView& view = show();
  AppLockPanel& panel = *view.appLockPanel();
  EXPECT_THAT(panel.description(), ::testing::HasSubstr("after 15 minutes"));
  EXPECT_FALSE(panel.lockSwitch().get_active());
  EXPECT_FALSE(panel.changePinRow().get_visible());

  // The switch moved by the user goes back until the lock changes.
  panel.lockSwitch().set_active(true);
  ASSERT_TRUE(waitUntil([&] { return modalSays("Choose a 6-digit PIN"); }));
  pumpEvents();
  // The dialog is still open here, so the switch shows the real lock state, not the wish of the
  // user.
  EXPECT_FALSE(panel.lockSwitch().get_active());
  answer("Cancel");
  EXPECT_FALSE(lock_->isEnabled());
  // Nothing may reach the storage before the second, matching entry.
  EXPECT_TRUE(storage_->values.empty());

  panel.turnOn();
  enterPin("111111");
  EXPECT_TRUE(modalSays("Enter the PIN again"));
  enterPin("111112");
  // A mismatch goes back to the first step and drops both entries, so the PIN has to be entered
  // twice more below.
  EXPECT_TRUE(modalSays("Choose a 6-digit PIN"));
  EXPECT_EQ(padMessage(), "The PINs do not match. Try again.");
  enterPin(kPin);
  enterPin(kPin);
  // Waiting for this message also makes sure the PIN has been stored before the state is read.
  EXPECT_EQ(nextSnack(), "App lock is on");
  EXPECT_TRUE(lock_->isEnabled());
  EXPECT_TRUE(panel.lockSwitch().get_active());
  EXPECT_TRUE(panel.changePinRow().get_visible());
  EXPECT_EQ(panel.changePinRow().title(), "Change PIN");
}

TEST_F(AccountSecurityTest, TheCurrentPinGuardsTurningOffAndChangingAndWrongOnesCount) {
  signIn(true);
  AccountSecurityView& view = show();
  AppLockPanel& panel = *view.appLockPanel();
  // The snack bar this leaves is taken on the next line, so it cannot be mistaken for a later one.
  turnOn(kPin);
  EXPECT_EQ(nextSnack(), "App lock is on");

  // A cancelled confirmation keeps the lock; a wrong PIN counts towards the lock-outs.
  panel.turnOff();
  ASSERT_TRUE(waitUntil([&] { return modalSays("Enter your current PIN"); }));
  enterPin("000000");
  EXPECT_EQ(padMessage(), "Wrong PIN");
  // A wrong PIN in the confirmation dialog counts on the provider itself, and the dialog stays
  // open for another try.
  EXPECT_EQ(lock_->failedAttempts(), 1);
  answer("Cancel");
  EXPECT_TRUE(lock_->isEnabled());

  // Change: the current PIN, then the new one twice; only the new one opens afterwards.
  panel.changePin();
  enterPin(kPin);
  // Choosing a new PIN is offered only once the current one has been accepted.
  ASSERT_TRUE(waitUntil([&] { return modalSays("Choose a 6-digit PIN"); }));
  enterPin("135790");
  enterPin("135790");
  EXPECT_EQ(nextSnack(), "PIN changed");
  // Asked of the provider directly, so the result does not depend on any dialog.
  EXPECT_EQ(awaitTask(lock_->verifyPin(kPin)), PinCheckResult::wrong);
  EXPECT_EQ(awaitTask(lock_->verifyPin("135790")), PinCheckResult::unlocked);

  // Goes through the switch this time, where the attempt above called turnOff(); both ask for the
  // current PIN.
  panel.lockSwitch().set_active(false);
  enterPin("135790");
  EXPECT_EQ(nextSnack(), "App lock is off");
  EXPECT_FALSE(lock_->isEnabled());
  EXPECT_FALSE(panel.lockSwitch().get_active());
  EXPECT_FALSE(panel.changePinRow().get_visible());
}

TEST_F(AccountSecurityTest, TurningTheLockOnSaysWhenNoSecureStorageCanKeepThePin) {
  signIn(true);
  // Reads view_ptr_ on each call, so the second use works on the page built later. It returns the
  // message, so it can hold only non-fatal checks of its own.
  auto tryTurningOn = [this] {
    view_ptr_->appLockPanel()->turnOn();
    enterPin(kPin);
    enterPin(kPin);
    std::string snack = nextSnack();
    EXPECT_FALSE(lock_->isEnabled());
    EXPECT_FALSE(view_ptr_->appLockPanel()->lockSwitch().get_active());
    return snack;
  };
  // A service that refused the write may take it on a retry.
  show();
  // Set after the lock was loaded in SetUp(), so it is the attempt to turn the lock on that meets
  // the failure.
  storage_->failing = true;
  EXPECT_EQ(tryTurningOn(), "Something went wrong. Try again.");

  // No secret service at all: a retry cannot help, and the text says why.
  auto previousLock = std::move(lock_);
  auto previousStore = std::move(lockStore_);
  // Without a registry the store has no storage to look up, which is a lasting condition and gets
  // a text of its own.
  lockStore_ = std::make_unique<PlatformSecureStore>(nullptr, false);
  AppLockProvider::Options options;
  options.secureStore = lockStore_.get();
  options.idleHolds = &holds_;
  lock_ = std::make_unique<AppLockProvider>(std::move(options));
  awaitTask(lock_->load());
  show();
  // The old lock and store are kept until show() has replaced the page that pointed to them. The
  // lock goes first because it refers to the store.
  previousLock.reset();
  previousStore.reset();
  EXPECT_EQ(tryTurningOn(),
            "No secure storage is available on this device, so the PIN cannot be kept and the "
            "app lock cannot be turned on.");
}

TEST_F(AccountSecurityTest, TheConfirmationOpenedDuringALockOutCountsDownOnADisabledPad) {
  signIn(true);
  AccountSecurityView& view = show();
  turnOn(kPin);
  // Five wrong PINs start a lock-out. They go straight to the provider, so no dialog is open when
  // it begins.
  for (int i = 0; i < 5; ++i) awaitTask(lock_->verifyPin("000000"));
  ASSERT_TRUE(lock_->lockedOutUntil());
  view.appLockPanel()->changePin();
  PinPad* pad = openPad();
  ASSERT_NE(pad, nullptr);
  // The pad is disabled from the start, although this dialog has not seen a wrong PIN itself.
  EXPECT_FALSE(pad->enabled());
  // Less than a minute is left, and the seconds are matched by a pattern because the countdown is
  // running.
  EXPECT_THAT(padMessage(),
              ::testing::MatchesRegex("Too many wrong PINs. Try again in 0:[0-9]{2}\\."));
  // A digit typed during the lock-out is dropped, not kept for later.
  pad->typeDigit('1');
  EXPECT_EQ(pad->enteredCount(), 0);
}

}  // namespace
}  // namespace quorvel::testing::account_security_test
