// The calendar management dialog over a real events holder whose Google sign-in is scripted.
#include <gmock/gmock.h>

#include <algorithm>
#include <memory>

#include "app/common/async/sync_signal.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/events/calendar_management_dialog.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing::calendar_management_dialog_test {
namespace {

using namespace quorvel::ui;

// Walks the tree depth first, testing `root` itself before its children, and returns the first
// widget of type T that `match` accepts. An empty `match` accepts any T, so
// `findWidget<CalendarManagementDialog>(root)` needs no predicate. When nothing fits the result is
// null, which some tests expect and others must rule out before using the pointer.
template <typename T>
T* findWidget(Gtk::Widget& root, const std::function<bool(T&)>& match = {}) {
  if (auto* w = dynamic_cast<T*>(&root); w && (!match || match(*w))) return w;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (T* found = findWidget<T>(*child, match)) return found;
  return nullptr;
}

// Answers with tokens once `gate` is set.
class GatedSignIn final : public GoogleCalendarAuthService {
 public:
  Task<GoogleOAuthResult> authenticate() override {
    // The copy lives in the coroutine frame and shares its state with `gate`, so a later
    // `gate.set()` from the test resumes this wait. No test resets the gate: once set, later
    // sign-ins pass straight through.
    SyncSignal wait = gate;
    co_await wait;
    co_return GoogleOAuthResult{GoogleOAuthStatus::success,
                                GoogleOAuthTokens{"desktop.apps", "at", "rt", std::nullopt},
                                std::nullopt};
  }
  Task<std::optional<GoogleOAuthResult>> completePendingAuthenticationIfPresent() override {
    co_return std::nullopt;
  }
  SyncSignal gate;
};

// The part after "google:" equals the primary calendar id in the scripted calendar list, so an
// account stored by `googleAccount` and one that comes back from the sign-in are the same account.
constexpr const char* kGoogleId = "google:me@example.org";

class CalendarManagementDialogTest : public OverlayWindowTest {
 protected:
  // The holder is not built here. Each test calls `startWith` itself, after it has prepared its
  // accounts and, where needed, `feedOptions_`.
  void SetUp() override {
    OverlayWindowTest::SetUp();
    registerVurnAdapters(store_);
    store_.init((tempPath() / "vurn").string());
    backend_.on("GET", "/calendar/v3/users/me/calendarList",
                ScriptedResponse::json({{"items",
                                         {{{"id", "me@example.org"},
                                           {"summary", "Me"},
                                           {"primary", true},
                                           {"accessRole", "owner"}}}}}));
    // An empty event list is a valid answer, so reading the calendar's events succeeds without
    // adding anything.
    backend_.on("GET", "/calendar/v3/calendars/me@example.org/events",
                ScriptedResponse::json({{"items", nlohmann::json::array()}}));
  }

  // The dialog refers to `*events_` and listens to it, so it is closed and the loop pumped before
  // the holder is destroyed. Some tests have closed the handle already, which makes this a second
  // close.
  void TearDown() override {
    if (handle_) handle_->close(std::nullopt);
    pumpEvents();
    handle_.reset();
    events_.reset();
    OverlayWindowTest::TearDown();
  }

  // The holder after a restart with these accounts stored (their tokens in the secure store).
  void startWith(std::vector<LinkedCalendarAccount> accounts) {
    // Round 0 initializes a holder and saves the accounts through its repository. Round 1 replaces
    // it with a fresh one over the same store, preferences and secure store, whose `init` has to
    // read those accounts back. The accounts are moved out in round 0, so they can only be saved
    // there.
    for (int round = 0; round < 2; ++round) {
      // Built anew in each round because it is moved into the service.
      GoogleCalendarSettings google;
      google.auth = signIn_;
      google.relay = std::make_shared<GoogleTokenRelay>(nullptr, backend_.url("api/"));
      google.apiBaseUrl = backend_.baseUrl();
      // The right side is built before the assignment destroys the previous holder, so in round 1
      // both exist for a moment; `init` runs only once the old one is gone. `feedOptions_` goes
      // into the service here, so a test has to change it before calling `startWith`.
      events_ = std::make_unique<EventsProvider>(
          std::make_unique<EventsRepository>(store_), &preferences_,
          std::make_unique<CalendarIntegrationsRepository>(store_, secrets_.get(), &preferences_),
          std::make_unique<CalendarIntegrationsService>(nullptr, feedOptions_, std::move(google)));
      awaitTask(events_->init());
      if (round == 0) {
        for (LinkedCalendarAccount& account : accounts) {
          awaitTask(events_->accountsRepository().saveAccount(std::move(account)));
        }
      }
    }
  }

