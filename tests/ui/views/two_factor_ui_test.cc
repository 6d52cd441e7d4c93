/*
 * Drives the two-factor dialogs and the account panel as live GTK widgets against a scripted
 * backend, then checks the texts shown, the requests sent and the account's resulting status. The
 * dialog tests script the replies first, start a flow in the background with run(), and pick the
 * open form out of the top modal with form(). They then act on that form and let each request
 * finish with settle(), or wait for the flow's done flag. The scripted replies, the account and
 * the overlay are shared through the fixture, so a reply has to be in place before the step that
 * asks for it. Two plain tests at the top check the QR matrix and the joining of recovery codes
 * without a window.
 */
#include <gmock/gmock.h>
#include <gtkmm.h>
#include <qrencode.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/spawn.h"
#include "app/providers/account_provider.h"
#include "app/ui/components/auth/two_factor_code_field.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/qr_code_view.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/views/account/account_parts.h"
#include "app/ui/views/account/two_factor_dialogs.h"
#include "app/ui/views/account/two_factor_panel.h"
#include "tests/support/ui/auth_view_fixture.h"

namespace quorvel::testing::two_factor_test {
namespace {

using namespace quorvel::ui;
using namespace std::chrono_literals;
using Step = TwoFactorSetupForm::Step;

// Has 24 characters, so the setup form shows it as six groups of four. The same key is written out
// inside kUrl; change both together.
constexpr const char* kSecret = "JBDUJ6KNLOQU7WGFHDTLU1RE";
constexpr const char* kUrl =
    "otpauth://totp/Quorvel:ada%40example.org?secret=JBDUJ6KNLOQU7WGFHDTLU1RE&issuer=Quorvel";
const std::vector<std::string> kCodes = {"AAAA-1111", "BBBB-2222", "CCCC-3333"};

// The tests using this expect the key to become a readable text in the form, for example
// accountCodeInvalid becomes "The code is wrong or has expired. Request a new one."
ScriptedResponse failure(const std::string& key, int status = 400) {
  return ScriptedResponse::json({{"message_key", key}}, status);
}

ScriptedResponse statusReply(bool enabled, int codes, bool promptDue = false) {
  return ScriptedResponse::json(
      {{"enabled", enabled}, {"recovery_codes_remaining", codes}, {"prompt_due", promptDue}});
}

// Whether the label's text is drawn in the theme's error colour.
bool inErrorColour(Gtk::Label& label) {
  // The iterator starts on the first attribute range, so the colour is judged at the start of the
  // text. It has to be destroyed below; the attribute read through it belongs to the list and is
  // not freed.
  PangoAttrIterator* it = pango_attr_list_get_iterator(gtk_label_get_attributes(label.gobj()));
  // Gives null when that range has no foreground colour, which then counts as not being the error
  // colour.
  auto* colour =
      reinterpret_cast<PangoAttrColor*>(pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND));
  const color::Argb error = UiTheme::instance().theme().colorScheme.error;
  // Pango keeps 16 bits per channel and the theme colour is compared with 8, so the low byte is
  // dropped: 0xB3B3 >> 8 is 0xB3.
  const bool same = colour && colour->color.red >> 8 == color::redOf(error) &&
                    colour->color.green >> 8 == color::greenOf(error) &&
                    colour->color.blue >> 8 == color::blueOf(error);
  pango_attr_iterator_destroy(it);
  return same;
}

// Runs the main loop until the clipboard owner has delivered the text, so pending events may be
// handled during the call. The raw bytes are returned for an exact comparison.
std::string clipboardText() {
  Glib::ustring text = Gtk::Clipboard::get()->wait_for_text();
  return text.raw();
}

// Gives each test a signed-in account whose requests go to the fixture's scripted backend, plus
// helpers to run a dialog flow and to reach what it shows.
class TwoFactorTest : public AuthViewTest {
 public:
  void SetUp() override {
    AuthViewTest::SetUp();
    held_ = accountOverBackend(backend_, tempPath() / "support");
    account_ = held_.account.get();
    account_->syncFromAuth("tok", "ada@example.org", "Ada", "Bearer");
  }
  void TearDown() override {
    // The account is released after the base teardown because panels and dialogs are handed a
    // pointer or reference to it.
    AuthViewTest::TearDown();
    held_ = {};
  }

