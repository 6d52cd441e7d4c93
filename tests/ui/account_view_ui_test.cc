/*
 * Drives the account page as a user would, for a guest and for someone signed in: its rows, name
 * editing, avatar sheet, log-out dialog and Tab order, and the limits on pictures. The fixture
 * builds the real file service and account holder over a temporary directory and a test backend,
 * and stands in for the picture picker. A test sets the members that feed the page, calls show(),
 * which hands them to a new view, then answers dialogs and waits for a snack bar, a closed dialog
 * or the sign-in callback.
 */
#include "app/ui/views/account/account_view.h"

#include <gdk/gdkkeysyms.h>
#include <gmock/gmock.h>
#include <gtkmm.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/common/async/spawn.h"
#include "app/providers/account_provider.h"
#include "app/providers/sync_adapters.h"
#include "app/providers/sync_provider.h"
#include "app/repositories/sync_files_repository.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/avatar_picture.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/shell/window_chrome.h"
#include "app/ui/views/account/account_parts.h"
#include "tests/support/await_task.h"
#include "tests/support/trash_store.h"
#include "tests/support/ui/auth_view_fixture.h"

namespace quorvel::testing::account_view_test {
namespace {

using ::testing::ElementsAre;
using namespace quorvel::ui;
namespace fs = std::filesystem;

// Answers with the paths it is given, or as cancelled.
struct FakeFileDialog : FileDialogFacade {
  // Calls `done` before it returns, so a pick needs no main loop, and keeps the options so that a
  // test can check what was asked for.
  void openFiles(const OpenFileOptions& options,
                 std::function<void(std::vector<std::string>)> done) override {
    asked.push_back(options);
    done(answer);
  }
  void saveFile(const SaveFileOptions&, std::function<void(std::optional<std::string>)>) override {}
  std::vector<std::string> answer;
  std::vector<OpenFileOptions> asked;
};

// A PNG of that size with an empty body: its header says how large it is, and nothing in it
// could be decoded, nor needs to be.
void writePngHeader(const fs::path& path, uint32_t width, uint32_t height) {
  // The most significant byte comes first, as PNG wants it: 20000 is 0x4E20 and becomes 00 00 4E
  // 20.
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  // The length counts the data alone, while the checksum covers the kind and the data. For IHDR
  // the data is 4 + 4 + 5 bytes, so the length written is 13.
  auto chunk = [&be32](const std::string& kind, const std::string& data) {
    const std::string body = kind + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size());
    return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
  };
  std::ofstream out(path, std::ios::binary);
  // The last five header bytes are given with their length because three of them are zero; taken
  // as a plain C string they would be cut after the second.
  out << "\x89PNG\r\n\x1a\n"
      << chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5))
      << chunk("IDAT", "") << chunk("IEND", "");
}

