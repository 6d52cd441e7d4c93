// What the main view catches up on once it appears: the invitations (also after each sync pass)
// and the two-factor offer through the prompt queue.
#include <gmock/gmock.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/common/async/sync_signal.h"
#include "app/providers/account_provider.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/invitations/invitations_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/sync_adapters.h"
#include "app/providers/sync_provider.h"
#include "app/repositories/account_repository.h"
#include "app/repositories/invitations_repository.h"
#include "app/repositories/sync_files_repository.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/ui/views/root/main_view.h"
#include "tests/support/await_task.h"
#include "tests/support/ui/auth_view_fixture.h"

namespace quorvel::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Drives a real main view against a scripted backend and checks what it does on its own once it is
// on screen. The fixture builds the providers over that backend, signIn() starts a session, and
// show() hands everything to the view; the tests then count the recorded requests and the entries
// of `shown_`. The session and the optional sync provider have to be set up before show(), because
// the view receives the pointers as they are at that moment.
constexpr const char* kStartUpInvitationsPath = "/api/sharing/invitations";

// The offer stays open until the test answers it.
Task<void> openOffer(std::vector<std::string>* shown, SyncSignal answered) {
  // Recorded ahead of the wait, so an entry means that an offer was opened, whether or not it has
  // been answered yet.
  shown->push_back("two-factor");
  co_await answered;
}

class MainViewStartUpTest : public AuthViewTest {
 protected:
  void SetUp() override {
    AuthViewTest::SetUp();
    // Makes a new service per call, since the repositories below take ownership of the one they
    // are given.
    auto api = [this] { return std::make_unique<BackendApiService>(backend_.url("api/")); };
    account_ = std::make_unique<AccountProvider>(
        std::make_unique<AccountRepository>(
            api(), std::make_unique<SyncFilesRepository>(api(), ManagedFileService::instance())),
        &ManagedFileService::instance());
    invitations_ = std::make_unique<InvitationsProvider>(
        std::make_unique<InvitationsRepository>(api()));
    settings_ = std::make_unique<AppSettingsProvider>(preferences_);
    settings_->loadSettings();
    backend_.on("GET", kStartUpInvitationsPath, ScriptedResponse::json({{"invitations", {{{"id", "inv-1"}}}}}));
    // Not enabled but due: the state in which an offer is expected.
    backend_.on("GET", "/api/account/two-factor",
                ScriptedResponse::json({{"enabled", false}, {"prompt_due", true}}));
  }
  // Answers first, so that an offer still open is not left waiting. The providers are released
  // after the base class has torn down, because the view was given plain pointers to them.
  void TearDown() override {
    answered_.set();
    AuthViewTest::TearDown();
    if (sync_) sync_->dispose();
    sync_.reset();
    invitations_.reset();
    account_.reset();
  }

  // Feeds the account provider by hand as well. Called again after a sign-out, it starts the next
  // session in the same view.
  void signIn() {
    signInAsAda();
    account_->syncFromAuth("tok", "ada@example.org", "Ada", "Bearer");
  }
  // Without this call `sync_` is null and show() passes that null on. The one module does no work
  // and just returns the current time, so a pass can finish without any sync data from the
  // backend.
  void withSync() {
    SyncProviderDependencies dependencies;
    dependencies.session = std::make_shared<AuthSyncSession>(*auth_);
    dependencies.preferences = preferences_;
    dependencies.modules.push_back(std::make_shared<FunctionSyncModuleHolder>(
        "tasks", [](SyncExchangeRequest) -> Task<DateTime> { co_return DateTime::now(); }));
    sync_ = std::make_unique<SyncProvider>(std::move(dependencies));
    sync_->markModulesReady(false);
  }
  // setView() takes ownership; `view_ptr_` and the returned reference do not own the view.
  // openOffer() takes the signal by value, so an offer goes on waiting for the one that was in
  // `answered_` when it opened, even if the field is replaced later.
  ui::MainView& show() {
    ui::MainViewHolders holders{*settings_, navigation_, *auth_, sync_.get()};
    holders.account = account_.get();
    holders.invitations = invitations_.get();
    holders.showTwoFactorPrompt = [this](Gtk::Widget&) { return openOffer(&shown_, answered_); };
    auto view = std::make_unique<ui::MainView>(std::move(holders), catalog_);
    view_ptr_ = view.get();
    setView(std::move(view));
    return *view_ptr_;
  }
  size_t listRequests() { return backend_.requestsTo(kStartUpInvitationsPath).size(); }

  std::unique_ptr<AccountProvider> account_;
  std::unique_ptr<InvitationsProvider> invitations_;
  std::unique_ptr<AppSettingsProvider> settings_;
  std::unique_ptr<SyncProvider> sync_;
  NavigationProvider navigation_;
  std::vector<std::string> shown_;
  SyncSignal answered_;
  ui::MainView* view_ptr_ = nullptr;
};

TEST_F(MainViewStartUpTest, InvitationsAreAskedForWhenTheViewAppearsAndAfterEachSyncPass) {
  signIn();
  withSync();
  show();
  // The single scripted invitation gives the count 1. Waiting for the count and not for the
  // request means that the answer has been taken in before the requests are counted.
  ASSERT_TRUE(waitUntil([&] { return invitations_->count() == 1; }));
  ASSERT_EQ(listRequests(), 1u);
  EXPECT_EQ(backend_.requestsTo(kStartUpInvitationsPath)[0].header("Authorization"), "Bearer tok");

  awaitTask(sync_->syncNow());
  ASSERT_TRUE(waitUntil([&] { return listRequests() == 2; }));
}

TEST_F(MainViewStartUpTest, TheTwoFactorOfferIsQueuedOncePerViewAndAgainAfterASignOut) {
  signIn();
  show();
  pumpEvents();
  EXPECT_TRUE(shown_.empty()) << "not before the status is known";
  ASSERT_TRUE(awaitTask(account_->loadTwoFactorStatus(true)));
  ASSERT_TRUE(waitUntil([&] { return shown_.size() == 1; }));

  // More news from the account while the offer is open or answered: no second offer.
  ASSERT_TRUE(awaitTask(account_->loadTwoFactorStatus(true)));
  // Set before it is replaced: the open offer waits on the old signal, which the test could no
  // longer reach after the assignment. The new one is unset, so the offer of the next session
  // stays open in its turn.
  answered_.set();
  answered_ = SyncSignal();
  ASSERT_TRUE(awaitTask(account_->loadTwoFactorStatus(true)));
  pumpEvents();
  EXPECT_EQ(shown_.size(), 1u);

  // A new session in the same view is offered it again.
  awaitTask(auth_->signOut());
  signIn();
  ASSERT_TRUE(awaitTask(account_->loadTwoFactorStatus(true)));
  // One offer from the first session and one from the second.
  ASSERT_TRUE(waitUntil([&] { return shown_.size() == 2; }));
}

}  // namespace
}  // namespace quorvel::testing
