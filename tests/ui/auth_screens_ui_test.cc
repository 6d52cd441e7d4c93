/*
 * Runs the code field and the registration, password recovery and two-factor challenge views
 * against a scripted backend. Each fixture's show() builds a new view, hands it to setView() and
 * keeps a plain pointer for the helpers, while the callbacks given to the view record in fixture
 * members where it wanted to go. Tests fill fields and press buttons, run the main loop until an
 * answer has arrived, then compare visible texts, those records and the request bodies. The
 * challenge tests call challengeSignIn() first, so that a token is pending before the view exists.
 */
#include <gdk/gdkkeysyms.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/components/auth/auth_frame.h"
#include "app/ui/components/auth/two_factor_code_field.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/shell/window_chrome.h"
#include "app/ui/shell/window_title_strip.h"
#include "app/ui/views/auth/password_recovery_view.h"
#include "app/ui/views/auth/register_view.h"
#include "app/ui/views/auth/two_factor_challenge_view.h"
#include "tests/support/ui/auth_view_fixture.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using Mode = AuthenticatedSessionSeedMode;

// Every control is reached by Tab and carries a name.
void expectTabReaches(std::vector<Gtk::Widget*> stops, std::vector<Gtk::Widget*> controls) {
  // Checks membership and not order: further stops in the cycle are accepted, but a listed control
  // that is missing or has an empty accessible name fails.
  for (Gtk::Widget* control : controls) {
    EXPECT_NE(std::find(stops.begin(), stops.end(), control), stops.end())
        << ui::accessibleName(*control);
    EXPECT_FALSE(ui::accessibleName(*control).empty());
  }
}

// A hidden label counts as empty, so old text left in it does not matter and one comparison covers
// both text and visibility.
std::string shownText(Gtk::Label& label) { return label.get_visible() ? label.get_text() : ""; }

// ---- The code field ----

class CodeFieldTest : public AuthViewTest {
 protected:
  ui::TwoFactorCodeField& show(bool recovery) {
    auto field = std::make_unique<ui::TwoFactorCodeField>(catalog_, recovery, true,
                                                          [this] { ++submitted_; });
    // Taken before the move, which leaves the unique_ptr empty. The pointer is borrowed and goes
    // stale once another view takes this one's place.
    field_ = field.get();
    setView(std::move(field));
    return *field_;
  }

  // As a paste or a typed key would: inserted at the caret.
  void insert(const std::string& text) {
    // The position is counted in characters and the length in bytes. GTK moves the position past
    // what was really inserted, which may be less than the text given when the field filters it.
    int position = field_->entry().get_position();
    gtk_editable_insert_text(GTK_EDITABLE(field_->entry().gobj()), text.c_str(),
                             static_cast<int>(text.size()), &position);
    // Inserting through the editable does not promise to move the caret, so it is placed by hand;
    // the next insertion of a case then continues at the end of this one.
    gtk_editable_set_position(GTK_EDITABLE(field_->entry().gobj()), position);
  }

  ui::TwoFactorCodeField* field_ = nullptr;
  int submitted_ = 0;
};

