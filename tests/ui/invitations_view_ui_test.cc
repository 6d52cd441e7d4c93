/*
 * Drives an InvitationsView against a scripted backend and checks what the user sees and what goes
 * over the wire. SetUp stacks provider, repository and API service on the backend's address; a
 * test then scripts replies, shows the view and pumps events until the expected state appears. The
 * tests share the provider and an optional sync engine whose passes are counted. Replies and the
 * sync engine have to be in place before the step that uses them, because the view is handed its
 * services once, when it is built.
 */
#include "app/ui/views/invitations/invitations_view.h"

#include <gdk/gdkkeysyms.h>
#include <gmock/gmock.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/providers/sync_adapters.h"
#include "app/providers/sync_provider.h"
#include "app/repositories/invitations_repository.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/pull_to_refresh.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/shell/window_chrome.h"
#include "app/ui/shell/window_title_strip.h"
#include "tests/support/await_task.h"
#include "tests/support/ui/auth_view_fixture.h"

namespace quorvel::testing {
namespace {

using json = nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

constexpr const char* kInvitationsPath = "/api/sharing/invitations";

// The default email lets most rows leave it out; it reaches the screen only when the inviter's
// name is blank.
json invitation(const std::string& id, const std::string& module, const std::string& name,
                const std::string& inviter, const std::string& email = "x@example.org") {
  return {{"id", id},
          {"module", module},
          {"list_name", name},
          {"inviter_name", inviter},
          {"inviter_email", email}};
}

class InvitationsViewTest : public AuthViewTest {
 public:
  // The base set-up runs first because the provider is built from backend_'s address. Ownership
  // nests: the provider takes the repository, which takes the API service.
  void SetUp() override {
    AuthViewTest::SetUp();
    invitations_ = std::make_unique<InvitationsProvider>(std::make_unique<InvitationsRepository>(
        std::make_unique<BackendApiService>(backend_.url("api/"))));
  }
  // The view was given a reference to the provider and a raw pointer to the sync engine, so both
  // are kept until the base tear-down has run. sync_ is null in tests that never call withSync(),
  // hence the check before dispose().
  void TearDown() override {
    AuthViewTest::TearDown();
    if (sync_) sync_->dispose();
    sync_.reset();
    invitations_.reset();
  }

  // A sync engine whose one module counts its exchanges.
  void withSync() {
    // Call this before show(): the view receives sync_.get() when it is built, and would otherwise
    // get null.
    SyncProviderDependencies dependencies;
    dependencies.session = std::make_shared<AuthSyncSession>(*auth_);
    dependencies.preferences = preferences_;
    dependencies.modules.push_back(std::make_shared<FunctionSyncModuleHolder>(
        "tasks", [this](SyncExchangeRequest) -> Task<DateTime> {
          // The count is the whole point of the module: passes_ tells how often the engine ran,
          // while the returned time merely completes the exchange.
          ++passes_;
          co_return DateTime::now();
        }));
    sync_ = std::make_unique<SyncProvider>(std::move(dependencies));
    sync_->markModulesReady(false);
  }
  // Scripting the path again puts a new reply in place of the earlier one, which the tests use to
  // turn a failure into a list and back. The delay holds the reply back so that states in between
  // can be observed.
  void list(json invitations, std::chrono::milliseconds delay = 0ms) {
    auto reply = ScriptedResponse::json({{"invitations", std::move(invitations)}});
    reply.delayBeforeReply = delay;
    backend_.on("GET", kInvitationsPath, reply);
  }
  ui::InvitationsView& show() {
    auto view = std::make_unique<ui::InvitationsView>(
        ui::InvitationsServices{*invitations_, *auth_, catalog_, sync_.get(), &chrome_}, [] {});
    // The raw pointer is taken before the move, since setView() takes over ownership and leaves
    // the local pointer empty.
    view_ptr_ = view.get();
    setView(std::move(view));
    return *view_ptr_;
  }
  // Follows the order of the list's keys, so a comparison checks order as well as text. Needs
  // show() first, and a tile for every key.
  std::vector<std::string> titles() {
    std::vector<std::string> shown;
    for (const std::string& id : view_ptr_->list().keys())
      shown.push_back(view_ptr_->tileOf(id)->title().get_text());
    return shown;
  }
  // No snack bar reads as an empty string, so a test can wait for one with a simple emptiness
  // check.
  std::string snack() {
    const ui::SnackBar* current = overlay_.snackBars().current();
    return current ? current->text : std::string();
  }
  size_t listRequests() { return backend_.requestsTo(kInvitationsPath).size(); }