  // Needs `startWith` first, since it dereferences `events_`. The returned reference is good only
  // while the dialog is on the overlay, and a second call replaces `handle_`, so close the earlier
  // dialog before opening another.
  CalendarManagementDialog& open() {
    handle_ = showEventsCalendarManagementDialog(pageButton_, *events_, catalog_);
    pumpEvents();
    auto* dialog = findWidget<CalendarManagementDialog>(*overlay_.topModal());
    EXPECT_NE(dialog, nullptr);
    return *dialog;
  }

  // Builds an account with one selected, writable, primary calendar. The flags pick the state the
  // card shows: no tokens gives "Linked on another device", no tokens plus `lost` gives "Google
  // sign-in expired", and tokens give an account already authorized here.
  static LinkedCalendarAccount googleAccount(bool withTokens, bool lost = false) {
    LinkedCalendarAccount account;
    account.id = kGoogleId;
    account.providerKind = kCalendarProviderGoogle;
    account.displayName = "me@example.org";
    account.accountLabel = "me@example.org";
    // The same three values that `GatedSignIn` returns, so a stored authorization and a freshly
    // scripted one look alike.
    if (withTokens) {
      account.oauthClientId = "desktop.apps";
      account.accessToken = "at";
      account.refreshToken = "rt";
    }
    if (lost) account.authorizationLostAt = DateTime::now();
    LinkedCalendar calendar;
    calendar.id = "me@example.org";
    calendar.name = "Me";
    calendar.isSelected = true;
    calendar.supportsWrite = true;
    calendar.isPrimary = true;
    account.calendars = {calendar};
    account.createdAt = account.updatedAt = DateTime::now();
    return account;
  }

  // Gives an empty string when no snack bar is showing, which lets tests wait for a message with
  // `!snackText().empty()`.
  std::string snackText() {
    const SnackBar* bar = overlay_.snackBars().current();
    return bar ? bar->text : "";
  }

  // Members are destroyed in reverse order, so the backend, store, preferences and secure store
  // that the holder uses are declared before `events_`, and `handle_` after it.
  FakeBackend backend_;
  vurn::VurnImpl store_;
  MemoryPreferenceStore preferences_;
  std::shared_ptr<PlatformSecureStore> secrets_ =
      std::make_shared<PlatformSecureStore>(nullptr, true);
  // Shared with the service, so a test can open the gate while the holder is in the middle of a
  // sign-in.
  std::shared_ptr<GatedSignIn> signIn_ = std::make_shared<GatedSignIn>();
  std::unique_ptr<EventsProvider> events_;
  // The tests compare visible texts literally, so the language is fixed to English.
  CatalogHolder catalog_{"en"};
  std::shared_ptr<DialogHandle<bool>> handle_;
  IcalFeedReadOptions feedOptions_;
};

TEST_F(CalendarManagementDialogTest, WithoutAccountsItOffersLinkingAndTheEmptyBox) {
  startWith({});
  CalendarManagementDialog& dialog = open();
  EXPECT_TRUE(dialog.linkGoogleButton().get_sensitive());
  EXPECT_TRUE(dialog.addFeedButton().get_sensitive());
  ASSERT_NE(dialog.emptyBox(), nullptr);
  EXPECT_TRUE(dialog.emptyBox()->get_mapped());

  // An address that is not https comes back as the holder's refusal; an empty one is not sent.
  dialog.addFeedButton().clicked();
  pumpEvents();
  auto* url = findWidget<Gtk::Entry>(*overlay_.topModal(), [](Gtk::Entry& entry) {
    return entry.get_placeholder_text() == "https://example.com/calendar.ics";
  });
  ASSERT_NE(url, nullptr);
  url->activate();
  pumpEvents();
  // Two modals are the management dialog and the feed dialog above it: activating the empty entry
  // left the latter open.
  EXPECT_EQ(overlay_.modalCount(), 2);
  url->set_text("  http://example.org/team.ics ");
  url->activate();
  ASSERT_TRUE(waitUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), "The iCalendar address must start with https://.");
  // The feed dialog closes with its own animation.
  EXPECT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  EXPECT_FALSE(dialog.busy());
}

