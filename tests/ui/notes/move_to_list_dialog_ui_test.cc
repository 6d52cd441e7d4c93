/*
 * Checks the dialog that moves a note to another list, using a real provider, repository and store
 * under the test's temporary directory. SetUp() builds them from the bottom up, open() shows the
 * dialog and waits until it is on the overlay, and the tests find its rows by walking the widget
 * tree. They press a row or Escape, wait for the dialog to close and read the outcome from the
 * repository. rows() and labels() dereference the top modal, so they need an open dialog.
 */
#include <gmock/gmock.h>
#include <gtkmm.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/notes/notes_provider.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/notes/move_to_list_dialog.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;

// Appends a parent before its children and follows the order of get_children(), so the indexes the
// tests use are the order of the rows. `found` is not cleared first.
template <typename T>
void collect(Gtk::Widget& root, std::vector<T*>& found) {
  if (auto* widget = dynamic_cast<T*>(&root)) found.push_back(widget);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children()) collect(*child, found);
}

// The notes holder on its own store, and a page to open the dialog from.
class MoveToListDialogTest : public OverlayWindowTest {
 protected:
  void SetUp() override {
    OverlayWindowTest::SetUp();
    ManagedFileLocations locations;
    locations.supportDirectory = [this] { return tempPath() / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
      std::filesystem::rename(from, to);
    };
    files_ = std::make_unique<ManagedFileService>(locations);
    store_ = std::make_unique<vurn::VurnImpl>();
    registerVurnAdapters(*store_);
    store_->init((tempPath() / "vurn").string());
    notes_ = std::make_unique<NotesProvider>(
        std::make_unique<NotesRepository>(*store_, *files_, &preferences_), &preferences_);
    awaitTask(notes_->init(true));
  }
  void TearDown() override {
    // The handle goes first and the pending main loop work runs while the provider still exists.
    // The provider is then destroyed before the store its repository was built on.
    handle_.reset();
    drainMainLoop();
    pumpEvents();
    OverlayWindowTest::TearDown();
    notes_.reset();
    store_.reset();
  }

  // Takes a watch from `alive_`, so it cannot be called once a test has reset the token.
  void open(NotePtr note) {
    handle_ =
        showMoveToListDialog(pageButton_, alive_->watch(), std::move(note), *notes_, catalog_);
    ASSERT_TRUE(waitUntil([&] { return overlay_.topModal() != nullptr; }));
  }
  // The list rows of the open dialog, by accessible name.
  std::vector<Gtk::Button*> rows() {
    std::vector<Gtk::Button*> buttons;
    collect(*overlay_.topModal(), buttons);
    // Drops buttons that have no name or report another role, so that the counts in the tests
    // cover list rows alone.
    std::erase_if(buttons, [](Gtk::Button* button) {
      return accessibleRole(*button) != ATK_ROLE_PUSH_BUTTON || accessibleName(*button).empty();
    });
    return buttons;
  }
  std::vector<std::string> labels() {
    std::vector<Gtk::Label*> found;
    collect(*overlay_.topModal(), found);
    std::vector<std::string> texts;
    for (auto* label : found) texts.push_back(label->get_text());
    return texts;
  }
  bool closed() {
    return waitUntil([&] { return !handle_->isOpen(); });
  }

  CatalogHolder catalog_{"en"};
  MemoryPreferenceStore preferences_;
  std::unique_ptr<ManagedFileService> files_;
  std::unique_ptr<vurn::VurnImpl> store_;
  std::unique_ptr<NotesProvider> notes_;
  // Held by pointer so that a test can destroy it while the dialog is open, as happens when the
  // note's row goes away.
  std::unique_ptr<AliveToken> alive_ = std::make_unique<AliveToken>();
  std::shared_ptr<DialogHandle<std::string>> handle_;
};

TEST_F(MoveToListDialogTest, TappingAnotherListMovesTheNoteThere) {
  const std::string inbox = notes_->lists()[0]->id;
  auto work = notes_->createList("Work");
  notes_->createList("Home");
  auto note = notes_->createNote("[]", inbox, "moving");
  open(note);
  EXPECT_THAT(labels(), ::testing::Contains("Move to List"));
  auto buttons = rows();
  // The list that exists after init(), then "Work" and "Home" in the order they were created.
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(accessibleName(*buttons[1]), "Work");
  EXPECT_FALSE(buttons[0]->is_sensitive()) << "the note's own list";
  EXPECT_TRUE(buttons[1]->is_sensitive());
  buttons[1]->clicked();
  ASSERT_TRUE(closed());
  EXPECT_EQ(notes_->repository().getNote(note->id)->listId, work->id);
}

TEST_F(MoveToListDialogTest, WithOneListOrAGoneRowNothingMoves) {
  const std::string inbox = notes_->lists()[0]->id;
  auto note = notes_->createNote("[]", inbox, "staying");
  open(note);
  auto buttons = rows();
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_FALSE(buttons[0]->is_sensitive());
  pressKey(GDK_KEY_Escape);
  ASSERT_TRUE(closed());
  // An unchanged version shows that nothing was written at all, which the list id alone would not
  // show.
  EXPECT_EQ(notes_->repository().getNote(note->id)->version, note->version);

  // An answer that comes after the note's row went is dropped.
  notes_->createList("Other");
  open(note);
  // The token goes while the dialog is still open. Pressing "Other" then closes the dialog as
  // usual, but the note stays in its first list.
  alive_.reset();
  rows()[1]->clicked();
  ASSERT_TRUE(closed());
  EXPECT_EQ(notes_->repository().getNote(note->id)->listId, inbox);
}

}  // namespace
}  // namespace quorvel::testing
