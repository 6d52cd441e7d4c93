/*
 * Runs the real notes and projects holders on a store in a temporary directory, against a fake
 * backend and fake time, so that tests can drive the widgets and check what was stored. SetUp
 * prepares the files, the store and the projects holder, but leaves notes_ empty: a test must call
 * startNotes before it uses add, stored or notes_ itself. The dialog helpers all act on the modal
 * currently on top, so a test has to wait for one dialog to go before it answers the next.
 * TearDown takes the holders down in the reverse order of their dependencies.
 */
#pragma once

#include <gtkmm.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/common/note_body/note_plain_text.h"
#include "app/l10n/catalog_holder.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/projects_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/modal_route.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/ui/overlay_window.h"
#include "tests/vurn/fault_file_system.h"

namespace quorvel::testing {

// Searches depth first, starting with the root itself, and returns the first hit in child order or
// null. Classes derived from T count as well, so a broad type such as Gtk::Button usually needs a
// match function. Without one, the first widget of the type is taken.
template <typename T>
T* findInTree(Gtk::Widget& root, const std::function<bool(T&)>& match = {}) {
  if (auto* w = dynamic_cast<T*>(&root); w && (!match || match(*w))) return w;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (T* found = findInTree<T>(*child, match)) return found;
  return nullptr;
}

// The notes holder on its own store in a shown window with the application overlay, and the
// helpers that answer its dialogs.
class NotesUiTest : public OverlayWindowTest {
 protected:
  void SetUp() override {
    OverlayWindowTest::SetUp();
    window_.resize(1200, 900);
    ManagedFileLocations locations;
    locations.supportDirectory = [this] { return tempPath() / "support"; };
    // No documents directory is offered, so files can only go under the temporary support
    // directory.
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
      std::filesystem::rename(from, to);
    };
    files_ = std::make_unique<ManagedFileService>(locations);
    store_ = std::make_unique<vurn::VurnImpl>();
    // The adapters are registered before init opens the store, so its records can be read from the
    // start.
    registerVurnAdapters(*store_);
    store_->init((tempPath() / "vurn").string(), faults_);
    projects_ = std::make_unique<ProjectsProvider>(std::make_unique<ProjectsRepository>(*store_));
    projects_->init();
  }
  void TearDown() override {
    // Work still queued runs while the holders it may refer to exist. After that notes_ goes
    // before projects_, to which it is bound, and the store goes last because both repositories
    // use it.
    drainMainLoop();
    pumpEvents();
    OverlayWindowTest::TearDown();
    notes_.reset();
    projects_.reset();
    store_.reset();
  }

  // The notes holder over the fixture's store; a second call is a restart.
  void startNotes(bool withInbox = true) {
    // The old holder is gone before the new one is built, so two never work on the same store.
    // store_ itself stays open, which is why notes from before the call are found again.
    notes_.reset();
    auto repository = std::make_unique<NotesRepository>(
        std::make_unique<BackendApiService>(backend_.url("")), *store_, *files_, &preferences_);
    awaitTask(repository->init());
    notes_ = std::make_unique<NotesProvider>(std::move(repository), &preferences_);
    // The projects holder is bound before init runs, so it is already known while the notes load.
    notes_->bindProjectsProvider(projects_.get());
    awaitTask(notes_->init(withInbox));
    drainMainLoop();
  }

  // The text is plain and is converted to the JSON body that notes are stored with. notes_ must
  // have been started and listId must name a list.
  NotePtr add(const std::string& listId, const std::string& title, const std::string& text = "",
              std::vector<std::string> tagIds = {}) {
    NewNoteFields fields;
    fields.tagIds = std::move(tagIds);
    return notes_->createNote(noteContentJsonFromPlainText(text), listId, title, std::move(fields));
  }
  NotePtr stored(const std::string& id) { return notes_->storedNote(id); }
  static std::vector<std::string> titlesOf(const std::vector<NotePtr>& notes) {
    std::vector<std::string> titles;
    for (const auto& note : notes) titles.push_back(note->title);
    return titles;
  }

  void settle() {
    drainMainLoop();
    pumpEvents();
    // The condition is never met, so this runs for the full 60 ms and gives delayed work time to
    // finish.
    waitUntil([] { return false; }, std::chrono::milliseconds(60));
  }
  // A left click (press and release) handed to the widget itself.
  static void click(Gtk::Widget& widget) {
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      // gdk_event_free releases the event's window, so the event needs a reference of its own.
      // Without the extra one, each click would take away a reference that belongs to the widget.
      // The widget must be realized, or it has no window.
      event->button.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
      event->button.x = 10;
      event->button.y = 10;
      event->button.button = 1;
      event->button.time = GDK_CURRENT_TIME;
      // An event made by hand carries no device, so the seat's pointer is set as its source.
      gdk_event_set_device(
          event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
      widget.event(event);
      gdk_event_free(event);
    }
  }
  Gtk::Widget* modal() { return overlay_.topModal(); }
  bool modalGone() {
    return waitUntil([&] { return overlay_.topModal() == nullptr; });
  }
  // A button of the dialog on top, by its accessible name or label.
  void press(const std::string& name) {
    // A failed assertion leaves only this helper. The failure is recorded, but the calling test
    // goes on with its next line.
    ASSERT_NE(modal(), nullptr) << name;
    auto* button = findInTree<Gtk::Button>(*modal(), [&](Gtk::Button& b) {
      return ui::accessibleName(b) == name || b.get_label() == name;
    });
    ASSERT_NE(button, nullptr) << name;
    button->clicked();
  }
  // Acts like a tap outside the dialog. A modal must be open, and the cast throws if it is not a
  // ModalRoute.
  void dismiss() { dynamic_cast<ui::ModalRoute&>(*modal()).barrierTapped(); }
  // Types into the prompt on top and presses Enter.
  void answerPrompt(const std::string& text) {
    ASSERT_NE(modal(), nullptr);
    // Takes the first entry in the tree, so it suits dialogs with a single text field.
    auto* entry = findInTree<Gtk::Entry>(*modal());
    ASSERT_NE(entry, nullptr);
    entry->set_text(text);
    entry->activate();
  }
  const AppLocalizations& l10n() { return catalog_.l10n(); }

  // Declared first, so the fake time is in place before the other members are built and outlasts
  // them all.
  ScopedFakeTime time_;
  CatalogHolder catalog_{"en"};
  FakeBackend backend_;
  MemoryPreferenceStore preferences_;
  std::unique_ptr<ManagedFileService> files_;
  // No faults unless a test sets some; declared before the store, which writes through it.
  FaultFileSystem faults_;
  std::unique_ptr<vurn::VurnImpl> store_;
  std::unique_ptr<ProjectsProvider> projects_;
  std::unique_ptr<NotesProvider> notes_;
};

}  // namespace quorvel::testing