  // Runs a flow to its end in the background; `done` tells when it ended.
  template <typename Flow>
  std::shared_ptr<bool> run(Flow flow) {
    // Shared by the caller and the coroutine, so the flag stays valid whichever of them ends
    // first.
    auto done = std::make_shared<bool>(false);
    // The flow and the flag are passed as parameters, not captured: parameters are moved into the
    // coroutine frame, while captures would die with the temporary lambda at the end of this
    // statement.
    spawn(
        [](Flow flow, std::shared_ptr<bool> done) -> Task<void> {
          // The flow stays in this frame while it is suspended, but whatever it captured by
          // reference still belongs to the test, which must wait for the flag before returning. A
          // flow that throws never sets the flag.
          co_await flow();
          *done = true;
        }(std::move(flow), done),
        "a two-factor flow");
    return done;
  }
  template <typename Form>
  Form* form() {
    // A dialog opens some time after its flow was started, and one dialog may follow another, so
    // this waits until the top modal really contains a Form. A timeout gives null, which callers
    // assert on before use.
    if (!waitUntil([&] {
          return overlay_.topOpenModal() && findDescendant<Form>(*overlay_.topOpenModal());
        }))
      return nullptr;
    return findDescendant<Form>(*overlay_.topOpenModal());
  }
  void settle() {
    // A failed ASSERT here leaves this helper but not the calling test, which goes on to its own
    // checks.
    ASSERT_TRUE(waitUntil([&] { return !account_->isLoading(); }));
    // The provider can be idle before the form has reacted; handling the pending events lets the
    // form move to its next step or show its message.
    pumpEvents();
  }
  void type(TwoFactorCodeField& field, const std::string& text) {
    field.entry().set_text("");
    // insert_text takes the position by reference and moves it past the inserted text, so it needs
    // a variable. The length is in bytes.
    int position = 0;
    field.entry().insert_text(text, static_cast<int>(text.size()), position);
  }
  // Takes the message off the bar after reading it, so the next call waits for a new one. A
  // timeout gives an empty string, which fails the caller's comparison.
  std::string nextSnack() {
    if (!waitUntil([&] { return overlay_.snackBars().current() != nullptr; })) return "";
    // Copied before clear(), which removes the message it is read from.
    std::string text = overlay_.snackBars().current()->text;
    overlay_.snackBars().clear();
    return text;
  }
  // Keeps the recorded order and repeats, so a comparison with the list also proves how many
  // requests were made.
  std::vector<std::string> pathsAsked() {
    std::vector<std::string> paths;
    for (const RecordedRequest& request : backend_.requests()) paths.push_back(request.path);
    return paths;
  }

  // Owns the account that account_ points to.
  BackendAccount held_;
  AccountProvider* account_ = nullptr;
};

TEST(QrCode, TheMatrixIsLibqrencodesAtLevelLForTheAddress) {
  // Version 0 lets the library pick the smallest version that fits; the last argument keeps the
  // letter case of the address.
  QRcode* code = QRcode_encodeString(kUrl, 0, QR_ECLEVEL_L, QR_MODE_8, 1);
  ASSERT_NE(code, nullptr);
  const QrMatrix matrix = QrMatrix::encode(kUrl);
  // Stops the test on a mismatch, since the loops below index both matrices with the same width.
  ASSERT_EQ(matrix.size, code->width);
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) {
      // The library stores one byte per module, row by row, with dark or light in the lowest bit;
      // the other bits describe the module's role and are masked off.
      ASSERT_EQ(matrix.at(x, y), (code->data[y * code->width + x] & 1) != 0) << x << "," << y;
    }
  }
  // Level L and the smallest version: version 5 for this address (37 modules).
  EXPECT_EQ(code->version, (code->width - 17) / 4);
  QRcode_free(code);
}