class AccountViewTest : public AuthViewTest {
 public:
  // The account holder and its repository use *files_, so the file service is created and
  // initialised first; it is also declared first, and so destroyed after them.
  void SetUp() override {
    AuthViewTest::SetUp();
    ManagedFileLocations locations;
    locations.supportDirectory = [this] { return tempPath() / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
    files_ = std::make_unique<ManagedFileService>(locations);
    files_->init();
    account_ = std::make_unique<AccountProvider>(
        std::make_unique<AccountRepository>(
            std::make_unique<BackendApiService>(backend_.url("api/")),
            std::make_unique<SyncFilesRepository>(
                std::make_unique<BackendApiService>(backend_.url("api/")), *files_)),
        files_.get(), [this]() -> Task<std::optional<std::string>> {
          // picked_ and pickFails_ are read at each pick, so a test may set them after the view is
          // shown. The body is a coroutine, so the exception travels through the task to whoever
          // awaits it.
          if (pickFails_) throw std::runtime_error("refused");
          co_return picked_;
        });
  }
  void TearDown() override {
    // The sync engine is stopped before the base fixture is taken down, but it and the account
    // holder are destroyed only afterwards, because the view was given references to them.
    if (sync_) sync_->dispose();
    AuthViewTest::TearDown();
    sync_.reset();
    account_.reset();
  }

  // The session and the account holder are told separately, with the same name. An empty name
  // stands for an account that has none.
  void signIn(const std::string& name = "Ada") {
    signInAsAda(name);
    account_->syncFromAuth("tok", "ada@example.org", name, "Bearer");
  }
  void startAsGuest() { awaitTask(auth_->continueWithoutAccount()); }

  // A sync engine whose one module has `pending` records waiting.
  void withPendingUploads(size_t pending) {
    // The module's exchange succeeds at once without a server, and its pending count is fixed: it
    // stays the same after a sync. The view takes the engine from sync_, so this must be called
    // before show(). A later call replaces the engine, and the old one should be disposed first.
    SyncProviderDependencies dependencies;
    dependencies.session = std::make_shared<AuthSyncSession>(*auth_);
    dependencies.preferences = preferences_;
    dependencies.modules.push_back(std::make_shared<FunctionSyncModuleHolder>(
        "tasks", [](SyncExchangeRequest) -> Task<DateTime> { co_return DateTime::now(); },
        FunctionSyncModuleHolder::Prune{}, FunctionSyncModuleHolder::Flag{},
        [pending] { return pending; }));
    sync_ = std::make_unique<SyncProvider>(std::move(dependencies));
  }

  // Takes the optional callbacks, the trash and the sync engine as they are at this moment, so a
  // test sets them beforehand. One left unset keeps its row off the page, which is why the
  // simplest guest page lists only "Help".
  AccountView& show() {
    AccountViewHolders holders{*auth_, *account_};
    holders.sync = sync_.get();
    holders.showSignIn = [this] { ++signInShown_; };
    holders.openInvitations = openInvitations_;
    holders.openOptions = openOptions_;
    holders.openYourData = openYourData_;
    holders.trash = trash_;
    auto view = std::make_unique<AccountView>(holders, catalog_, chrome_, [] {});
    // The pointer is taken before the view is handed over, since `view` is empty afterwards. It is
    // good until another view takes its place.
    view_ptr_ = view.get();
    setView(std::move(view));
    return *view_ptr_;
  }
  const SnackBar* snack() { return overlay_.snackBars().current(); }
  Gtk::Widget* modal() { return dialogOpen() ? overlay_.topModal() : nullptr; }
  // Writes a real 40 by 30 picture and returns its path. The pixels are not filled in, as no test
  // looks at them; a name ending in .jpg gives a JPEG, any other a PNG.
  std::string picture(const std::string& name) {
    const fs::path path = tempPath() / name;
    Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 40, 30)
        ->save(path.string(), name.ends_with(".jpg") ? "jpeg" : "png");
    return path.string();
  }
  std::vector<std::string> labelsIn(Gtk::Widget& root) {
    std::vector<std::string> texts;
    // Looks at the label's own visible flag only, so a shown label inside a hidden container is
    // still listed.
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_visible())
      texts.push_back(label->get_text());
    if (auto* container = dynamic_cast<Gtk::Container*>(&root))
      for (Gtk::Widget* child : container->get_children()) {
        auto more = labelsIn(*child);
        texts.insert(texts.end(), more.begin(), more.end());
      }
    return texts;
  }
  bool modalSays(const std::string& text) {
    Gtk::Widget* shown = modal();
    if (!shown) return false;
    auto texts = labelsIn(*shown);
    // A label has to match as a whole; part of a longer text does not count. With no dialog open
    // the answer is false, so a true one also proves that the dialog is still there.
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  WindowChrome chrome_{false};
  std::unique_ptr<ManagedFileService> files_;
  std::unique_ptr<AccountProvider> account_;
  std::unique_ptr<SyncProvider> sync_;
  std::optional<std::string> picked_;
  bool pickFails_ = false;
  int signInShown_ = 0;
  std::function<void(Gtk::Widget&)> openInvitations_;
  std::function<void(Gtk::Widget&)> openOptions_;
  std::function<void(Gtk::Widget&)> openYourData_;
  TrashProvider* trash_ = nullptr;
  AccountView* view_ptr_ = nullptr;
};

