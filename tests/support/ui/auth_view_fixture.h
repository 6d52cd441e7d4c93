#pragma once

#include <memory>
#include <string>

#include "app/l10n/catalog_holder.h"
#include "app/providers/account_provider.h"
#include "app/providers/auth_provider.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/services/secure_store/session_token_store.h"
#include "tests/support/fake_backend.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {

// The screens before a session in a shown overlay window, over an AuthProvider that talks to a
// fake backend, with preferences and secrets in memory.
class AuthViewTest : public OverlayWindowTest {
 protected:
  void SetUp() override;
  // Drops `view` first (from the page when it is there), then waits for what it started.
  void TearDown() override;

  // The view the test shows on the page; freed before the holder.
  void setView(std::unique_ptr<Gtk::Widget> view);
  bool dialogOpen() { return overlay_.topOpenModal() != nullptr; }
  // Presses the action of the dialog on top.
  void answer(const std::string& action);
  // Signs ada@example.org in with a password; the session's token is "tok".
  void signInAsAda(const std::string& name = "Ada");
  // The holder's sign-in ends in a second-factor challenge.
  void challengeSignIn(const std::string& challengeToken = "challenge-1");

  const AppLocalizations& l10n() { return catalog_.l10n(); }

  FakeBackend backend_;
  std::shared_ptr<MemoryPreferenceStore> preferences_ = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<PlatformSecureStore> secure_ =
      std::make_shared<PlatformSecureStore>(nullptr, true);
  SessionTokenStore tokens_{*secure_};
  std::unique_ptr<AuthProvider> auth_;
  CatalogHolder catalog_{"en"};
  std::unique_ptr<Gtk::Widget> view_;

 private:
  std::shared_ptr<PreferenceStore> previousPreferences_;
};

// The name shown above a field of those screens; empty while it is not in sight.
std::string shownFieldName(Gtk::Entry& field);
// Where the field sits in its window, to see that nothing moves as its name comes and goes.
int fieldTop(Gtk::Entry& field);

// An account holder that talks to `backend`, its pictures kept under `supportDirectory`.
struct BackendAccount {
  std::unique_ptr<ManagedFileService> files;
  std::unique_ptr<AccountProvider> account;
};
BackendAccount accountOverBackend(FakeBackend& backend, std::filesystem::path supportDirectory,
                                  AccountProvider::AvatarFilePicker picker = {});

}  // namespace quorvel::testing