// The line feed separates codes and does not end them: three codes give two line feeds, one code
// gives none, and an empty list gives an empty string.
TEST(RecoveryCodes, JoinedOnePerLineWithoutATrailingLineFeed) {
  EXPECT_EQ(RecoveryCodesForm::joined(kCodes), "AAAA-1111\nBBBB-2222\nCCCC-3333");
  EXPECT_EQ(RecoveryCodesForm::joined({"ONLY"}), "ONLY");
  EXPECT_EQ(RecoveryCodesForm::joined({}), "");
}

TEST_F(TwoFactorTest, SetupWalksItsStepsAndShowsEachFailureWhereItHappened) {
  // An enqueued reply is used once and goes ahead of the standing one set with on(), so the first
  // request fails with 429 and later ones succeed.
  backend_.enqueue("POST", "/api/account/two-factor/request-code", failure("tooManyRequests", 429));
  backend_.on("POST", "/api/account/two-factor/request-code",
              ScriptedResponse::json(nlohmann::json::object()));
  backend_.enqueue("POST", "/api/account/two-factor/setup", failure("accountCodeInvalid"));
  backend_.on("POST", "/api/account/two-factor/setup",
              ScriptedResponse::json({{"secret", kSecret}, {"otpauth_url", kUrl}}));
  // The two failures are used up in this order before the standing success, which makes three
  // confirm requests in the whole test.
  backend_.enqueue("POST", "/api/account/two-factor/confirm", failure("twoFactorCodeInvalid"));
  backend_.enqueue("POST", "/api/account/two-factor/confirm", failure("twoFactorSetupExpired"));
  backend_.on("POST", "/api/account/two-factor/confirm",
              ScriptedResponse::json({{"recovery_codes", kCodes}}));
  bool turnedOn = false;
  auto done = run([&]() -> Task<void> {
    turnedOn = co_await showTwoFactorSetupDialog(&page_, account_, &catalog_);
  });
  TwoFactorSetupForm* setup = form<TwoFactorSetupForm>();
  ASSERT_NE(setup, nullptr);

  // intro: a failed code request stays with its text.
  EXPECT_EQ(setup->step(), Step::intro);
  setup->sendEmailCode();
  settle();
  EXPECT_EQ(setup->step(), Step::intro);
  EXPECT_EQ(setup->introMessage(), "Too many attempts. Wait a few minutes and try again.");
  setup->sendEmailCode();
  settle();
  ASSERT_EQ(setup->step(), Step::emailCode);
  // The successful second try also removes the message left by the first.
  EXPECT_FALSE(setup->introMessage().has_value());
  EXPECT_TRUE(setup->emailField().entry().is_focus());

  // emailCode: a failed resend shows under the code; five digits never leave; a failed start
  // shows too.
  backend_.enqueue("POST", "/api/account/two-factor/request-code", failure("x", 503));
  // The 503 queued just above goes ahead of the standing success, and its key "x" ends in the
  // general error text.
  setup->resendButton().clicked();
  settle();
  EXPECT_EQ(setup->step(), Step::emailCode);
  EXPECT_EQ(setup->emailField().message().get_text(), "Something went wrong. Try again.");
  type(setup->emailField(), "12345");
  setup->emailField().entry().activate();
  // Checked without settle(): the form refuses a short code itself, before a request is made.
  EXPECT_EQ(setup->emailField().message().get_text(), "Code is required");
  EXPECT_TRUE(backend_.requestsTo("/api/account/two-factor/setup").empty());
  type(setup->emailField(), "123456");
  setup->emailField().entry().activate();
  settle();
  EXPECT_EQ(setup->step(), Step::emailCode);
  EXPECT_EQ(setup->emailField().message().get_text(),
            "The code is wrong or has expired. Request a new one.");
  // The refused code stays in the field, so activating the entry again sends the same digits and
  // meets the standing success.
  EXPECT_EQ(setup->emailField().text(), "123456");
  setup->emailField().entry().activate();
  settle();

  // authenticator: the QR code named by the scan text, the key in fours, copied without spaces.
  ASSERT_EQ(setup->step(), Step::authenticator);
  ASSERT_NE(setup->qrCode(), nullptr);
  EXPECT_EQ(accessibleName(*setup->qrCode()), catalog_.l10n().twoFactorSetupScan());
  EXPECT_EQ(accessibleRole(*setup->qrCode()), ATK_ROLE_IMAGE);
  // Compares the size alone; the modules themselves are compared in the QrCode test.
  EXPECT_EQ(setup->qrCode()->matrix().size, QrMatrix::encode(kUrl).size);
  EXPECT_EQ(setup->shownKey(), "JBSW Y3DP EHPK 3PXP JBSW Y3DP");
  EXPECT_EQ(setup->mainButton().label(), "Turn on");
  setup->copyKey();
  // The spaces between the groups are for reading and must not reach the clipboard.
  EXPECT_EQ(clipboardText(), kSecret);
  EXPECT_EQ(nextSnack(), "Key copied");

  // A wrong code stays; an expired setup goes back to the introduction with its text.
  type(setup->authenticatorField(), "111111");
  setup->confirm();
  settle();
  EXPECT_EQ(setup->step(), Step::authenticator);
  EXPECT_EQ(setup->authenticatorField().message().get_text(),
            "That code is not right. Check that the time on your phone is correct and try again.");
  // Sent again without retyping, as the refused code is still in the field; this request gets the
  // expired reply.
  setup->confirm();
  settle();
  EXPECT_EQ(setup->step(), Step::intro);
  EXPECT_EQ(setup->introMessage(), "The setup has expired. Start again.");

  // A new run: a new e-mailed code, then the right one.
  setup->sendEmailCode();
  settle();
  // The same form object serves the second run, so the code from the first one must be gone from
  // its field.
  EXPECT_EQ(setup->emailField().text(), "");
  type(setup->emailField(), "654321");
  setup->start();
  settle();
  type(setup->authenticatorField(), "222222");
  setup->confirm();
  settle();

  // The codes come first, then the snack bar.
  RecoveryCodesForm* codes = form<RecoveryCodesForm>();
  ASSERT_NE(codes, nullptr);
  EXPECT_EQ(codes->shownCodes(), "AAAA-1111\nBBBB-2222\nCCCC-3333");
  codes->saved();
  ASSERT_TRUE(waitUntil([&] { return *done; }));
  EXPECT_TRUE(turnedOn);
  EXPECT_EQ(nextSnack(), "Two-factor authentication is on");
  // No status reply is scripted in this test, so the enabled state has to come from the successful
  // confirm.
  EXPECT_TRUE(account_->twoFactorStatus().enabled());
  const auto confirmed = backend_.requestsTo("/api/account/two-factor/confirm");
  // Wrong, expired and accepted. The size is asserted first because back() needs a non-empty list.
  ASSERT_EQ(confirmed.size(), 3u);
  EXPECT_EQ(nlohmann::json::parse(confirmed.back().body)["code"], "222222");
  EXPECT_EQ(nlohmann::json::parse(
                backend_.requestsTo("/api/account/two-factor/setup").back().body)["code"],
            "654321");
}

