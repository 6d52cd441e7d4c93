/*
 * Prepares sign-in screens for tests, with an AuthProvider talking to a fake backend and one view
 * at a time on the overlay's page. SetUp puts an in-memory preference store in place of the
 * current one, and TearDown restores it last. A test shows a view, then drives it through its
 * dialogs or signs in through the provider with scripted answers. An account provider over the
 * same kind of backend can be built apart from the fixture.
 */
#include "tests/support/ui/auth_view_fixture.h"

#include <chrono>

#include "app/common/async/spawn.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/sync_files_repository.h"
#include "app/services/backend_api_service.h"
#include "app/ui/components/auth/auth_fields.h"
#include "tests/support/await_task.h"

namespace quorvel::testing {

using namespace std::chrono_literals;

// Climbs from the field to the nearest labelled wrapper and reads its caption only if that is both
// switched on and mapped. Without a wrapper it answers a telling text rather than an empty one,
// which would mean a hidden name.
std::string shownFieldName(Gtk::Entry& field) {
  for (Gtk::Widget* w = field.get_parent(); w; w = w->get_parent()) {
    if (auto* labelled = dynamic_cast<ui::AuthLabelledField*>(w)) {
      return labelled->captionShown() && labelled->caption().get_mapped()
                 ? std::string(labelled->caption().get_text())
                 : std::string();
    }
  }
  return "<a field without a name above it>";
}

int fieldTop(Gtk::Entry& field) {
  int x = 0, y = 0;
  field.translate_coordinates(*field.get_toplevel(), 0, 0, x, y);
  return y;
}

void AuthViewTest::SetUp() {
  OverlayWindowTest::SetUp();
  previousPreferences_ = setPreferenceStore(preferences_);
  auto api = std::make_unique<BackendApiService>(backend_.url("api/"));
  auth_ = std::make_unique<AuthProvider>(std::make_unique<AuthRepository>(std::move(api)), &tokens_,
                                         secure_.get());
}

void AuthViewTest::TearDown() {
  if (view_ && view_->get_parent() == &page_) page_.remove(*view_);
  view_.reset();
  OverlayWindowTest::TearDown();
  // Spawned tasks may still hold the raw provider pointer, as the one in challengeSignIn does, so
  // they get up to two seconds to end before the provider is freed.
  waitUntil([] { return spawnedTaskCount() == 0; }, 2s);
  auth_.reset();
  setPreferenceStore(previousPreferences_);
}

void AuthViewTest::setView(std::unique_ptr<Gtk::Widget> view) {
  // The old view leaves the page before the assignment below frees it; one that a test has put
  // elsewhere is not on the page to remove.
  if (view_ && view_->get_parent() == &page_) page_.remove(*view_);
  view_ = std::move(view);
  page_.pack_start(*view_, true, true);
  view_->show();
  pumpEvents();
}

void AuthViewTest::answer(const std::string& action) {
  // A failed ASSERT leaves only this helper, and the calling test goes on unless it checks for the
  // failure.
  ASSERT_TRUE(waitUntil([&] { return dialogOpen(); }));
  Gtk::Button* button = findButtonNamed(*overlay_.topModal(), action);
  ASSERT_NE(button, nullptr) << action;
  button->clicked();
  pumpEvents();
}

void AuthViewTest::signInAsAda(const std::string& name) {
  backend_.on("POST", "/api/auth/login/password",
              ScriptedResponse::json({{"user", {{"email", "ada@example.org"}, {"name", name}}},
                                      {"token", "tok"},
                                      {"token_type", "Bearer"}}));
  ASSERT_TRUE(awaitTask(auth_->signInWithEmailPassword("ada@example.org", "secret")));
}

void AuthViewTest::challengeSignIn(const std::string& challengeToken) {
  backend_.on(
      "POST", "/api/auth/login/password",
      ScriptedResponse::json({{"two_factor_required", true}, {"challenge_token", challengeToken}}));
  auto done = std::make_shared<bool>(false);
  // The lambda captures nothing and takes its values as parameters, which are copied into the
  // coroutine frame; captures would die with the temporary lambda at the end of this statement.
  // The shared flag likewise outlives this function if the wait below times out.
  spawn(
      [](AuthProvider* auth, std::shared_ptr<bool> done) -> Task<void> {
        co_await auth->signInWithEmailPassword("ada@example.org", "secret");
        *done = true;
      }(auth_.get(), done),
      "signing in");
  ASSERT_TRUE(waitUntil([&] { return *done; }));
  ASSERT_EQ(auth_->twoFactorChallengeToken(), challengeToken);
}

BackendAccount accountOverBackend(FakeBackend& backend, std::filesystem::path supportDirectory,
                                  AccountProvider::AvatarFilePicker picker) {
  BackendAccount made;
  ManagedFileLocations locations;
  locations.supportDirectory = [supportDirectory] { return supportDirectory; };
  locations.documentsDirectory = [] { return std::nullopt; };
  // The account gets a raw pointer to this service, so both are returned together; `files` is
  // declared first and therefore destroyed last.
  made.files = std::make_unique<ManagedFileService>(locations);
  made.files->init();
  made.account = std::make_unique<AccountProvider>(
      std::make_unique<AccountRepository>(
          std::make_unique<BackendApiService>(backend.url("api/")),
          std::make_unique<SyncFilesRepository>(
              std::make_unique<BackendApiService>(backend.url("api/")), *made.files)),
      made.files.get(), std::move(picker));
  return made;
}

}  // namespace quorvel::testing