TEST_F(AccountViewTest, GuestAndSignedInShowTheirOwnHeroAndRows) {
  struct Case {
    const char* who;
    std::function<void(AccountViewTest&)> start;
    bool guest;
    std::string name;
    std::vector<std::string> actions;
  };
  const std::vector<Case> cases = {
      {"guest", [](AccountViewTest& t) { t.startAsGuest(); }, true, "", {"Help"}},
      {"signed in",
       [](AccountViewTest& t) { t.signIn("Ada"); },
       false,
       "Ada",
       {"Help", "Security", "Log Out"}},
      {"signed in without a name",
       [](AccountViewTest& t) { t.signIn(""); },
       false,
       "—",
       {"Help", "Security", "Log Out"}},
  };
  // The cases share one fixture: each starts its own session, gets a new view, and signs out at
  // the end so that the next begins without one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    c.start(*this);
    AccountView& view = show();
    EXPECT_EQ(view.showsGuestBody(), c.guest);
    EXPECT_EQ(view.cameraButton().get_visible(), !c.guest);
    EXPECT_EQ(view.editNameButton().is_visible(), !c.guest);
    EXPECT_EQ(view.emailLabel().is_visible(), !c.guest);
    EXPECT_EQ(view.shownActions(), c.actions);
    EXPECT_FALSE(view.avatar().showsImage());
    if (!c.guest) {
      // For an account without a name the page shows a dash, while the email address stays as it
      // is.
      EXPECT_EQ(view.nameLabel().get_text(), c.name);
      EXPECT_EQ(view.emailLabel().get_text(), "ada@example.org");
      EXPECT_EQ(accessibleName(view.cameraButton()), "Change avatar");
      EXPECT_EQ(accessibleName(view.editNameButton()), "Edit Name");
    } else {
      EXPECT_EQ(accessibleName(view.guestSignInButton()), "Sign in or create account");
    }
    EXPECT_EQ(accessibleName(view.helpAction()), "Help");
    EXPECT_EQ(view.versionLabel().get_text(), appVersionLine());
    // The version line reads like "v.1.2.3+4": three numbers, then a plus sign with something
    // after it.
    EXPECT_THAT(appVersionLine(), ::testing::MatchesRegex("v\\.[0-9]+\\.[0-9]+\\.[0-9]+\\+.+"));
    awaitTask(auth_->signOut());
  }
}

TEST_F(AccountViewTest, RowsStandInTheirOrderAndOnlyASignedInUserIsSharedWith) {
  ScopedFakeTime time;
  TrashStore trashData(tempPath() / "trash", backend_.url(""), time);
  TrashProvider trash(trashData.sources([](AppModule) {}, [] { return false; }));
  trash_ = &trash;
  // Empty functions are enough here: being set is what brings the row onto the page.
  openOptions_ = [](Gtk::Widget&) {};
  openYourData_ = [](Gtk::Widget&) {};
  std::vector<Gtk::Widget*> opened;
  // Set before the guest's page is shown as well, so the missing "Shared with you" row there comes
  // from being a guest and not from a missing callback.
  openInvitations_ = [&](Gtk::Widget& context) { opened.push_back(&context); };
  startAsGuest();
  EXPECT_EQ(show().shownActions(),
            (std::vector<std::string>{"Options", "Trash", "Your data", "Help"}));
  awaitTask(auth_->signOut());

  signIn();
  AccountView& view = show();
  EXPECT_EQ(view.shownActions(),
            (std::vector<std::string>{"Options", "Shared with you", "Trash", "Your data", "Help",
                                      "Security", "Log Out"}));
  Gtk::Button* row = findButtonNamed(view, "Shared with you");
  ASSERT_NE(row, nullptr);
  row->clicked();
  // The row hands over the account view itself, not the button that was pressed, and calls back
  // once.
  EXPECT_THAT(opened, ::testing::ElementsAre(&view));
}