TEST_F(TwoFactorTest, SetupRefusesEscapeWhileBusyAndACancelEndsWithFalse) {
  ScriptedResponse slow = ScriptedResponse::json(nlohmann::json::object());
  // Keeps the request in flight long enough for the key press and the cancel below to arrive while
  // the form is busy.
  slow.delayBeforeReply = 400ms;
  backend_.on("POST", "/api/account/two-factor/request-code", slow);
  // Starts as true so that the false at the end must come from the dialog's result.
  bool turnedOn = true;
  auto done = run([&]() -> Task<void> {
    turnedOn = co_await showTwoFactorSetupDialog(&page_, account_, &catalog_);
  });
  TwoFactorSetupForm* setup = form<TwoFactorSetupForm>();
  ASSERT_NE(setup, nullptr);
  setup->sendEmailCode();
  // Checked right after the call with no events handled in between: the form has to be busy before
  // sendEmailCode() returns.
  EXPECT_TRUE(setup->busy());
  EXPECT_FALSE(setup->mainButton().get_sensitive());
  pressKey(GDK_KEY_Escape);
  setup->cancel();
  // Lets a close that was wrongly accepted run to its end, so the check of the flag would catch
  // it.
  pumpEvents();
  EXPECT_FALSE(*done);
  settle();
  EXPECT_EQ(setup->step(), Step::emailCode);
  // With the request finished, the same key now closes the dialog.
  pressKey(GDK_KEY_Escape);
  ASSERT_TRUE(waitUntil([&] { return *done; }));
  EXPECT_FALSE(turnedOn);
  EXPECT_TRUE(backend_.requestsTo("/api/account/two-factor/setup").empty());
}