TEST_F(CodeFieldTest, InputIsFilteredAsItComesAndCompletenessFollowsTheMode) {
  struct Case {
    const char* name;
    bool recovery;
    std::vector<std::string> insertions;
    std::string shown;
    bool complete;
  };
  // Separators count towards the length limit of a recovery code but not towards completeness.
  // "abcd-efgh-ijkl-mn" has 17 characters, so the "n" is cut and the later "o" finds the field
  // full at 16. "ABC DEF GHI" and "ABCDE-FGHIJ" are both 11 characters long, yet nine letters are
  // too few and ten are enough.
  const Case cases[] = {
      {"pasted with a space", false, {"123 456"}, "123456", true},
      {"five digits", false, {"12345"}, "12345", false},
      {"letters refused", false, {"1a2", "b", "3"}, "123", false},
      {"seventh digit refused", false, {"123456", "7"}, "123456", true},
      {"upper case, 17th refused", true, {"abcd-efgh-ijkl-mn", "o"}, "ABCD-EFGH-IJKL-M", true},
      {"nine with spaces", true, {"abc def ghi"}, "ABC DEF GHI", false},
      {"ten with dashes", true, {"abcde-", "fghij"}, "ABCDE-FGHIJ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::TwoFactorCodeField& field = show(c.recovery);
    for (const std::string& text : c.insertions) insert(text);
    EXPECT_EQ(field.text(), c.shown);
    EXPECT_EQ(ui::TwoFactorCodeField::isComplete(field.text(), c.recovery), c.complete);
    // Besides answering, validate() sets the message, so it has to run before the message is read
    // below.
    EXPECT_EQ(field.validate(), c.complete);
    const std::string message =
        c.recovery ? l10n().twoFactorRecoveryCodeRequired() : l10n().codeRequired();
    EXPECT_EQ(shownText(field.message()), c.complete ? "" : message);
  }
}

TEST_F(CodeFieldTest, TypedKeysAreUpperCasedWhereTheCaretIsAndEnterSubmits) {
  ui::TwoFactorCodeField& field = show(true);
  focusWindow();
  ASSERT_TRUE(waitUntil([&] { return field.entry().has_focus(); }));  // focus on appearance
  // "a" and "b" give "AB", Home puts the caret at 0, and "c" lands in front: "CAB" with the caret
  // at 1. Changing a letter to upper case must not throw the caret to the end.
  for (guint key : {GDK_KEY_a, GDK_KEY_b, GDK_KEY_Home, GDK_KEY_c}) pressKey(key);
  EXPECT_EQ(field.text(), "CAB");
  EXPECT_EQ(field.entry().get_position(), 1);
  // "CAB" is far from complete, yet the callback runs: the field reports Enter and leaves the
  // completeness check to whoever owns it.
  pressKey(GDK_KEY_Return);
  EXPECT_EQ(submitted_, 1);
  EXPECT_EQ(ui::accessibleName(field.entry()), l10n().twoFactorRecoveryCodeLabel());
}

// ---- Registration ----

class RegisterViewTest : public AuthViewTest {
 protected:
  ui::RegisterView& show() {
    ui::RegisterViewRoutes routes;
    routes.openCodeEntry = [this](const std::string& email) { codeEntryFor_ = email; };
    routes.openSignIn = [this] { ++signIn_; };
    auto view = std::make_unique<ui::RegisterView>(*auth_, catalog_, std::move(routes));
    register_ = view.get();
    setView(std::move(view));
    return *register_;
  }

  // Writes straight into the entries of the current view, so show() has to come first.
  void fill(const char* name, const char* email, const char* password, const char* confirmation) {
    register_->nameField().set_text(name);
    register_->emailField().set_text(email);
    register_->passwordField().set_text(password);
    register_->confirmationField().set_text(confirmation);
  }

  ui::RegisterView* register_ = nullptr;
  // Unset means that code entry was never asked for, which differs from being asked for with an
  // empty address.
  std::optional<std::string> codeEntryFor_;
  int signIn_ = 0;
};

TEST_F(RegisterViewTest, ValidationOnPressNamesEachFailingField) {
  struct Case {
    const char* name;
    const char* fullName;
    const char* email;
    const char* password;
    const char* confirmation;
    std::string nameMessage;
    std::string emailMessage;
    std::string passwordMessage;
    std::string confirmationMessage;
  };
  // Name and email are trimmed before the check for emptiness, so spaces alone count as missing.
  // The password needs eight units: "1234567" fails with seven, and four emoji pass because each
  // takes two. The confirmation is compared untrimmed, so "12345678 " differs from "12345678";
  // left empty along with the password, it is reported as required and not as a mismatch.
  const Case cases[] = {
      {"all empty", "", "", "", "", l10n().nameRequired(), l10n().emailRequired(),
       l10n().passwordRequired(), l10n().passwordRequired()},
      {"spaces only", "   ", "  ", "12345678", "12345678", l10n().nameRequired(),
       l10n().emailRequired(), "", ""},
      {"no full stop", "Ana", "ana@example", "12345678", "12345678", "", l10n().emailInvalid(), "",
       ""},
      {"seven characters", "Ana", "ana@example.org", "1234567", "1234567", "", "",
       l10n().passwordTooShort(), ""},
      // Eight UTF-16 units in four characters outside the basic plane.
      {"four wide characters", "Ana", "ana@example.org", "😀😀😀😀", "😀😀😀😀", "", "", "", ""},
      {"trailing space in the confirmation", "Ana", "ana@example.org", "12345678", "12345678 ", "",
       "", "", l10n().passwordsDoNotMatch()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new view for each case, so that messages from the case before cannot be taken for this
    // one's.
    ui::RegisterView& view = show();
    fill(c.fullName, c.email, c.password, c.confirmation);
    // Nothing is checked before the press.
    EXPECT_EQ(shownText(view.nameMessage()), "");
    view.primaryButton().clicked();
    pumpEvents();
    EXPECT_EQ(shownText(view.nameMessage()), c.nameMessage);
    EXPECT_EQ(shownText(view.emailMessage()), c.emailMessage);
    EXPECT_EQ(shownText(view.passwordMessage()), c.passwordMessage);
    EXPECT_EQ(shownText(view.confirmationMessage()), c.confirmationMessage);
    // The valid case starts a call. It has to end before the next case presses a button, since all
    // the views share one auth_ object.
    waitUntil([&] { return !auth_->isLoading(); });
  }
  // Only the one valid form reached the backend.
  EXPECT_EQ(backend_.requestsTo("/api/auth/register").size(), 1u);
}

TEST_F(RegisterViewTest, AnAcceptedRegistrationOpensCodeEntryForTheTrimmedAddress) {
  // The queued reply answers the first request and the standing one answers those after it, so the
  // first press fails with 409 and the second succeeds.
  backend_.enqueue("POST", "/api/auth/register",
                   ScriptedResponse::json({{"message_key", "emailAlreadyInUse"}}, 409));
  backend_.on("POST", "/api/auth/register",
              ScriptedResponse::json({{"registration_token", "reg-1"}}));
  ui::RegisterView& view = show();
  fill("  Ana Lima ", " Ana@Example.org ", "pass word", "pass word");
  view.primaryButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return view.errorLine().get_visible(); }));
  EXPECT_EQ(view.errorLine().get_text(), l10n().emailAlreadyInUse());
  // A refused registration must not move on to code entry.
  EXPECT_FALSE(codeEntryFor_);

  view.primaryButton().clicked();
  // Read before the main loop runs again, so the press itself has to switch the button to loading.
  EXPECT_TRUE(view.primaryButton().loading());
  EXPECT_NEAR(view.primaryButton().get_opacity(), 0.65, 0.01);
  ASSERT_TRUE(waitUntil([&] { return codeEntryFor_.has_value(); }));
  // The route gets the address trimmed but with its capitals, while the request below carries it
  // in lower case. The name is trimmed too, and the password goes out as typed.
  EXPECT_EQ(*codeEntryFor_, "Ana@Example.org");
  EXPECT_FALSE(view.errorLine().get_visible());
  const json body = backend_.requestsTo("/api/auth/register").back().json();
  EXPECT_EQ(body["name"], "Ana Lima");
  EXPECT_EQ(body["email"], "ana@example.org");
  EXPECT_EQ(body["password"], "pass word");
  // The pending registration is looked up by the lower-case form that was sent.
  EXPECT_TRUE(auth_->hasPendingRegisteredEmail("ana@example.org"));

  view.signInButton().clicked();
  EXPECT_EQ(signIn_, 1);
}