TEST_F(AccountViewTest, TheBannerNamesEachErrorButNeverAFailedPick) {
  const AppLocalizations& texts = l10n();
  EXPECT_EQ(accountErrorMessage(texts, "requestTimedOut"), texts.requestTimedOut());
  EXPECT_EQ(accountErrorMessage(texts, "backendUnavailable"), texts.backendUnavailable());
  EXPECT_EQ(accountErrorMessage(texts, "invalidBackendResponse"), texts.invalidBackendResponse());
  // A key the account page has no words of its own for falls back to the general message.
  EXPECT_EQ(accountErrorMessage(texts, "twoFactorCodeInvalid"), texts.requestFailed());

  signIn();
  AccountView& view = show();
  pickFails_ = true;
  view.openAvatarSheet();
  answer("Choose File");
  ASSERT_TRUE(waitUntil([&] { return snack() != nullptr; }));
  EXPECT_EQ(snack()->text, "The picture could not be selected on this device.");
  // The account holder does record a key for a failed pick, as the last test shows. Through the
  // view, none may be left once the snack bar has spoken, so the banner stays hidden.
  EXPECT_FALSE(account_->errorKey());
  EXPECT_FALSE(view.errorBanner().get_visible());
}

TEST_F(AccountViewTest, EditNameRefusesBlankKeepsTheSameAndSavesTheTrimmedName) {
  signIn("Ada");
  AccountView& view = show();
  focusWindow();
  view.editNameButton().clicked();
  // Being open is not enough: the focus is read next, so the dialog has to be mapped.
  ASSERT_TRUE(waitUntil([&] { return modal() != nullptr && modal()->get_mapped(); }));
  // The name field must have the focus as soon as the dialog opens, with the current name in it.
  auto* field = dynamic_cast<Gtk::Entry*>(window_.get_focus());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->get_text(), "Ada");
  EXPECT_EQ(accessibleName(*field), "New Name");
  expectTabCyclesIn(*modal());

  // Both a name of no characters and one of only spaces and a tab are refused. The dialog stays
  // open with its message, and the stored name is untouched.
  for (const char* blank : {"", "   \t"}) {
    field->set_text(blank);
    field->activate();
    pumpEvents();
    EXPECT_TRUE(modalSays("Name is required")) << "'" << blank << "'";
  }
  EXPECT_EQ(account_->name(), "Ada");

  field->set_text("  Ana Pop ");
  answer("Save");
  ASSERT_TRUE(waitUntil([&] { return !dialogOpen(); }));
  EXPECT_EQ(account_->name(), "Ana Pop");
  EXPECT_EQ(view.nameLabel().get_text(), "Ana Pop");
  ASSERT_TRUE(waitUntil([&] { return snack() != nullptr; }));
  EXPECT_EQ(snack()->text, "Name updated successfully");
  // Taken after the first save, so that the second one, whose trimmed name is equal, can be shown
  // not to raise it.
  const int64_t version = account_->profileVersion();

  // The same name (after trimming) closes with the message and changes nothing.
  overlay_.snackBars().clear();
  view.openEditName();
  ASSERT_TRUE(waitUntil([&] { return modal() != nullptr && modal()->get_mapped(); }));
  dynamic_cast<Gtk::Entry*>(window_.get_focus())->set_text(" Ana Pop");
  answer("Save");
  ASSERT_TRUE(waitUntil([&] { return snack() != nullptr; }));
  EXPECT_EQ(snack()->text, "Name updated successfully");
  EXPECT_EQ(account_->profileVersion(), version);
}