TEST_F(CalendarManagementDialogTest, ASlowFeedShowsThatItIsAtWork) {
  feedOptions_ = IcalFeedReadOptions::forBackend(backend_.baseUrl());
  ScriptedResponse slow = ScriptedResponse::text(
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Team\r\nEND:VCALENDAR\r\n", 200,
      "text/calendar");
  // Long enough for the waits below to catch the busy state; an immediate reply could end it
  // before it was seen.
  slow.delayBeforeReply = std::chrono::milliseconds(800);
  backend_.on("GET", "/team.ics", slow);
  startWith({});
  CalendarManagementDialog& dialog = open();
  EXPECT_FALSE(dialog.feedProgress().get_mapped());
  dialog.addFeedButton().clicked();
  pumpEvents();
  auto* url = findWidget<Gtk::Entry>(*overlay_.topModal(), [](Gtk::Entry& entry) {
    return entry.get_placeholder_text() == "https://example.com/calendar.ics";
  });
  ASSERT_NE(url, nullptr);
  url->set_text(backend_.url("team.ics"));
  url->activate();
  // Seeing the busy state first gives the later wait for `!busy()` its meaning, as that condition
  // also holds before the work starts.
  ASSERT_TRUE(waitUntil([&] { return dialog.busy(); }));
  EXPECT_TRUE(waitUntil([&] { return dialog.feedProgress().get_mapped(); }));
  EXPECT_TRUE(dialog.feedProgress().property_active());
  ASSERT_TRUE(waitUntil([&] { return !dialog.busy(); }, std::chrono::seconds(10)));
  // Hidden and stopped are separate states of the spinner, so both are checked.
  EXPECT_FALSE(dialog.feedProgress().get_mapped());
  EXPECT_FALSE(dialog.feedProgress().property_active());
}

TEST_F(CalendarManagementDialogTest, AnAccountLinkedElsewhereIsAuthorizedHere) {
  startWith({googleAccount(false)});
  CalendarManagementDialog& dialog = open();
  ASSERT_NE(dialog.accountCard(kGoogleId), nullptr);
  EXPECT_NE(findWidget<Gtk::Label>(
                *dialog.accountCard(kGoogleId),
                [](Gtk::Label& l) { return l.get_text() == "Linked on another device"; }),
            nullptr);
  Gtk::Widget* row = dialog.calendarRow(kGoogleId, "me@example.org");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->get_sensitive());
  EXPECT_DOUBLE_EQ(row->get_opacity(), 0.6);

  // While the sign-in runs, nothing else can start one; disconnecting stays possible.
  dialog.authorizeButton(kGoogleId)->clicked();
  // The gate is still unset, so the sign-in stays suspended and the state below holds still while
  // it is examined.
  pumpEvents();
  EXPECT_TRUE(dialog.busy());
  EXPECT_FALSE(dialog.linkGoogleButton().get_sensitive());
  EXPECT_FALSE(dialog.addFeedButton().get_sensitive());
  EXPECT_FALSE(dialog.authorizeButton(kGoogleId)->get_sensitive());
  EXPECT_TRUE(dialog.disconnectButton(kGoogleId)->get_sensitive());
  EXPECT_NE(
      findWidget<Gtk::Label>(*dialog.accountCard(kGoogleId),
                             [](Gtk::Label& l) { return l.get_text() == "Waiting for Google..."; }),
      nullptr);

  signIn_->gate.set();
  ASSERT_TRUE(waitUntil([&] { return !dialog.busy() && !snackText().empty(); }));
  EXPECT_EQ(snackText(), "Google Calendar is now authorized on this device.");
  EXPECT_EQ(dialog.authorizeButton(kGoogleId), nullptr);
  // The row is looked up again by id instead of reusing `row`, because the account's card has
  // changed with the authorization.
  EXPECT_TRUE(dialog.calendarRow(kGoogleId, "me@example.org")->get_sensitive());
  EXPECT_TRUE(events_->hasLinkedCalendars());
}