TEST_F(RegisterViewTest, TabReachesEveryControlAndEachEyeTogglesItsOwnField) {
  ui::RegisterView& view = show();
  focusWindow();
  view.nameField().grab_focus();
  expectTabReaches(tabCycle(),
                   {&view.nameField(), &view.emailField(), &view.passwordField(),
                    &view.passwordEye(), &view.confirmationField(), &view.confirmationEye(),
                    &view.primaryButton(), &view.signInButton()});
  // One eye is pressed and both fields are read, so an eye wired to the wrong field would show.
  // Each eye is named for what its next press does: "hide" once the text is visible, "show" while
  // it is not.
  view.confirmationEye().clicked();
  EXPECT_TRUE(view.confirmationField().get_visibility());
  EXPECT_FALSE(view.passwordField().get_visibility());
  EXPECT_EQ(ui::accessibleName(view.confirmationEye()), l10n().hidePasswordConfirmation());
  EXPECT_EQ(ui::accessibleName(view.passwordEye()), l10n().showPassword());
}

TEST_F(RegisterViewTest, EachFieldKeepsItsNameInSightOnceItHoldsText) {
  ui::RegisterView& view = show();
  const std::vector<std::pair<Gtk::Entry*, std::string>> fields = {
      {&view.nameField(), l10n().fullName()},
      {&view.emailField(), l10n().email()},
      {&view.passwordField(), l10n().password()},
      {&view.confirmationField(), l10n().confirmPassword()}};
  // GTK reports a height of 1 for a widget that has not been laid out yet, so the position is
  // measured only after a real allocation.
  ASSERT_TRUE(waitUntil([&] { return view.confirmationField().get_allocated_height() > 1; }));
  // Measured while the fields are empty and compared again after filling and after emptying: a
  // name that appears or goes away must not shift the form.
  const int top = fieldTop(view.confirmationField());
  for (const auto& [field, name] : fields) {
    EXPECT_EQ(shownFieldName(*field), "") << name;
    EXPECT_EQ(field->get_placeholder_text(), name);
  }
  // Filled, the two password boxes keep telling which is which.
  fill("Ada", "ada@example.org", "secret12", "secret12");
  pumpEvents();
  for (const auto& [field, name] : fields) EXPECT_EQ(shownFieldName(*field), name);
  EXPECT_EQ(fieldTop(view.confirmationField()), top);
  // Emptied, the hint names it again, also with the focus.
  focusWindow();
  view.emailField().grab_focus();
  view.emailField().set_text("");
  pumpEvents();
  EXPECT_EQ(shownFieldName(view.emailField()), "");
  EXPECT_EQ(fieldTop(view.confirmationField()), top);
}