TEST_F(AccountViewTest, TheSheetOffersRemovalOnlyWithAPictureAndSaysWhatHappened) {
  signIn();
  AccountView& view = show();
  view.openAvatarSheet();
  ASSERT_TRUE(waitUntil([&] { return modal() != nullptr; }));
  EXPECT_TRUE(modalSays("Choose avatar source"));
  EXPECT_NE(findButtonNamed(*modal(), "Choose File"), nullptr);
  EXPECT_EQ(findButtonNamed(*modal(), "Remove Avatar"), nullptr);
  // Nothing chosen: nothing said.
  answer("Choose File");
  // picked_ is still unset, which is how the picker reports a cancelled choice. Handling the
  // events gives an unwanted message the chance to appear before the check.
  pumpEvents();
  EXPECT_EQ(snack(), nullptr);

  picked_ = picture("me.png");
  view.openAvatarSheet();
  answer("Choose File");
  ASSERT_TRUE(waitUntil([&] { return snack() != nullptr; }));
  EXPECT_EQ(snack()->text, "Avatar updated successfully");
  EXPECT_TRUE(account_->hasAvatar());
  // The holder has the avatar by now, but the view may show the picture a little later, hence the
  // wait.
  EXPECT_TRUE(waitUntil([&] { return view.avatar().showsImage(); }));

  // Without this the message about the update would satisfy the wait for the one about the
  // removal.
  overlay_.snackBars().clear();
  focusWindow();
  view.cameraButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return modal() != nullptr && modal()->get_mapped(); }));
  expectTabCyclesIn(*modal());
  answer("Remove Avatar");
  ASSERT_TRUE(waitUntil([&] { return snack() != nullptr; }));
  EXPECT_EQ(snack()->text, "Avatar removed");
  EXPECT_FALSE(account_->hasAvatar());
  EXPECT_FALSE(view.avatar().showsImage());
}

TEST_F(AccountViewTest, LogOutWarnsOfChangesTheServerNeverGotAndCancelKeepsTheSession) {
  struct Case {
    size_t pending;
    bool warns;
  };
  for (const Case c : {Case{0, false}, Case{3, true}}) {
    SCOPED_TRACE(c.pending);
    signIn();
    // Must come before show(), which passes the engine on to the view.
    withPendingUploads(c.pending);
    AccountView& view = show();
    focusWindow();
    view.logOutAction().clicked();
    ASSERT_TRUE(waitUntil([&] { return modal() != nullptr && modal()->get_mapped(); }));
    EXPECT_TRUE(modalSays("Are you sure you want to log out?"));
    // The count is part of the sentence: 3 pending records give "3 changes". With none waiting,
    // neither the sentence nor the "Sync now" button may be there.
    EXPECT_EQ(modalSays("3 changes on this device have not reached the server yet. Logging out "
                        "deletes them."),
              c.warns);
    EXPECT_EQ(findButtonNamed(*modal(), "Sync now") != nullptr, c.warns);
    expectTabCyclesIn(*modal());
    answer("Cancel");
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(); }));
    // Cancel leaves both sides alone: the user is still signed in and the sign-in view was not
    // asked for.
    EXPECT_TRUE(auth_->isAuthenticated());
    EXPECT_EQ(signInShown_, 0);
    if (c.warns) {
      // Sync now sends them and keeps the session.
      view.openLogOut();
      answer("Sync now");
      ASSERT_TRUE(waitUntil([&] { return !dialogOpen(); }));
      EXPECT_TRUE(auth_->isAuthenticated());
    }
    // The next round replaces the engine, so this one is stopped first.
    sync_->dispose();
  }
  // The view of the last round is still shown, and its module still counts 3 records. Logging out
  // goes through in spite of the warning.
  AccountView& view = *view_ptr_;
  view.openLogOut();
  answer("Log Out");
  ASSERT_TRUE(waitUntil([&] { return signInShown_ == 1; }));
  EXPECT_FALSE(auth_->hasSession());
}