TEST_F(CalendarManagementDialogTest, ALostSignInShowsItsNoticeAndTheSwitchesReachTheHolder) {
  LinkedCalendarAccount lost = googleAccount(false, true);
  startWith({lost});
  CalendarManagementDialog& dialog = open();
  EXPECT_NE(findWidget<Gtk::Label>(
                *dialog.accountCard(kGoogleId),
                [](Gtk::Label& l) { return l.get_text() == "Google sign-in expired"; }),
            nullptr);
  EXPECT_NE(findWidget<Gtk::Label>(
                *dialog.accountCard(kGoogleId),
                [](Gtk::Label& l) { return l.get_text() == "Sign in to Google again"; }),
            nullptr);

  // Set before the click, so this sign-in does not stop at the gate.
  signIn_->gate.set();
  dialog.authorizeButton(kGoogleId)->clicked();
  ASSERT_TRUE(waitUntil([&] { return !dialog.busy(); }));
  ASSERT_NE(dialog.calendarSwitch(kGoogleId, "me@example.org"), nullptr);
  // The switch is named by the calendar, the colour dot by what it changes.
  const std::string calendar = accessibleName(*dialog.calendarSwitch(kGoogleId, "me@example.org"));
  ASSERT_NE(dialog.colorDot(kGoogleId, "me@example.org"), nullptr);
  EXPECT_EQ(accessibleName(*dialog.colorDot(kGoogleId, "me@example.org")), "Color of " + calendar);
  dialog.calendarSwitch(kGoogleId, "me@example.org")->set_active(false);
  // The account has a single calendar, so switching it off leaves the holder with no linked
  // calendar at all.
  ASSERT_TRUE(waitUntil([&] { return !events_->hasLinkedCalendars(); }));

  // Disconnecting asks first; only "Disconnect" removes the card.
  dialog.disconnectButton(kGoogleId)->clicked();
  pumpEvents();
  // Searching only the top modal limits the match to the question and leaves out the card beneath
  // it.
  auto* confirm = findWidget<AppButton>(*overlay_.topModal(),
                                        [](AppButton& b) { return b.get_label() == "Disconnect"; });
  ASSERT_NE(confirm, nullptr);
  confirm->clicked();
  ASSERT_TRUE(waitUntil([&] { return dialog.accountCard(kGoogleId) == nullptr; }));
  EXPECT_TRUE(events_->linkedCalendarAccounts().empty());
  EXPECT_NE(dialog.emptyBox(), nullptr);
}

TEST_F(CalendarManagementDialogTest, ALinkThatEndsAfterTheDialogClosedIsToldOnceByTheMainView) {
  startWith({});
  // Being a local, it is destroyed when the test body ends, before `TearDown` releases the holder
  // it refers to.
  CalendarLinkFeedback feedback(pageButton_, *events_, catalog_);
  CalendarManagementDialog& dialog = open();
  dialog.linkGoogleButton().clicked();
  pumpEvents();
  // The sign-in is still waiting at the gate, so the link can only finish once there is no dialog
  // to report it.
  handle_->close(true);
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  signIn_->gate.set();
  ASSERT_TRUE(waitUntil([&] { return !snackText().empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(snackText(), "Google Calendar linked.");
  const std::size_t waiting = overlay_.snackBars().queued();
  feedback.showPending();  // taken once
  EXPECT_EQ(overlay_.snackBars().queued(), waiting);

  // Told by the open dialog: not a second time by the main view.
  overlay_.snackBars().clear();
  CalendarManagementDialog& again = open();
  again.linkGoogleButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return !again.busy() && !snackText().empty(); }));
  // Gives a second message the chance to appear before the queue is checked.
  pumpEvents();
  EXPECT_EQ(snackText(), "Google Calendar linked.");
  EXPECT_EQ(overlay_.snackBars().queued(), 0u);
  EXPECT_FALSE(events_->takePendingCalendarLinkResult());
}