// ---- Password recovery ----

class RecoveryViewTest : public AuthViewTest {
 protected:
  ui::PasswordRecoveryView& show() {
    auto view = std::make_unique<ui::PasswordRecoveryView>(*auth_, catalog_, [this] { ++closed_; });
    recovery_ = view.get();
    setView(std::move(view));
    return *recovery_;
  }

  ui::PasswordRecoveryView* recovery_ = nullptr;
  int closed_ = 0;
};

TEST_F(RecoveryViewTest, AnAcceptedRequestShowsTheConfirmationWithoutTheAddress) {
  // The first request that gets out fails with 500 and later ones succeed. The press with the
  // invalid address must not use up the queued failure.
  backend_.enqueue("POST", "/api/auth/password/forgot",
                   ScriptedResponse::json({{"message_key", "nope"}}, 500));
  backend_.on("POST", "/api/auth/password/forgot", ScriptedResponse::json({{"ok", true}}));
  ui::PasswordRecoveryView& view = show();
  EXPECT_EQ(view.subtitle().get_text(), l10n().passwordRecoverySubtitle());
  view.emailField().set_text("ana@example");
  view.primaryButton().clicked();
  pumpEvents();
  EXPECT_EQ(shownText(view.emailMessage()), l10n().emailInvalid());
  // An address without a full stop in its domain is stopped in the view, before any request is
  // made.
  EXPECT_EQ(backend_.requestCount(), 0u);

  view.emailField().set_text(" Ana@Example.org ");
  view.primaryButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return view.errorLine().get_visible(); }));
  EXPECT_EQ(view.errorLine().get_text(), l10n().passwordRecoveryFailed());
  EXPECT_FALSE(view.sent());

  // Pressed again without refilling, so the address has to survive the failed attempt.
  view.primaryButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return view.sent(); }));
  EXPECT_FALSE(view.emailField().is_visible());
  EXPECT_TRUE(view.checkTitle().is_visible());
  EXPECT_EQ(view.sentLabel().get_text(), l10n().recoveryEmailSent());
  EXPECT_EQ(view.sentLabel().get_text().find("ana"), std::string::npos);
  EXPECT_EQ(backend_.requestsTo("/api/auth/password/forgot").back().json()["email"],
            "ana@example.org");
  // The confirmation has its own way back, as the form's controls give way to it; it ends in the
  // same close callback.
  view.confirmationBackButton().clicked();
  EXPECT_EQ(closed_, 1);
}