TEST_F(TwoFactorTest, RecoveryCodesLeaveOnlyThroughISavedThemAndCopyByteForByte) {
  auto done = run([&] { return showRecoveryCodesDialog(&page_, &catalog_, kCodes); });
  RecoveryCodesForm* codes = form<RecoveryCodesForm>();
  ASSERT_NE(codes, nullptr);
  pressKey(GDK_KEY_Escape);
  // Handles what the key press may have caused before the flag is checked; without it an
  // unfinished close would go unnoticed.
  pumpEvents();
  EXPECT_FALSE(*done);
  answer("Copy codes");
  EXPECT_EQ(clipboardText(), "AAAA-1111\nBBBB-2222\nCCCC-3333");
  EXPECT_EQ(nextSnack(), "Recovery codes copied");
  // Copying leaves the dialog open, so this answer is still needed to end the flow.
  answer("I saved them");
  EXPECT_TRUE(waitUntil([&] { return *done; }));
}

TEST_F(TwoFactorTest, TurningOffSwitchesToARecoveryCodeSentAsThatOnly) {
  // The authenticator code is refused once; the recovery code sent later gets the standing
  // success.
  backend_.enqueue("POST", "/api/account/two-factor/disable", failure("twoFactorCodeInvalid"));
  backend_.on("POST", "/api/account/two-factor/disable",
              ScriptedResponse::json(nlohmann::json::object()));
  auto done = run([&] { return showDisableTwoFactorDialog(&page_, account_, &catalog_); });
  TwoFactorCodeForm* dialog = form<TwoFactorCodeForm>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->mainButton().label(), "Turn off");
  EXPECT_TRUE(dialog->mainButton().get_style_context()->has_class("app-error-colors"));

  type(dialog->field(), "123456");
  dialog->submit();
  settle();
  EXPECT_EQ(dialog->field().message().get_text(),
            "That code is not right. Check that the time on your phone is correct and try again.");
  // The switch clears the field and the message, each way.
  dialog->switchMode();
  EXPECT_TRUE(dialog->recovery());
  EXPECT_EQ(dialog->field().text(), "");
  EXPECT_EQ(dialog->field().message().get_text(), "");
  EXPECT_EQ(accessibleName(*dialog->modeButton()), "Use the authenticator app instead");
  type(dialog->field(), "abcd-efgh");
  dialog->submit();
  // Eight letters are too few, so the form refuses them itself. The two requests counted at the
  // end confirm that this attempt was not sent.
  EXPECT_EQ(dialog->field().message().get_text(), "Enter a recovery code");
  type(dialog->field(), "abcd-efgh-ij");
  // Lower case input is turned into upper case in the field, and that form is what the request
  // carries.
  EXPECT_EQ(dialog->field().text(), "ABCD-EFGH-IJ");
  dialog->submit();
  ASSERT_TRUE(waitUntil([&] { return *done; }));
  EXPECT_EQ(nextSnack(), "Two-factor authentication is off");
  const auto sent = backend_.requestsTo("/api/account/two-factor/disable");
  ASSERT_EQ(sent.size(), 2u);
  // Whole objects are compared, so an extra member would fail: each body holds either code or
  // recovery_code, never both.
  EXPECT_EQ(nlohmann::json::parse(sent[0].body), (nlohmann::json{{"code", "123456"}}));
  EXPECT_EQ(nlohmann::json::parse(sent[1].body),
            (nlohmann::json{{"recovery_code", "ABCD-EFGH-IJ"}}));
  EXPECT_FALSE(account_->twoFactorStatus().enabled());
}

