/*
 * Builds a working documents page on a temporary folder, a real store and a fake backend, and
 * gives tests the helpers to drive its dialogs. SetUp() makes the file service, the store and the
 * projects holder; a test then calls startDocuments() for the documents holder and show() for the
 * page, in that order, since the page takes a reference to the holder. Helpers such as press() and
 * answerPrompt() act on the topmost modal, while stored() reads the repository to check what was
 * really saved. TearDown() takes it apart from the page down to the store.
 */
#pragma once

// The documents page's fixture: a store, the holders over it and the page, in an overlay window.
#include <gmock/gmock.h>
#include <gtkmm.h>
#include <filesystem>
#include <fstream>
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/projects_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/views/documents/documents_view.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/ui/fake_audio_recorder.h"
#include "tests/support/ui/overlay_window.h"
#include "tests/vurn/fault_file_system.h"

namespace quorvel::testing {

class DocumentsViewTest : public OverlayWindowTest {
 protected:
  template <typename T>
  static T* findIn(Gtk::Widget& root, const std::function<bool(T&)>& match = {}) {
    // The search is depth first and includes the root itself. Without a match function the first
    // widget of the type wins.
    if (auto* w = dynamic_cast<T*>(&root); w && (!match || match(*w))) return w;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root))
      for (Gtk::Widget* child : container->get_children())
        if (T* found = findIn<T>(*child, match)) return found;
    return nullptr;
  }
  void SetUp() override {
    OverlayWindowTest::SetUp();
    window_.resize(1200, 900);
    ManagedFileLocations locations;
    // Evaluated when the service asks for it, so managed files land in this test's own temporary
    // folder.
    locations.supportDirectory = [this] { return tempPath() / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
      std::filesystem::rename(from, to);
    };
    files_ = std::make_unique<ManagedFileService>(locations);
    store_ = std::make_unique<vurn::VurnImpl>();
    // The adapters are registered before init(), so the store knows the model types by the time it
    // opens its directory.
    registerVurnAdapters(*store_);
    store_->init((tempPath() / "vurn").string(), faults_);
    projects_ = std::make_unique<ProjectsProvider>(std::make_unique<ProjectsRepository>(*store_));
    projects_->init();
  }
  void TearDown() override {
    // A test may have dropped the view itself or never shown one.
    if (view_) page_.remove(*view_);
    view_.reset();
    // Work the view left in the queue runs now, while the holders it may refer to still exist.
    drainMainLoop();
    pumpEvents();
    OverlayWindowTest::TearDown();
    // Dependents go first: the documents holder has a raw pointer to the projects holder, and both
    // work on the store.
    documents_.reset();
    projects_.reset();
    store_.reset();
  }

  // The holder over the fixture's store; a second call is a restart.
  void startDocuments(bool withInbox = true) {
    // The old holder goes before the new one is built, so two never share the store. A view over
    // the old holder must be reset by the caller first.
    documents_.reset();
    auto repository = std::make_unique<DocumentsRepository>(
        std::make_unique<BackendApiService>(backend_.url("")),
        std::make_unique<SyncFilesRepository>(std::make_unique<BackendApiService>(backend_.url("")),
                                              *files_),
        *store_, *files_);
    awaitTask(repository->init());
    documents_ = std::make_unique<DocumentsProvider>(
        std::move(repository), &preferences_,
        std::make_unique<SyncedFileAccess>(
            *files_, std::make_unique<SyncFilesRepository>(
                         std::make_unique<BackendApiService>(backend_.url("")), *files_)));
    documents_->bindProjectsProvider(projects_.get());
    awaitTask(documents_->init(withInbox));
    drainMainLoop();
  }
  ui::DocumentsView& show() {
    ui::DocumentsViewContext context{*documents_, catalog_};
    context.openDocument = [this](const DocumentPtr& document) { opened_.push_back(document->id); };
    context.audioRecorder = recorders_;
    context.files = files_.get();
    view_ = std::make_unique<ui::DocumentsView>(std::move(context));
    page_.pack_start(*view_, true, true);
    view_->show();
    settle();
    return *view_;
  }
  void settle() {
    drainMainLoop();
    pumpEvents();
    // The condition is never true, so this spends the full 60 ms and gives short timers and
    // animations time to move on.
    waitUntil([] { return false; }, std::chrono::milliseconds(60));
  }

  // Needs at least one list, so it is not for a start with withInbox false before a list is
  // created.
  std::string inbox() { return documents_->lists().front()->id; }
  // A picked file of that name (and content) added through the page's own path.
  DocumentPtr add(const std::string& fileName, const std::string& content = "data") {
    // Each pick gets a numbered folder, so two files of one name have different paths, such as
    // picked/1/a.pdf and picked/2/a.pdf.
    const auto picked = tempPath() / "picked" / std::to_string(++picks_) / fileName;
    std::filesystem::create_directories(picked.parent_path());
    std::ofstream(picked) << content;
    const auto before = documents_->items().size();
    awaitTask(view_->persistFile(picked.string()));
    EXPECT_EQ(documents_->items().size(), before + 1) << fileName;
    // The lookup is by name: with two documents of the same name the first in items() comes back,
    // which need not be the new one.
    for (const auto& document : documents_->items())
      if (document->fileName == fileName) return document;
    return nullptr;
  }
  DocumentPtr stored(const std::string& id) { return documents_->repository().getItem(id); }
  std::vector<std::string> shownNames() {
    std::vector<std::string> names;
    for (const auto& document : view_->items()) names.push_back(document->fileName);
    return names;
  }

  Gtk::Widget* modal() { return overlay_.topModal(); }
  bool modalGone() {
    return waitUntil([&] { return overlay_.topModal() == nullptr; });
  }
  Gtk::Button* modalButton(const std::string& name) {
    // Null for no dialog as well as for no such button, so tests can also assert that a button is
    // absent.
    if (!modal()) return nullptr;
    return findIn<Gtk::Button>(*modal(), [&](Gtk::Button& b) {
      return ui::accessibleName(b) == name || b.get_label() == name;
    });
  }
  void press(const std::string& name) {
    Gtk::Button* button = modalButton(name);
    // A failed ASSERT leaves just this helper; the test goes on, so callers usually assert the
    // outcome next.
    ASSERT_NE(button, nullptr) << name;
    button->clicked();
  }
  void answerPrompt(const std::string& text) {
    ASSERT_NE(modal(), nullptr);
    auto* entry = findIn<Gtk::Entry>(*modal());
    ASSERT_NE(entry, nullptr);
    entry->set_text(text);
    entry->activate();
  }
  // Needs an open dialog that is a ModalRoute; the reference cast throws for another widget.
  void dismiss() { dynamic_cast<ui::ModalRoute&>(*modal()).barrierTapped(); }
  // The open tag dialog's chips are as tall and as wide as their text wants; its header's close
  // button is named for what it does, apart from the Cancel beside OK.
  void expectTagChipsHugTheirText(const std::vector<std::string>& names) {
    ASSERT_NE(modal(), nullptr);
    auto* chips = findIn<Gtk::FlowBox>(*modal());
    ASSERT_NE(chips, nullptr);
    // GTK gives a widget its real size after mapping; until then the height reads 1 and the
    // comparisons below would mean nothing.
    ASSERT_TRUE(
        waitUntil([&] { return chips->get_mapped() && chips->get_allocated_height() > 1; }));
    pumpEvents();
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      auto* chip = findIn<Gtk::ToggleButton>(
          *chips, [&](Gtk::ToggleButton& b) { return ui::accessibleName(b) == name; });
      ASSERT_NE(chip, nullptr);
      int minimum = 0, natural = 0;
      chip->get_preferred_height(minimum, natural);
      // Allocated equals natural, so the flow box has not stretched the chip to fill its line.
      EXPECT_EQ(chip->get_allocated_height(), natural);
      EXPECT_LT(natural, 48);
      chip->get_preferred_width(minimum, natural);
      EXPECT_EQ(chip->get_allocated_width(), natural);
    }
    EXPECT_NE(modalButton(l10n().close()), nullptr);
    int cancels = 0;
    findIn<Gtk::Button>(*modal(), [&](Gtk::Button& b) {
      // The predicate returns false for each button, which turns the search into a walk over the
      // whole dialog that just counts.
      cancels += b.get_mapped() && ui::accessibleName(b) == l10n().dialogCancel();
      return false;
    });
    EXPECT_EQ(cancels, 1);
  }
  const AppLocalizations& l10n() { return catalog_.l10n(); }
  std::string snackText() {
    const ui::SnackBar* bar = overlay_.snackBars().current();
    return bar ? bar->text : std::string();
  }

  // No faults unless a test sets some.
  FaultFileSystem faults_;
  // Fixed to English, so tests may compare with literal texts.
  CatalogHolder catalog_{"en"};
  FakeBackend backend_;
  MemoryPreferenceStore preferences_;
  std::unique_ptr<ManagedFileService> files_;
  std::unique_ptr<vurn::VurnImpl> store_;
  std::unique_ptr<ProjectsProvider> projects_;
  std::unique_ptr<DocumentsProvider> documents_;
  std::unique_ptr<ui::DocumentsView> view_;
  std::vector<std::string> opened_;
  int picks_ = 0;
  std::shared_ptr<FakeAudioRecorderFacade> recorders_ = std::make_shared<FakeAudioRecorderFacade>();
};

}  // namespace quorvel::testing