TEST_F(RecoveryViewTest, TheAddressKeepsItsNameInSightOnceItHoldsText) {
  ui::PasswordRecoveryView& view = show();
  pumpEvents();
  EXPECT_EQ(shownFieldName(view.emailField()), "");
  view.emailField().set_text("ana@example.org");
  pumpEvents();
  EXPECT_EQ(shownFieldName(view.emailField()), l10n().email());
}

TEST_F(RecoveryViewTest, TabReachesEveryControlAndTheEnvelopeFollowsTheShape) {
  ui::PasswordRecoveryView& view = show();
  focusWindow();
  view.emailField().grab_focus();
  expectTabReaches(tabCycle(), {&view.emailField(), &view.primaryButton(), &view.backButton()});
  EXPECT_EQ(view.envelope().iconSize(), 64);
  // Compactness is set on the view directly, so the icon size is checked without resizing the
  // window.
  view.setCompact(true);
  EXPECT_EQ(view.envelope().iconSize(), 48);
  view.backButton().clicked();
  EXPECT_EQ(closed_, 1);
}

// ---- The two-factor challenge ----

class ChallengeViewTest : public AuthViewTest {
 protected:
  // The mode given here has to come back through openPreparation when the sign-in completes.
  // headerBar picks which of the two chromes the view gets, and with it how its app bar behaves
  // during a call.
  ui::TwoFactorChallengeView& show(bool headerBar = false) {
    ui::TwoFactorChallengeRoutes routes;
    routes.openPreparation = [this](Mode mode) { prepared_ = mode; };
    routes.close = [this] { ++closed_; };
    auto view = std::make_unique<ui::TwoFactorChallengeView>(
        *auth_, catalog_, Mode::replaceWithRemoteData, std::move(routes),
        headerBar ? headerChrome_ : chrome_);
    challenge_ = view.get();
    setView(std::move(view));
    return *challenge_;
  }

  // Sets a standing reply, so a test that verifies twice gets the same answer both times. A delay
  // holds the answer back, which gives the test time to look at the view while the call is
  // running.
  void answerCode(int status, json body, std::chrono::milliseconds delay = 0ms) {
    ScriptedResponse response = ScriptedResponse::json(body, status);
    response.delayBeforeReply = delay;
    backend_.on("POST", "/api/auth/login/two-factor", response);
  }

  // Goes through the field's own filter, so a recovery code may be given in lower case.
  // pumpEvents() lets the press take effect but does not wait for the answer; callers do that
  // themselves.
  void verify(const std::string& code) {
    challenge_->codeField().entry().set_text(code);
    challenge_->verifyButton().clicked();
    pumpEvents();
  }

  ui::WindowChrome chrome_{false};
  ui::WindowChrome headerChrome_{true};
  ui::TwoFactorChallengeView* challenge_ = nullptr;
  // Stays unset unless the sign-in completes, so it also proves that a refused code did not move
  // on.
  std::optional<Mode> prepared_;
  int closed_ = 0;
};

// One refusal by the backend and what the view makes of it. When dropped is true the challenge
// token is gone and the one way on is back to the sign-in view.
struct OutcomeCase {
  const char* name;
  int status;
  const char* key;
  std::string text;
  bool dropped;
};

// Found by googletest through argument-dependent lookup, so it has to stay in the namespace of
// OutcomeCase; without it a failure would print the raw bytes of the case.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