TEST_F(CalendarManagementDialogTest, TheDialogIsAtMost720By680AndScrollsTheRest) {
  std::vector<LinkedCalendarAccount> accounts;
  // Ten cards with distinct ids need more height than the dialog may take, so the limit is what
  // decides its size.
  for (int i = 0; i < 10; ++i) {
    LinkedCalendarAccount account = googleAccount(true);
    account.id = "google:person" + std::to_string(i) + "@example.org";
    account.displayName = account.accountLabel = "person" + std::to_string(i) + "@example.org";
    accounts.push_back(std::move(account));
  }
  startWith(std::move(accounts));
  // Larger than the dialog's limits both ways, so the window is not what holds it back.
  window_.resize(1400, 1000);
  CalendarManagementDialog& dialog = open();
  EXPECT_TRUE(waitUntil([&] {
    // Together with the upper limit checked below, this pins the height between 601 and
    // `kMaxHeight`, so a dialog that stays small fails too.
    return dialog.get_allocated_width() == CalendarManagementDialog::kMaxWidth &&
           dialog.get_allocated_height() > 600;
  })) << dialog.get_allocated_width()
      << "x" << dialog.get_allocated_height();
  EXPECT_LE(dialog.get_allocated_height(), CalendarManagementDialog::kMaxHeight);

  // A narrower window gets a narrower dialog.
  window_.resize(600, 500);
  EXPECT_TRUE(waitUntil([&] {
    return dialog.get_allocated_width() < 600 && dialog.get_allocated_height() < 500;
  })) << dialog.get_allocated_width()
      << "x" << dialog.get_allocated_height();
}

TEST_F(CalendarManagementDialogTest, ADialogThatIsGoneNoLongerListensToTheHolder) {
  startWith({googleAccount(true)});
  // Starting from no listeners means that any found later came with the dialog.
  ASSERT_FALSE(events_->hasListeners());
  open();
  EXPECT_TRUE(events_->hasListeners());
  handle_->close(true);
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  pumpEvents();
  EXPECT_FALSE(events_->hasListeners());  // the closed dialog went with its route

  // Deleted by whoever holds it, then the holder changes (a day chosen, a sync).
  auto handle = std::make_shared<DialogHandle<bool>>();
  auto dialog = std::make_unique<CalendarManagementDialog>(*events_, catalog_, *handle);
  dialog.reset();
  EXPECT_FALSE(events_->hasListeners());
  // Three days ahead makes this a real change of date; a listener left behind would be called here
  // on a destroyed dialog.
  events_->setSelectedDate(DateTime::now().addCalendarDays(3));
  pumpEvents();
}

TEST_F(CalendarManagementDialogTest, TabGoesThroughEveryControlAndStaysInTheDialog) {
  startWith({googleAccount(true)});
  CalendarManagementDialog& dialog = open();
  // The dialog has to be on screen before Tab can move focus through it.
  ASSERT_TRUE(waitUntil([&] { return dialog.get_mapped(); }));
  const std::vector<Gtk::Widget*> stops = expectTabCyclesIn(*overlay_.topModal());
  for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*>{
           &dialog.addFeedButton(), dialog.disconnectButton(kGoogleId),
           dialog.calendarSwitch(kGoogleId, "me@example.org")}) {
    EXPECT_NE(std::find(stops.begin(), stops.end(), control), stops.end());
  }
}

}  // namespace
}  // namespace quorvel::testing::calendar_management_dialog_test