TEST_F(TwoFactorTest, NewCodesTakeAnAuthenticatorCodeOnlyThenShowTheCodes) {
  backend_.on("POST", "/api/account/two-factor/recovery-codes",
              ScriptedResponse::json({{"recovery_codes", kCodes}}));
  auto done = run([&] { return showRegenerateRecoveryCodesDialog(&page_, account_, &catalog_); });
  TwoFactorCodeForm* dialog = form<TwoFactorCodeForm>();
  ASSERT_NE(dialog, nullptr);
  // There is no switch to a recovery code in this dialog, unlike the one that turns two-factor
  // off.
  EXPECT_EQ(dialog->modeButton(), nullptr);
  EXPECT_EQ(dialog->mainButton().label(), "Generate");
  type(dialog->field(), "12345");
  dialog->submit();
  EXPECT_EQ(dialog->field().message().get_text(), "Code is required");
  type(dialog->field(), "123456");
  dialog->submit();
  RecoveryCodesForm* codes = form<RecoveryCodesForm>();
  ASSERT_NE(codes, nullptr);
  EXPECT_EQ(codes->shownCodes(), RecoveryCodesForm::joined(kCodes));
  // The count follows from the three codes in the reply, as no status reply is scripted here.
  EXPECT_EQ(account_->twoFactorStatus().recoveryCodesRemaining(), 3);
  codes->saved();
  EXPECT_TRUE(waitUntil([&] { return *done; }));
}

TEST_F(TwoFactorTest, ThePanelShowsTheRowOfEachState) {
  struct Case {
    std::string name;
    std::optional<ScriptedResponse> reply;  // none: the load is still running
    TwoFactorPanel::Row row;
    std::string chip;
    std::string codes;  // empty: hidden
    bool codesInErrorColour;
  };
  // Looked at before its reply is read.
  const ScriptedResponse pending = failure("x", 503);
  // The cases with 3 and 2 codes sit on either side of the limit: three left keep the normal
  // colour, two or fewer are drawn in the error colour.
  const std::vector<Case> cases = {
      {"never loaded, loading", std::nullopt, TwoFactorPanel::Row::spinner, "", "", false},
      {"load failed", failure("x", 503), TwoFactorPanel::Row::failure, "", "", false},
      {"on, 3 codes", statusReply(true, 3), TwoFactorPanel::Row::enabled, "On",
       "3 recovery codes left", false},
      {"on, 2 codes", statusReply(true, 2), TwoFactorPanel::Row::enabled, "On",
       "2 recovery codes left", true},
      {"on, no codes", statusReply(true, 0), TwoFactorPanel::Row::enabled, "On",
       "No recovery codes left", true},
      {"off", statusReply(false, 0), TwoFactorPanel::Row::turnOn, "Off", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh session: nothing loaded yet, and a late reply of the last one does not count.
    account_->syncFromAuth("tok-" + c.name, "ada@example.org", "Ada", "Bearer");
    // Replaces the standing reply of the previous case for the same path.
    backend_.on("GET", "/api/account/two-factor", c.reply.value_or(pending));
    auto owned = std::make_unique<TwoFactorPanel>(*account_, catalog_);
    // Taken before ownership moves to the view, so the panel can still be reached after setView().
    TwoFactorPanel& panel = *owned;
    setView(std::move(owned));
    // Started at once (the panel's own start after its first frame may have come first).
    panel.load();
    // Holds as soon as load() returns. The case without a reply handles no events after this, so
    // its checks see the panel still loading.
    ASSERT_TRUE(panel.loading());
    if (c.reply) {
      ASSERT_TRUE(waitUntil([&] { return !panel.loading(); }));
      pumpEvents();
    }
    EXPECT_EQ(panel.shownRow(), c.row);
    EXPECT_EQ(panel.chipText(), c.chip);
    EXPECT_EQ(panel.spinner().get_visible(), !c.reply.has_value());
    // A hidden label counts as empty, whatever text it may still hold.
    EXPECT_EQ(panel.codesLeft().get_visible() ? panel.codesLeft().get_text() : "", c.codes);
    if (!c.codes.empty()) {
      EXPECT_EQ(inErrorColour(panel.codesLeft()), c.codesInErrorColour);
    }
  }
}

TEST_F(TwoFactorTest, ALoadedStatusKeepsItsButtonsWhenAReloadFailsAndRetryLoadsAgain) {
  // The panel's own first load gets this failure, and the retry gets the standing reply.
  backend_.enqueue("GET", "/api/account/two-factor", failure("x", 503));
  backend_.on("GET", "/api/account/two-factor", statusReply(true, 4));
  auto owned = std::make_unique<TwoFactorPanel>(*account_, catalog_);
  TwoFactorPanel& panel = *owned;
  setView(std::move(owned));
  ASSERT_TRUE(waitUntil([&] { return panel.shownRow() == TwoFactorPanel::Row::failure; }));
  panel.retryButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return panel.shownRow() == TwoFactorPanel::Row::enabled; }));
  backend_.on("GET", "/api/account/two-factor", failure("x", 503));
  panel.load();
  ASSERT_TRUE(waitUntil([&] { return !panel.loading(); }));
  // A failure before the first success shows the failure row; after a success the loaded row
  // stays, so its buttons remain usable.
  EXPECT_EQ(panel.shownRow(), TwoFactorPanel::Row::enabled);
  EXPECT_EQ(panel.chipText(), "On");
}