// Adds the parameter to the plain fixture from outside, so that ChallengeViewTest can still be
// used with TEST_F.
class ChallengeOutcomeTest : public ChallengeViewTest,
                             public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ChallengeOutcomeTest, ARefusedCodeKeepsOrDropsTheChallengeAndTheButtonsFollow) {
  const OutcomeCase& c = GetParam();
  challengeSignIn();
  answerCode(c.status, {{"message_key", c.key}});
  ui::TwoFactorChallengeView& view = show();
  verify("123456");
  ASSERT_TRUE(waitUntil([&] { return view.errorLine().get_visible(); }));

  EXPECT_EQ(view.errorLine().get_text(), c.text);
  EXPECT_EQ(view.dropped(), c.dropped);
  // The view and the auth object must agree: a view that kept its buttons without a token could
  // not verify anything.
  EXPECT_EQ(auth_->twoFactorChallengeToken().has_value(), !c.dropped);
  EXPECT_EQ(view.verifyButton().get_visible(), !c.dropped);
  EXPECT_EQ(view.modeButton().get_visible(), !c.dropped);
  EXPECT_EQ(view.backToLoginButton().get_visible(), c.dropped);
  EXPECT_FALSE(prepared_);

  // Leaving: only a pending challenge is cancelled, which clears the error for the sign-in view.
  EXPECT_TRUE(view.back());
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(auth_->twoFactorChallengeToken());
  EXPECT_EQ(auth_->errorKey().has_value(), c.dropped);
}