  ui::WindowChrome chrome_{false};
  std::unique_ptr<InvitationsProvider> invitations_;
  std::unique_ptr<SyncProvider> sync_;
  int passes_ = 0;
  // Not owned; null until show() has run.
  ui::InvitationsView* view_ptr_ = nullptr;
};

TEST_F(InvitationsViewTest, ShowsProgressThenTheTilesAsPlainTextInTheServersOrder) {
  signInAsAda();
  // Each row carries its own case: markup and padding in the names, a blank list name with a blank
  // inviter, a plain row, and a module called "boards" that has no icon of its own.
  list({invitation("a", "tasks", "<b>Team</b>", "  Bo & Co  "),
        invitation("b", "notes", "", "   ", "cy@example.org"),
        invitation("c", "documents", "Scans", "Di"), invitation("d", "boards", "Other", "Ed")},
       3s);  // the progress must still be up once the page is shown, even on a loaded machine
  ui::InvitationsView& view = show();
  ASSERT_TRUE(waitUntil([&] { return view.progress().get_visible(); }));
  EXPECT_FALSE(view.message().get_visible());
  ASSERT_TRUE(waitUntil([&] { return view.list().keys().size() == 4; }));
  EXPECT_FALSE(view.progress().get_visible());
  EXPECT_EQ(view.appBar().title().get_text(), "Shared with you");
  EXPECT_EQ(backend_.requestsTo(kInvitationsPath).back().header("Authorization"), "Bearer tok");

  // Names from other accounts are shown as they are, never read as markup.
  EXPECT_THAT(titles(), ElementsAre("<b>Team</b>", "Untitled", "Scans", "Other"));
  // The padding around "Bo & Co" is trimmed. The second inviter is three spaces, which trims to
  // nothing, so the address stands in.
  EXPECT_EQ(view.tileOf("a")->from().get_text(), "From Bo & Co");
  EXPECT_EQ(view.tileOf("b")->from().get_text(), "From cy@example.org");
  EXPECT_EQ(view.tileOf("a")->icon().iconName(), ui::moduleIconName(AppModule::tasks));
  EXPECT_EQ(view.tileOf("b")->icon().iconName(), ui::moduleIconName(AppModule::notes));
  EXPECT_EQ(view.tileOf("c")->icon().iconName(), ui::moduleIconName(AppModule::documents));
  // "boards" falls back to the tasks icon instead of leaving the tile without one.
  EXPECT_EQ(view.tileOf("d")->icon().iconName(), ui::moduleIconName(AppModule::tasks));
  EXPECT_EQ(ui::accessibleName(view.tileOf("a")->acceptButton()), "Accept");
  EXPECT_EQ(ui::accessibleName(view.tileOf("a")->declineButton()), "Decline");
  EXPECT_EQ(ui::accessibleName(*view.list().rowFor("a")), "<b>Team</b>");
}

// One view goes through four states in turn: signed out, failed without tiles, filled by a pull,
// failed with tiles. The failure message takes the page only while there are no tiles to keep.
TEST_F(InvitationsViewTest, EmptyFailedAndSignedOutPagesSayWhy) {
  // Signed out: nothing is asked and nothing waits.
  ui::InvitationsView& view = show();
  ASSERT_TRUE(waitUntil([&] { return view.message().get_visible(); }));
  EXPECT_EQ(view.message().get_text(), "Nothing waiting for you.");
  EXPECT_EQ(listRequests(), 0u);

  signInAsAda();
  backend_.on("GET", kInvitationsPath, ScriptedResponse::json({{"message", "down"}}, 503));
  // awaitTask() returns once the refresh is done, so the checks below need no waiting.
  awaitTask(view.refresh());
  EXPECT_EQ(view.message().get_text(),
            "Could not check for invitations. Pull down to try again.");
  EXPECT_FALSE(view.list().get_visible());

  // A pull tries again; its indicator stays until the refresh is done.
  list({invitation("a", "tasks", "Team", "Bo")}, 300ms);
  // Ten past the trigger distance arms the refresh, and the release starts it. The 300ms reply
  // leaves time to see the indicator.
  view.body().pullBy(ui::PullToRefresh::kTriggerDistance + 10);
  view.body().releasePull();
  EXPECT_TRUE(view.body().refreshing());
  EXPECT_TRUE(view.body().indicator().get_visible());
  ASSERT_TRUE(waitUntil([&] { return !view.body().refreshing(); }));
  EXPECT_FALSE(view.body().indicator().get_visible());
  EXPECT_THAT(titles(), ElementsAre("Team"));

  // A failure now keeps the tiles; a short pull does nothing; F5 refreshes too.
  backend_.on("GET", kInvitationsPath, ScriptedResponse::json({}, 500));
  // Taken before the short pull, so the wait below allows for one request only, the one F5 makes.
  const size_t before = listRequests();
  view.body().pullBy(ui::PullToRefresh::kTriggerDistance / 2);
  view.body().releasePull();
  EXPECT_FALSE(view.body().refreshing());
  // Focus goes inside the view first so that the key press has a widget there to start from.
  view.tileOf("a")->acceptButton().grab_focus();
  pressKey(GDK_KEY_F5);
  ASSERT_TRUE(waitUntil([&] { return listRequests() == before + 1 && !view.body().refreshing(); }));
  EXPECT_TRUE(invitations_->hasError());
  EXPECT_THAT(titles(), ElementsAre("Team"));
  EXPECT_FALSE(view.message().get_visible());
}

TEST_F(InvitationsViewTest, AnswersShowTheirSnackBarAndOnlyASuccessfulAcceptSyncs) {
  signInAsAda();
  withSync();
  list({invitation("a", "tasks", "Team", "Bo"), invitation("b", "notes", "Recipes", "Cy"),
        invitation("c", "tasks", "", "Di")});
  ui::InvitationsView& view = show();
  ASSERT_TRUE(waitUntil([&] { return view.list().keys().size() == 3; }));

  // Refused: the tile stays, free to be answered again.
  auto refused = ScriptedResponse::json({{"message", "gone"}}, 404);
  // Long enough that a loaded machine still sees the tile busy before the reply.
  refused.delayBeforeReply = 2s;
  backend_.on("POST", "/api/sharing/invitations/a/accept", refused);
  // Remembered to prove later that removing another tile leaves this very widget in place, not a
  // rebuilt copy.
  Gtk::Widget* teamTile = view.tileOf("a");
  view.tileOf("a")->acceptButton().clicked();
  // Lets the click's work run as far as the request, which is when both buttons of this tile lock;
  // the other tiles stay usable.
  pumpEvents();
  EXPECT_FALSE(view.tileOf("a")->acceptButton().get_sensitive()) << "busy while on its way";
  EXPECT_FALSE(view.tileOf("a")->declineButton().get_sensitive());
  EXPECT_TRUE(view.tileOf("b")->acceptButton().get_sensitive());
  ASSERT_TRUE(waitUntil([&] { return !snack().empty(); }));
  EXPECT_EQ(snack(), "That invitation is no longer available.");
  EXPECT_THAT(titles(), ElementsAre("Team", "Recipes", "Untitled"));
  EXPECT_TRUE(view.tileOf("a")->acceptButton().get_sensitive());
  EXPECT_EQ(passes_, 0);

  // Declined: the tile goes, the others keep their widgets, and no sync runs.
  backend_.on("POST", "/api/sharing/invitations/b/decline", ScriptedResponse::json(json::object()));
  view.tileOf("b")->declineButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return snack() == "Invitation declined"; }));
  EXPECT_THAT(titles(), ElementsAre("Team", "Untitled"));
  EXPECT_EQ(view.tileOf("a"), teamTile);
  EXPECT_EQ(passes_, 0);

  // Accepted: the list's name, then one sync pass brings the list.
  backend_.on("POST", "/api/sharing/invitations/a/accept", ScriptedResponse::json(json::object()));
  view.tileOf("a")->acceptButton().clicked();
  // The pass is awaited, not the snack bar, because the sync follows the accepted answer.
  ASSERT_TRUE(waitUntil([&] { return passes_ == 1; }));
  EXPECT_EQ(snack(), "\u201cTeam\u201d is yours now");
  EXPECT_THAT(titles(), ElementsAre("Untitled"));

  // An accept while signed out sends nothing.
  backend_.clearRequests();
  awaitTask(auth_->signOut());
  view.tileOf("c")->acceptButton().clicked();
  // The current text can't satisfy this wait early: the earlier refusal has since been replaced by
  // the declined and accepted messages.
  ASSERT_TRUE(waitUntil([&] { return snack() == "That invitation is no longer available."; }));
  EXPECT_THAT(backend_.requestsTo("/api/sharing/invitations/c/accept"), IsEmpty());
  EXPECT_EQ(passes_, 1);
}

}  // namespace
}  // namespace quorvel::testing