TEST_F(TwoFactorTest, TheOfferSendsLaterForACancelledSetupAndNeverAlone) {
  backend_.on("POST", "/api/account/two-factor/prompt",
              ScriptedResponse::json(nlohmann::json::object()));
  struct Case {
    std::string choice;
    bool cancelSetup;
    std::string sent;
  };
  // Choosing to turn it on and then cancelling the setup has to be reported like a postponement,
  // not left unanswered.
  for (const Case& c : std::vector<Case>{{"Turn on", true, "later"},
                                         {"Remind me later", false, "later"},
                                         {"Don't ask again", false, "never"}}) {
    SCOPED_TRACE(c.choice);
    // Each round checks the complete list of requests, so those of the round before must be gone.
    backend_.clearRequests();
    auto done = run([&] { return showTwoFactorPrompt(&page_, account_, &catalog_); });
    answer(c.choice);
    if (c.cancelSetup) {
      TwoFactorSetupForm* setup = form<TwoFactorSetupForm>();
      ASSERT_NE(setup, nullptr);
      setup->cancel();
    }
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    // Exactly one request per round: the cancelled setup must not have asked for an e-mail code
    // either.
    EXPECT_THAT(pathsAsked(), ::testing::ElementsAre("/api/account/two-factor/prompt"));
    EXPECT_EQ(nlohmann::json::parse(backend_.requests().back().body),
              (nlohmann::json{{"action", c.sent}}));
  }
}

TEST_F(TwoFactorTest, TabStaysInsideEachTwoFactorDialog) {
  focusWindow();
  backend_.on("POST", "/api/account/two-factor/prompt",
              ScriptedResponse::json(nlohmann::json::object()));
  // The setup flow yields a bool, so it is wrapped in a coroutine that drops the result and fits
  // the common Task<void> type; the others already match.
  const std::vector<std::pair<std::string, std::function<Task<void>()>>> dialogs = {
      {"setup",
       [&]() -> Task<void> { co_await showTwoFactorSetupDialog(&page_, account_, &catalog_); }},
      {"turn off", [&] { return showDisableTwoFactorDialog(&page_, account_, &catalog_); }},
      {"codes", [&] { return showRecoveryCodesDialog(&page_, &catalog_, kCodes); }},
      {"offer", [&] { return showTwoFactorPrompt(&page_, account_, &catalog_); }},
  };
  for (const auto& [name, open] : dialogs) {
    SCOPED_TRACE(name);
    auto done = run(open);
    // Waits for the dialog to be mapped as well as open, because GTK moves the keyboard focus
    // among widgets that are on screen.
    ASSERT_TRUE(waitUntil(
        [&] { return overlay_.topOpenModal() && overlay_.topOpenModal()->get_mapped(); }));
    expectTabCyclesIn(*overlay_.topOpenModal());
    // Cancel, or the one way out of the codes.
    answer(name == "codes" ? "I saved them" : name == "offer" ? "Remind me later" : "Cancel");
    // The dialog has to be finished before the next one opens, or the top modal could still be the
    // old one.
    ASSERT_TRUE(waitUntil([&] { return *done; }));
  }
}

}  // namespace
}  // namespace quorvel::testing::two_factor_test