TEST_F(AccountViewTest, AGuestLeavesForTheSignInView) {
  startAsGuest();
  AccountView& view = show();
  // Unlike logging out, this asks nothing first: one press ends the guest's session and calls for
  // the sign-in view.
  view.guestSignInButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return signInShown_ == 1; }));
  EXPECT_FALSE(auth_->hasSession());
}

TEST_F(AccountViewTest, TabReachesEveryControlOfThePageWithItsName) {
  signIn();
  AccountView& view = show();
  focusWindow();
  view.cameraButton().grab_focus();
  std::vector<std::string> names;
  for (Gtk::Widget* stop : tabCycle()) {
    // The cycle takes in the whole window, so stops outside the account view are left out.
    if (stop->is_ancestor(view)) names.push_back(accessibleName(*stop));
  }
  // Only these names are required, in whatever order; other stops on the page do not fail the
  // test.
  for (const char* name : {"Change avatar", "Edit Name", "Help", "Log Out"}) {
    EXPECT_THAT(names, ::testing::Contains(std::string(name)));
  }
}

TEST_F(AccountViewTest, PicturesPastTheLimitsAreRefusedAtThePick) {
  const fs::path huge = tempPath() / "huge.png";
  // 400 million pixels claimed by a file of 57 bytes: it can be refused only by what its header
  // says, before anything is decoded.
  writePngHeader(huge, 20000, 20000);
  const std::string jpeg = picture("photo.jpg");
  const fs::path heavy = tempPath() / "heavy.png";
  writePngHeader(heavy, 100, 100);
  // Here the dimensions are small and the file is stretched to 41 MiB, so its size on disk alone
  // has to be the reason.
  fs::resize_file(heavy, 41 * 1024 * 1024);
  const fs::path text = tempPath() / "notes.png";
  // Plain text under a .png name: the content decides, not the ending. The unnamed stream closes
  // at the end of the statement, so the text is written before the check reads it.
  std::ofstream(text) << "not a picture";
  EXPECT_EQ(checkAvatarPicture(huge.string()), AvatarPictureCheck::tooLarge);
  EXPECT_EQ(checkAvatarPicture(heavy.string()), AvatarPictureCheck::tooLarge);
  EXPECT_EQ(checkAvatarPicture(text.string()), AvatarPictureCheck::unreadable);
  EXPECT_EQ(checkAvatarPicture(jpeg), AvatarPictureCheck::ok);
  // Loading a picture refuses the huge one too, so a caller that skipped the check gets null
  // instead of a decoded image.
  EXPECT_EQ(loadAvatarPicture(huge.string(), 88), nullptr);
  EXPECT_NE(loadAvatarPicture(jpeg, 88), nullptr);

  // Through the account holder: the huge one ends as a failed pick, the JPEG is taken.
  auto dialog = std::make_shared<FakeFileDialog>();
  signIn();
  // A holder separate from the fixture's, because this one uses the real picker on top of the fake
  // dialog; the fixture's own picker would skip the checks made at the pick.
  AccountProvider account(std::make_unique<AccountRepository>(), files_.get(),
                          avatarFilePicker(dialog, catalog_));
  dialog->answer = {huge.string()};
  EXPECT_FALSE(awaitTask(account.pickAvatarFromFile()));
  // The refusal is reported as a failed pick, and nothing is stored.
  EXPECT_EQ(account.errorKey(), "avatarPickFailed");
  EXPECT_FALSE(account.hasAvatar());
  // The same holder takes a good picture right after the failure, so a refused pick does not block
  // the next.
  dialog->answer = {jpeg};
  EXPECT_TRUE(awaitTask(account.pickAvatarFromFile()));
  EXPECT_TRUE(account.hasAvatar());
  // One question for each pick: a refused picture does not open the dialog again by itself.
  ASSERT_EQ(dialog->asked.size(), 2u);
  EXPECT_THAT(dialog->asked[0].filters.at(0).mimeTypes, ElementsAre("image/*"));
}

}  // namespace
}  // namespace quorvel::testing::account_view_test