// A known key decides the text and whether the challenge survives. With an unknown key the status
// decides: 429 and 403 drop it, the former with its own text, while 400 keeps it under the general
// text. The last argument turns the case names into test names, for which googletest accepts
// letters, digits and underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(
    Keys, ChallengeOutcomeTest,
    ::testing::Values(
        OutcomeCase{"CodeInvalid", 400, "twoFactorCodeInvalid",
                    "That code is not right. Check that the time on your phone is correct and "
                    "try again.",
                    false},
        OutcomeCase{"Expired", 400, "twoFactorChallengeExpired",
                    "This sign-in has expired. Sign in again.", true},
        OutcomeCase{"TooManyAttempts", 400, "twoFactorTooManyAttempts",
                    "Too many wrong codes. Wait 15 minutes and try again.", true},
        OutcomeCase{"Deactivated", 403, "accountDeactivated",
                    "This account has been deactivated. Contact us if you think that is a "
                    "mistake.",
                    true},
        OutcomeCase{"Http429", 429, "slowDown",
                    "Too many attempts. Wait a few minutes and try again.", true},
        OutcomeCase{"Http403", 403, "forbiddenHere", "Error signing in. Try again.", true},
        OutcomeCase{"UnknownKeyKept", 400, "somethingOdd", "Error signing in. Try again.", false}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

TEST_F(ChallengeViewTest, BackIsRefusedWhileTheCodeIsCheckedAndTheSignInCompletes) {
  challengeSignIn();
  // The 600 ms keep the call running through the checks that follow; answered at once, it could be
  // over before they look.
  answerCode(200, {{"user", {{"email", "ada@example.org"}, {"name", "Ada"}}}, {"token", "tok"}},
             600ms);
  ui::TwoFactorChallengeView& view = show();
  ASSERT_NE(view.appBar().backButton(), nullptr);
  EXPECT_TRUE(view.appBar().backButton()->get_visible());
  verify("123456");
  ASSERT_TRUE(auth_->isLoading());
  EXPECT_TRUE(view.verifyButton().loading());
  EXPECT_FALSE(view.modeButton().get_sensitive());
  // The plain bar hides its way back; every other way back is refused.
  EXPECT_FALSE(view.appBar().backButton()->get_visible());
  EXPECT_FALSE(view.back());
  pressKey(GDK_KEY_Escape);
  EXPECT_EQ(closed_, 0);
  EXPECT_EQ(auth_->twoFactorChallengeToken(), "challenge-1");

  ASSERT_TRUE(waitUntil([&] { return prepared_.has_value(); }));
  EXPECT_EQ(*prepared_, Mode::replaceWithRemoteData);
  EXPECT_TRUE(auth_->isAuthenticated());
  // Whole bodies are compared, so a stray recovery_code beside the code would fail here.
  EXPECT_EQ(backend_.requestsTo("/api/auth/login/two-factor")[0].json(),
            json({{"challenge_token", "challenge-1"}, {"code", "123456"}}));
}

TEST_F(ChallengeViewTest, TheHeaderBarKeepsItsBackButtonWhileACallRunsButItIsRefused) {
  challengeSignIn();
  answerCode(400, {{"message_key", "twoFactorCodeInvalid"}}, 600ms);
  ui::TwoFactorChallengeView& view = show(true);
  ASSERT_NE(view.appBar().trailingButtons(), nullptr);  // the bar is the window's title row
  // The same button is pressed during the call and after it, so the first press must be refused
  // without the button being replaced or hidden.
  Gtk::Button* back = view.appBar().backButton();
  ASSERT_NE(back, nullptr);
  verify("123456");
  ASSERT_TRUE(auth_->isLoading());
  EXPECT_TRUE(back->get_visible());
  back->clicked();
  EXPECT_EQ(closed_, 0);
  ASSERT_TRUE(waitUntil([&] { return !auth_->isLoading(); }));
  // The refused code left the challenge pending, so leaving now cancels it and the token
  // disappears.
  back->clicked();
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(auth_->twoFactorChallengeToken());
}

TEST_F(ChallengeViewTest, TheRecoveryToggleEmptiesTheFieldAndClearsTheError) {
  challengeSignIn();
  answerCode(400, {{"message_key", "twoFactorCodeInvalid"}});
  ui::TwoFactorChallengeView& view = show();
  EXPECT_EQ(view.message().get_text(), l10n().twoFactorChallengeMessage());
  // A wrong code first, so that the toggle finds both text and an error to clear.
  verify("654321");
  ASSERT_TRUE(waitUntil([&] { return view.errorLine().get_visible(); }));

  view.modeButton().clicked();
  EXPECT_TRUE(view.recovery());
  EXPECT_EQ(view.codeField().text(), "");
  EXPECT_TRUE(view.codeField().recovery());
  EXPECT_FALSE(view.errorLine().get_visible());
  EXPECT_EQ(view.message().get_text(), l10n().twoFactorRecoveryChallengeMessage());
  EXPECT_EQ(ui::accessibleName(view.modeButton()), l10n().twoFactorUseAuthenticatorCode());

  // An incomplete recovery code never leaves; a complete one goes alone.
  verify("abcd-efg");
  EXPECT_EQ(shownText(view.codeField().message()), l10n().twoFactorRecoveryCodeRequired());
  // The one request is the earlier 654321: "abcd-efg" has seven letters, short of ten, and stops
  // at the field's message.
  EXPECT_EQ(backend_.requestsTo("/api/auth/login/two-factor").size(), 1u);
  verify("abcd-efgh-ij");
  ASSERT_TRUE(
      waitUntil([&] { return backend_.requestsTo("/api/auth/login/two-factor").size() == 2; }));
  // Waits for the answer as well as the request, so that the toggle below is not pressed while the
  // mode button is disabled.
  waitUntil([&] { return !auth_->isLoading(); });
  // The code goes out in upper case with its dashes, under recovery_code and in place of code. The
  // token is still the first one, as a wrong code does not use it up.
  EXPECT_EQ(backend_.requestsTo("/api/auth/login/two-factor")[1].json(),
            json({{"challenge_token", "challenge-1"}, {"recovery_code", "ABCD-EFGH-IJ"}}));

  // The standing 400 refused the recovery code too, so switching back again has an error and a
  // filled field to clear.
  view.modeButton().clicked();
  EXPECT_FALSE(view.recovery());
  EXPECT_EQ(view.codeField().text(), "");
  EXPECT_FALSE(view.errorLine().get_visible());
  EXPECT_EQ(shownText(view.codeField().message()), "");
}

TEST_F(ChallengeViewTest, TabReachesEveryControl) {
  challengeSignIn();
  ui::TwoFactorChallengeView& view = show();
  focusWindow();
  // The field takes the focus by itself when it appears. Arriving late, that could move the focus
  // in the middle of the Tab walk.
  ASSERT_TRUE(waitUntil([&] { return view.codeField().entry().has_focus(); }));
  expectTabReaches(tabCycle(), {view.appBar().backButton(), &view.codeField().entry(),
                                &view.verifyButton(), &view.modeButton()});
}

}  // namespace
}  // namespace quorvel::testing
