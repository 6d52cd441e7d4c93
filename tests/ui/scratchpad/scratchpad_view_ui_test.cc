// The scratchpad page: its header, the paper's three states, the cards and their saving, the
// text composer, adding files and opening them.
#include <gmock/gmock.h>
#include <gtkmm.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "app/common/async/delay.h"
#include "app/common/async/spawn.h"
#include "app/common/idle_holds.h"
#include "app/defines/layout_rules.h"
#include "app/providers/documents/documents_provider.h"
#include "app/providers/scratchpad/scratchpad_strokes.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/detail_sheet_frame.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/views/scratchpad/scratchpad_audio_recorder_dialog.h"
#include "app/ui/views/scratchpad/scratchpad_generation.h"
#include "app/ui/views/scratchpad/scratchpad_sheet.h"
#include "app/ui/views/scratchpad/scratchpad_stroke_editor.h"
#include "app/ui/views/scratchpad/scratchpad_view.h"
#include "tests/support/ui/fake_audio_recorder.h"
#include "tests/ui/scratchpad/scratchpad_ui_fixture.h"
#include "toolkit/facades/file_dialog_facade.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// Answers every open with the paths the test set.
class PickingDialog final : public FileDialogFacade {
 public:
  // Handed over as it stands, so an empty list reaches the caller as an empty pick. Tests may
  // change it after the view is built, because the view shares this same object through dialog_.
  std::vector<std::string> paths;
  void openFiles(const OpenFileOptions&,
                 std::function<void(std::vector<std::string>)> done) override {
    // The callback runs before openFiles() returns, with no turn of the main loop in between.
    // Whatever the view does on a pick therefore begins inside the runAddAction() call that asked
    // for the file.
    done(paths);
  }
  void saveFile(const SaveFileOptions&,
                std::function<void(std::optional<std::string>)> done) override {
    // Answers at once with no path, so code that asks where to save never waits on a dialog in
    // these tests.
    done(std::nullopt);
  }
};

// A small PNG, encoded by the picture library itself.
std::string pngBytes() {
  // Four by four pixels, eight bits a sample and no alpha channel, which keeps the encoded picture
  // small while it can still be decoded by a card that shows it.
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 4, 4);
  // The colour is read as 0xRRGGBBAA: red 0x33, green 0x66, blue 0xcc. The last byte is the alpha,
  // which a pixbuf without an alpha channel ignores.
  pixbuf->fill(0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  pixbuf->save_to_buffer(buffer, size, "png");
  std::string bytes(buffer, size);
  // The encoder allocates the buffer and leaves it to the caller. The string above has already
  // copied the bytes, so the buffer can go before the return.
  g_free(buffer);
  return bytes;
}

// Puts a real ScratchpadView into the fixture's window over the holder that startScratchpad()
// makes. A test starts the holder first, then calls show() for the page with its projects, file
// dialog and recorder, or showGenerating() for the page with the holders that generated items go
// to. The view is driven through its buttons and methods, and results are read back from the
// holder, the staging directory and the snack bar.
class ScratchpadViewTest : public ScratchpadUiTest {
 protected:
  void TearDown() override {
    // The view refers to the holder that the base TearDown() resets, so it has to be gone first.
    closeView();
    ScratchpadUiTest::TearDown();
  }
  ScratchpadView& show() {
    // Dereferences scratchpad_, so startScratchpad() must have run before this. The same holds for
    // showGenerating().
    ScratchpadViewServices services{*scratchpad_, catalog_};
    services.projects = projects_.get();
    services.fileDialog = dialog_;
    services.files = files_.get();
    services.audioRecorder = recorders_;
    view_ = std::make_unique<ScratchpadView>(std::move(services));
    page_.pack_start(*view_, true, true);
    // Several tests depend on which field has the focus, so the window is made the focused one
    // before pending work is settled.
    focusWindow();
    settle();
    return *view_;
  }
  // The page with only the generation's holders.
  void showGenerating(TasksProvider* tasks, NotesProvider* notes,
                      DocumentsProvider* documents = nullptr, bool signedIn = false) {
    // Unlike show(), this passes no projects, file dialog or recorder. A null tasks, notes or
    // documents pointer stands for a holder the page does not have, and the tests use that to see
    // what generation does without it.
    ScratchpadViewServices services{*scratchpad_, catalog_};
    services.tasks = tasks;
    services.notes = notes;
    services.documents = documents;
    services.files = files_.get();
    // Signed out, the session callback stays unset. Signed in, it answers with a fixed token and
    // its type, which is enough for the fake backend's scripted answers.
    if (signedIn)
      services.session = [] {
        return std::optional(std::pair<std::string, std::string>{"tok", "Bearer"});
      };
    view_ = std::make_unique<ScratchpadView>(std::move(services));
    page_.pack_start(*view_, true, true);
    focusWindow();
    settle();
  }
  // The tasks and documents holders over the fixture's store; documents keep their files in
  // `documentFiles` when given.
  std::unique_ptr<TasksProvider> startTasks() {
    // Each service object is new, but they all point at the same fake backend, and the repository
    // works on the fixture's own store and files. What a test reads there is what this holder
    // wrote.
    auto repository = std::make_unique<TasksRepository>(
        std::make_unique<BackendApiService>(backend_.url("")),
        std::make_unique<SyncFilesRepository>(std::make_unique<BackendApiService>(backend_.url("")),
                                              *files_),
        *store_, *files_);
    // Awaited before the repository is moved into the provider, so the provider starts over an
    // initialised store.
    awaitTask(repository->init());
    auto tasks = std::make_unique<TasksProvider>(
        std::move(repository), &preferences_,
        std::make_unique<SyncedFileAccess>(
            *files_, std::make_unique<SyncFilesRepository>(
                         std::make_unique<BackendApiService>(backend_.url("")), *files_)));
    // Bound before init(), in the same order as the scratchpad and documents holders, so the
    // selected project is known when the items are first loaded.
    tasks->bindProjectsProvider(projects_.get());
    awaitTask(tasks->init(true));
    return tasks;
  }
  std::unique_ptr<DocumentsProvider> startDocuments(ManagedFileService* documentFiles = nullptr) {
    // The replacement serves the repository, its sync files and the file access alike, while the
    // store stays the shared one. A test can thus make document files fail without touching the
    // scratchpad's own files. The replacement is held by reference and must outlive the returned
    // holder.
    ManagedFileService& files = documentFiles ? *documentFiles : *files_;
    auto repository = std::make_unique<DocumentsRepository>(
        std::make_unique<BackendApiService>(backend_.url("")),
        std::make_unique<SyncFilesRepository>(std::make_unique<BackendApiService>(backend_.url("")),
                                              files),
        *store_, files);
    awaitTask(repository->init());
    auto documents = std::make_unique<DocumentsProvider>(std::move(repository), &preferences_,
                                                         std::make_unique<SyncedFileAccess>(files));
    documents->bindProjectsProvider(projects_.get());
    awaitTask(documents->init(false));
    return documents;
  }
  // Opens the generate menu and picks `choice` there.
  void generate(const std::string& choice) {
    // A failed ASSERT here leaves only this helper and the calling test goes on, so callers follow
    // up with a wait on the snack bar or a dialog. The click is not settled either, since
    // generation may take many turns of the loop.
    view_->showGenerateMenu();
    settle();
    ASSERT_NE(modal(), nullptr);
    Gtk::Button* button = findButtonNamed(*modal(), choice);
    ASSERT_NE(button, nullptr) << choice;
    button->clicked();
  }
  void addDrawing(double width = 2) {
    // Stored through the holder and not drawn on screen. The empty last argument gives the drawing
    // no text of its own.
    awaitTask(scratchpad_->addStrokeBlock(ScratchpadBlockType::drawing, {drawnStroke(width)}, ""));
  }
  static ScratchpadStroke drawnStroke(double width) {
    // All strokes made here are equal but for their width. Two drawings of widths 2 and 9
    // therefore differ in that alone, which lets a test tell their pictures apart.
    return ScratchpadStroke{
        .id = "s", .colorValue = 0xFF000000, .width = width, .points = {{0.1, 0.1}, {0.5, 0.5}}};
  }
  // The offer after a generation, answered with `answer`; false when none came.
  bool answerOffer(const std::string& answer) {
    // The button "Keep it" marks the offer, whichever answer is wanted, so another dialog that
    // happens to be open is not taken for it. The wait is needed because the offer comes some time
    // after the success message.
    if (!waitUntil([&] { return modal() && findButtonNamed(*modal(), "Keep it"); }, 2s))
      return false;
    // Looked up without a check, so the answer must be the name of a button the offer really has,
    // such as "Delete" or "Keep it".
    findButtonNamed(*modal(), answer)->clicked();
    settle();
    return true;
  }
  static std::map<std::string, std::string> namesAndTypes(const DocumentsProvider& documents) {
    // Keyed by file name, so two documents with one name would show as a single entry. Tests that
    // compare the whole map therefore also check that the names were made distinct.
    std::map<std::string, std::string> shown;
    for (const auto& document : documents.allItems())
      shown[document->fileName] = document->mimeType;
    return shown;
  }
  // The accessible names of the buttons of the dialog on top, in order.
  std::vector<std::string> modalButtonNames() {
    std::vector<std::string> names;
    // Walks depth first, parents before children, which gives the order of the widget tree. A
    // button is itself a container, so its children are walked as well. Without a dialog the list
    // stays empty.
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
      if (dynamic_cast<Gtk::Button*>(&widget)) names.push_back(ui::accessibleName(widget));
      if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (Gtk::Widget* child : container->get_children()) walk(*child);
    };
    if (modal()) walk(*modal());
    return names;
  }

  void closeView() {
    // May be called more than once: some tests close the view themselves, and TearDown() closes
    // whatever is left.
    if (!view_) return;
    // Taken out of its parent while the view is still alive. Destroying it next also destroys its
    // cards, which is when typing not yet saved is written.
    page_.remove(*view_);
    view_.reset();
  }
  ScratchpadTextCard& textCard(size_t index) {
    // The index counts the blocks shown, not the cards built. On a long page a card out of view is
    // null, and a file card is null here too, so the caller must ask for a text block whose card
    // exists.
    auto* card =
        dynamic_cast<ScratchpadTextCard*>(view_->cardFor(view_->shownBlockIds().at(index)));
    EXPECT_NE(card, nullptr);
    return *card;
  }
  static void type(ScratchpadTextCard& card, const std::string& text) {
    // Inserts at the caret through the buffer, with no key events, so it works on a card without
    // the focus and still counts as a change that starts the save timer.
    card.field().get_buffer()->insert_at_cursor(text);
  }
  std::vector<std::string> storedTexts() {
    std::vector<std::string> texts;
    // Takes each active block whatever its type, so the size of the result also counts drawings
    // and files. Blocks deleted from the page do not appear.
    for (const auto& block : scratchpad_->currentPage()->activeBlocks())
      texts.push_back(block.text);
    return texts;
  }
  fs::path staging() { return tempPath() / "support" / "scratchpad_assets"; }
  size_t stagedCount() {
    // The directory may not exist until something is staged, and iterating a missing directory
    // throws, so that case is answered as zero.
    if (!fs::exists(staging())) return 0;
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(staging()), fs::directory_iterator()));
  }
  fs::path writePicked(const std::string& name, const std::string& bytes) {
    // Kept apart from the staging directory, so the picked original is never counted by
    // stagedCount().
    const fs::path path = tempPath() / "picked" / name;
    fs::create_directories(path.parent_path());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string snackText() {
    // An empty answer means that no bar is showing, which lets a test compare with "" to state
    // that nothing was told.
    const SnackBar* bar = overlay_.snackBars().current();
    return bar ? bar->text : "";
  }

  // Shared with the view, so the test keeps a handle through which it sets the paths of the next
  // pick.
  std::shared_ptr<PickingDialog> dialog_ = std::make_shared<PickingDialog>();
  std::unique_ptr<ScratchpadView> view_;
  // Stays with the test after a dialog is gone, so a recorder's state, such as whether it was
  // released, can still be read then.
  std::shared_ptr<FakeAudioRecorderFacade> recorders_ = std::make_shared<FakeAudioRecorderFacade>();
};

TEST_F(ScratchpadViewTest, TheHeaderShowsTheShortTitleThePlaceAndTurnsThePages) {
  // The names cover the three cases of the short title. The bare word leaves an empty title,
  // "Scratchpad notes" leaves "notes", and "Scratchpads" stays whole because the word is only
  // dropped where it ends.
  startScratchpad({"Scratchpad", "Scratchpad notes", "Scratchpads"});
  ScratchpadView& view = show();
  struct Step {
    const char* title;
    const char* position;
    bool previous;
    bool next;
  };
  const Step steps[] = {
      {"", "1/3", false, true}, {"notes", "2/3", true, true}, {"Scratchpads", "3/3", true, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.position);
    EXPECT_EQ(view.headerTitle().get_text(), step.title);
    EXPECT_EQ(view.position().get_text(), step.position);
    EXPECT_EQ(view.previousButton().get_sensitive(), step.previous);
    EXPECT_EQ(view.nextButton().get_sensitive(), step.next);
    // Also clicked on the third page, where the button is already insensitive. The page must then
    // stay the last one, which is what the check after the loop confirms.
    view.nextButton().clicked();
    settle();
  }
  EXPECT_EQ(currentName(), "Scratchpads");
  view.previousButton().clicked();
  settle();
  EXPECT_EQ(view.position().get_text(), "2/3");
  EXPECT_EQ(accessibleName(view.previousButton()), "Previous page");

  // The header lies below the shell's floating top bar, where its buttons can be clicked.
  int x = 0, top = 0;
  // Gives the button's origin in the view's own coordinates, so top is its distance from the upper
  // edge of the view.
  ASSERT_TRUE(view.addPageButton().translate_coordinates(view, 0, 0, x, top));
  EXPECT_GE(top, appTopBarHeight);

  view.addPageButton().clicked();
  settle();
  EXPECT_EQ(view.position().get_text(), "4/4");
  EXPECT_EQ(view.contentKey(), "blank");
  // The title buffer was never edited: no page was renamed on the way.
  EXPECT_EQ(scratchpad_->pages()[1]->name, "Scratchpad notes");
  EXPECT_EQ(scratchpad_->pages()[1]->version, 1);
}

TEST_F(ScratchpadViewTest, WithoutAPageTheAddButtonIsInertAndNewPageMakesOne) {
  startScratchpad({"Home"});
  // The page "Home" was made before this project existed and does not belong to it. Choosing the
  // new project therefore leaves a list without pages, shown as 0/0.
  projects_->selectProject(projects_->createProject("Trip")->id);
  ScratchpadView& view = show();
  EXPECT_EQ(view.contentKey(), "noPage");
  EXPECT_EQ(view.position().get_text(), "0/0");
  EXPECT_FALSE(view.previousButton().get_sensitive());
  EXPECT_FALSE(view.nextButton().get_sensitive());
  EXPECT_FALSE(view.addButton().get_sensitive());
  EXPECT_NEAR(view.addButton().get_opacity(), 0.45, 0.01);
  // Called directly, past the insensitive button, to show that the method itself also refuses to
  // open a menu when there is no page.
  view.showAddMenu();
  settle();
  EXPECT_EQ(modal(), nullptr);
  auto* heading =
      findInTree<Gtk::Label>(view, [](Gtk::Label& label) { return label.get_text() == "Trip"; });
  EXPECT_NE(heading, nullptr);

  auto* newPage =
      findInTree<Gtk::Button>(view, [](Gtk::Button& b) { return accessibleName(b) == "New page"; });
  ASSERT_NE(newPage, nullptr);
  newPage->clicked();
  settle();
  EXPECT_EQ(view.contentKey(), "blank");
  EXPECT_EQ(view.position().get_text(), "1/1");
  EXPECT_TRUE(view.addButton().get_sensitive());
  // The new page has to carry the selected project, or it would not be listed here and the header
  // would still read 0/0.
  EXPECT_EQ(scratchpad_->currentPage()->projectId, projects_->selectedProjectId());
}

TEST_F(ScratchpadViewTest, BlocksShowInStoredOrderAndDeletedOnesLeaveTheBlankSlate) {
  startScratchpad({"A"});
  awaitTask(scratchpad_->addTextBlock("one"));
  // The size is 2048 bytes, which the card shows as 2048 / 1024 = "2.0 KB" after the type and a
  // bullet. The path needs no real file behind it, because only the card's text is looked at.
  awaitTask(scratchpad_->addFileBlock("talk.m4a", "scratchpad_assets/talk_1.m4a", 2048, "audio/mp4",
                                      ScratchpadBlockType::audio));
  awaitTask(scratchpad_->addTextBlock("two"));
  ScratchpadView& view = show();
  EXPECT_EQ(view.contentKey(), "blocks");
  // A copy taken before the deletions. The view's own list shrinks with each one, while the loop
  // below needs all three ids.
  const auto ids = view.shownBlockIds();
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(textCard(0).text(), "one");
  auto* file = dynamic_cast<ScratchpadFileCard*>(view.cardFor(ids[1]));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->subtitle().get_text(), "audio/mp4 \u2022 2.0 KB");

  // Deleting asks nothing.
  for (const std::string& id : ids) {
    view.cardFor(id)->deleteButton().clicked();
    settle();
    EXPECT_EQ(modal(), nullptr);
  }
  EXPECT_EQ(view.contentKey(), "blank");
  EXPECT_THAT(scratchpad_->currentPage()->activeBlocks(), IsEmpty());
}

TEST_F(ScratchpadViewTest, ALongPageBuildsTheCardsInViewAndTabWalksOnPastThem) {
  startScratchpad({"A"});
  // Far more lines than fit in the window. The bound of 20 built cards is loose on purpose: it
  // tells a column that builds what is in view from one that builds all 120.
  const size_t count = 120;
  for (size_t i = 0; i < count; ++i)
    awaitTask(scratchpad_->addTextBlock("line " + std::to_string(i)));
  ScratchpadView& view = show();
  ScratchpadCardColumn& column = *view.cardColumn();
  const auto ids = view.shownBlockIds();
  ASSERT_EQ(ids.size(), count);
  EXPECT_LT(column.builtCount(), 20u);
  EXPECT_EQ(textCard(0).text(), "line 0");
  EXPECT_EQ(view.cardFor(ids.back()), nullptr);

  // At the end of the page, the last cards are built and the first are gone.
  auto adjustment = column.get_vadjustment();
  auto scrollTo = [&](double value) {
    adjustment->set_value(value);
    settle();
  };
  // An adjustment limits its value to the upper bound less the page size, so asking for the upper
  // bound lands exactly at the end.
  scrollTo(adjustment->get_upper());
  ASSERT_TRUE(waitUntil([&] { return view.cardFor(ids.back()) != nullptr; }));
  EXPECT_EQ(textCard(count - 1).text(), "line " + std::to_string(count - 1));
  EXPECT_EQ(view.cardFor(ids.front()), nullptr);
  EXPECT_LT(column.builtCount(), 20u);

  // The card typed into stays built while it is scrolled away; its typing is saved.
  ScratchpadTextCard& typed = textCard(count - 1);
  // The focus is what keeps this card from being dropped when it leaves the view. Without it,
  // scrolling to the top would remove the card like its neighbours.
  typed.field().grab_focus();
  type(typed, "!");
  scrollTo(0);
  // Compares addresses, so a card rebuilt from the same block would not pass. The field with its
  // caret and unsaved text must be the very same one.
  EXPECT_EQ(view.cardFor(ids.back()), &typed);
  time_.advance(ScratchpadTextCard::kSaveDelay);
  settle();
  EXPECT_EQ(storedTexts().back(), "line " + std::to_string(count - 1) + "!");

  // Tab from the field of the last card built goes on to the card after it, built and shown.
  size_t last = 0;
  while (view.cardFor(ids[last + 1]) != nullptr) ++last;
  textCard(last).field().grab_focus();
  pressKey(GDK_KEY_Tab);
  ScratchpadCard* next = view.cardFor(ids[last + 1]);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next->get_focus_child(), nullptr);
  settle();
  Gtk::Allocation shown = next->get_allocation();
  // Together with the next check this asks only that the card overlaps the visible part: its lower
  // edge is not above the view and its upper edge not below it. A card cut off at the border still
  // passes.
  EXPECT_GE(shown.get_y() + shown.get_height(), adjustment->get_value());
  EXPECT_LE(shown.get_y(), adjustment->get_value() + adjustment->get_page_size());
  // And back.
  pressKey(GDK_KEY_Tab, GDK_SHIFT_MASK);
  EXPECT_TRUE(textCard(last).field().has_focus());
}

TEST_F(ScratchpadViewTest, ATextCardSavesOnce350msAfterTheLastChangeAndAtOnceOnFocusLoss) {
  startScratchpad({"A"});
  // The card is made on its own, outside the view, so that each call of the save callback can be
  // counted. Its block starts with empty text.
  ScratchpadBlock block;
  block.id = "b1";
  std::vector<std::string> saved;
  auto card = std::make_unique<ScratchpadTextCard>(
      ScratchpadCardContext{catalog_}, block,
      [&saved](const std::string& text) { saved.push_back(text); });
  page_.pack_start(*card, false, false);
  card->show_all();
  focusWindow();
  settle();

  type(*card, "abc");
  // The clock belongs to the test, so the limit can be checked to the millisecond: nothing at 349,
  // one save at 350.
  time_.advance(349ms);
  EXPECT_THAT(saved, IsEmpty());
  time_.advance(1ms);
  EXPECT_THAT(saved, ElementsAre("abc"));

  saved.clear();
  for (const char* key : {"d", "e", "f"}) {
    type(*card, key);
    time_.advance(100ms);
  }
  // Each key starts the wait afresh. The last one, "f", came 100 ms ago, since the loop advances
  // after typing, so 100 + 249 = 349 ms have passed and one more is needed. The three keys give a
  // single save holding the whole text.
  time_.advance(249ms);
  EXPECT_THAT(saved, IsEmpty());
  time_.advance(1ms);
  EXPECT_THAT(saved, ElementsAre("abcdef"));

  // Losing the focus saves at once, and the timer still pending saves again.
  saved.clear();
  card->field().grab_focus();
  type(*card, " g");
  // Moves the focus to another widget on the page. The card had to be focused first, or there
  // would be no focus loss to react to.
  pageButton_.grab_focus();
  EXPECT_THAT(saved, ElementsAre("abcdef g"));
  time_.advance(350ms);
  EXPECT_THAT(saved, ElementsAre("abcdef g", "abcdef g"));

  // Typing of the last moments is written when the card goes.
  saved.clear();
  type(*card, " h");
  // The card is removed from the page before its owner destroys it. The save then comes from its
  // destruction, as no time has passed for the timer.
  page_.remove(*card);
  card.reset();
  EXPECT_THAT(saved, ElementsAre("abcdef g h"));
  // Well past the delay. The count must stay at one, so a timer left over from the destroyed card
  // may not call the callback again.
  time_.advance(1s);
  EXPECT_EQ(saved.size(), 1u);
}

TEST_F(ScratchpadViewTest, ANewValueReplacesTheTextOnlyWhileTheFieldIsUnfocused) {
  startScratchpad({"A"});
  awaitTask(scratchpad_->addTextBlock("milk"));
  show();
  ScratchpadTextCard& card = textCard(0);
  // A copy, so changing its text imitates a value arriving from elsewhere and leaves the stored
  // block alone.
  ScratchpadBlock changed = scratchpad_->currentPage()->blocks[0];

  card.field().grab_focus();
  type(card, "!");
  changed.text = "from sync";
  // The field has the focus, so the incoming text must not overwrite what is being typed. The same
  // value is given once more below, after the focus has moved away, and is taken then.
  card.setBlock(changed);
  EXPECT_EQ(card.text(), "milk!");

  pageButton_.grab_focus();
  card.setBlock(changed);
  EXPECT_EQ(card.text(), "from sync");
  auto buffer = card.field().get_buffer();
  EXPECT_EQ(buffer->get_insert()->get_iter().get_offset(), buffer->end().get_offset());

  // An emoji goes where the selection was; the caret follows it and a save is scheduled.
  buffer->select_range(buffer->begin(), buffer->get_iter_at_offset(4));
  card.insertEmoji("\U0001F600");
  EXPECT_EQ(card.text(), "\U0001F600 sync");
  // Offsets in a text buffer count characters, not bytes. The emoji takes four bytes in UTF-8 but
  // is one character, so the caret right after it stands at 1.
  EXPECT_EQ(buffer->get_insert()->get_iter().get_offset(), 1);
  EXPECT_TRUE(card.savePending());
}

TEST_F(ScratchpadViewTest, TypingIsKeptWhenThePageIsLeftBeforeItWasSaved) {
  startScratchpad({"A", "B"}, "A");
  awaitTask(scratchpad_->addTextBlock("milk"));
  ScratchpadView& view = show();
  type(textCard(0), " and bread");
  // The clock has not moved since the typing, so the save timer cannot have run. Only the card's
  // own going can have written the text.
  scratchpad_->goToNextPage();
  settle();
  EXPECT_EQ(view.contentKey(), "blank");
  EXPECT_EQ(currentName(), "B");
  // Page B is the current one now, so page A is read from the repository by its id.
  const auto pageA = scratchpad_->repository().getPage(ids_["A"]);
  EXPECT_EQ(pageA->activeBlocks().at(0).text, "milk and bread");

  // The same when the whole page goes.
  scratchpad_->goToPreviousPage();
  settle();
  type(textCard(0), "!");
  closeView();
  EXPECT_EQ(scratchpad_->currentPage()->activeBlocks().at(0).text, "milk and bread!");
}

TEST_F(ScratchpadViewTest, TheComposerAddsOnlyANonBlankTextAsTyped) {
  startScratchpad({"A"});
  ScratchpadView& view = show();
  // The first text is nothing but white space and must add no block. The second must be stored
  // with its outer spaces and its line break, so blankness is tested without trimming what is
  // kept.
  for (const char* typed : {"  \n ", "  milk\neggs  "}) {
    view.runAddAction(ScratchpadAddAction::text);
    settle();
    ASSERT_NE(modal(), nullptr);
    auto* field = findInTree<Gtk::TextView>(*modal());
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->has_focus());
    EXPECT_TRUE(field->get_input_hints() & Gtk::INPUT_HINT_UPPERCASE_SENTENCES)
        << "an input method starts each sentence with a capital";
    field->get_buffer()->set_text(typed);
    auto* close = findInTree<DetailSheetCloseButton>(*modal());
    ASSERT_NE(close, nullptr);
    // Closing the composer is what stores the text. There is no separate save button to press.
    close->tap();
    EXPECT_TRUE(modalGone());
    settle();
  }
  EXPECT_THAT(storedTexts(), ElementsAre("  milk\neggs  "));
}

// A block added at the end of a long page comes into view, wherever the page was scrolled to.
TEST_F(ScratchpadViewTest, ABlockAddedBelowWhatIsShownIsScrolledIntoView) {
  startScratchpad({"A"});
  for (int i = 0; i < 30; ++i) awaitTask(scratchpad_->addTextBlock("line " + std::to_string(i)));
  ScratchpadView& view = show();
  settle();
  auto adjustment = view.cardColumn()->get_vadjustment();
  ASSERT_EQ(adjustment->get_value(), 0);
  // Makes sure the page is more than twice as tall as what is visible. Otherwise the new card
  // might be in view without any scrolling and the test would prove nothing.
  ASSERT_GT(adjustment->get_upper(), 2 * adjustment->get_page_size());
  view.runAddAction(ScratchpadAddAction::text);
  settle();
  ASSERT_NE(modal(), nullptr);
  findInTree<Gtk::TextView>(*modal())->get_buffer()->set_text("the last word");
  findInTree<DetailSheetCloseButton>(*modal())->tap();
  ASSERT_TRUE(modalGone());
  const std::string added = view.shownBlockIds().back();
  // The card must be built, mapped and wholly inside the visible range. With a value of 500 and a
  // page size of 400, a card from 820 to 880 passes and one from 880 to 940 does not. Scrolling
  // may take several turns of the loop, hence the wait.
  EXPECT_TRUE(waitUntil([&] {
    ScratchpadCard* card = view.cardFor(added);
    if (!card || !card->get_mapped()) return false;
    const Gtk::Allocation shown = card->get_allocation();
    return shown.get_y() >= adjustment->get_value() &&
           shown.get_y() + shown.get_height() <=
               adjustment->get_value() + adjustment->get_page_size();
  })) << "scrolled to "
      << adjustment->get_value() << " of " << adjustment->get_upper();
}

TEST_F(ScratchpadViewTest, AStoreThatFailsSaysSoAndKeepsWhatWasWrittenOnScreen) {
  startScratchpad({"A"});
  ScratchpadView& view = show();
  for (ScratchpadAddAction action : {ScratchpadAddAction::text, ScratchpadAddAction::handwriting}) {
    SCOPED_TRACE(static_cast<int>(action));
    // Compared with the count after the failure and after the second close, since the second round
    // starts with the block the first one stored.
    const size_t before = storedTexts().size();
    view.runAddAction(action);
    settle();
    ASSERT_NE(modal(), nullptr);
    auto* field = findInTree<Gtk::TextView>(*modal());
    ASSERT_NE(field, nullptr);
    field->get_buffer()->set_text("keep me");
    if (auto* editor = findInTree<ScratchpadStrokeEditor>(*modal())) {
      // Pressing and lifting at one point already makes one stroke. Only the handwriting sheet has
      // this editor, and the text composer skips the step.
      editor->canvas().gesture().down(1, layout::StrokePointerKind::mouse, {20, 20});
      editor->canvas().gesture().up(1);
    }
    auto* close = findInTree<DetailSheetCloseButton>(*modal());
    ASSERT_NE(close, nullptr);
    // The message of the previous round would otherwise satisfy the wait below before this round's
    // store has failed.
    overlay_.snackBars().clear();
    // Set just before the close so that the next write to the store stops short. It is not reset
    // before the second close, which must succeed, so the test counts on the fault being used up
    // by one write.
    faults_.shortWriteBytes = 0;
    close->tap();
    ASSERT_TRUE(
        waitUntil([&] { return snackText() == "Scratchpad action could not be completed."; }));
    settle();
    ASSERT_NE(modal(), nullptr);
    // Uses the field found before the close. That is only valid because the sheet stays open after
    // a failure, with its widgets and their contents untouched.
    EXPECT_EQ(field->get_buffer()->get_text(), "keep me");
    if (auto* editor = findInTree<ScratchpadStrokeEditor>(*modal())) {
      EXPECT_EQ(editor->editing().strokes()->size(), 1u);
    }
    // The close button must be back in its normal state, or the user could not try again.
    EXPECT_FALSE(close->showsSpinner());
    EXPECT_EQ(storedTexts().size(), before);

    // The same close once the store takes it.
    close->tap();
    EXPECT_TRUE(modalGone());
    settle();
    ASSERT_EQ(storedTexts().size(), before + 1);
    EXPECT_EQ(storedTexts().back(), "keep me");
  }
}

// A text whose store was refused, as on a box file made read-only: the window then goes, with the
// file `mended` or not. Answers the texts stored and whether the loss is noted for the next start.
class ScratchpadExitTest : public ScratchpadViewTest {
 protected:
  void SetUp() override {
    ScratchpadViewTest::SetUp();
    // Swaps in a store private to this test and keeps the one that was there. The loss is noted in
    // process-wide settings, so without the swap it could reach other tests.
    previous_ = setPreferenceStore(shared_);
  }
  void TearDown() override {
    // Put back before the base fixture is torn down, whether the test passed or failed.
    setPreferenceStore(previous_);
    ScratchpadViewTest::TearDown();
  }

  std::pair<std::vector<std::string>, bool> refuseThenLeave(bool mended) {
    startScratchpad({"A"});
    show().runAddAction(ScratchpadAddAction::text);
    settle();
    EXPECT_NE(modal(), nullptr);
    // A function that returns a value cannot use ASSERT, so the missing dialog is recorded above
    // and the function leaves by hand before it is dereferenced.
    if (!modal()) return {};
    findInTree<Gtk::TextView>(*modal())->get_buffer()->set_text("keep me");
    // Both faults are in place before the close. The write fails, and the remains of it cannot be
    // cut off, so the store goes on refusing after this one write.
    faults_.shortWriteBytes = 0;
    faults_.failTruncate = true;  // what the failed write left cannot be cut off
    findInTree<DetailSheetCloseButton>(*modal())->tap();
    EXPECT_TRUE(
        waitUntil([&] { return snackText() == "Scratchpad action could not be completed."; }));
    // Mended, the file can be cut back again and the attempt at exit goes through. Otherwise the
    // fault stays and that attempt fails as well.
    faults_.failTruncate = !mended;
    overlay_.windowClosing();
    settle();
    // The members of a braced list are evaluated from left to right, so the texts are read first.
    // Asking for the note also clears it.
    return {storedTexts(), takeScratchpadLostAtExit()};
  }

  // The process's settings, where the loss is noted.
  std::shared_ptr<MemoryPreferenceStore> shared_ = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<PreferenceStore> previous_;
};

TEST_F(ScratchpadExitTest, ARefusedTextIsStoredAtExitOnceTheBoxFileCanBeWrittenAgain) {
  const auto [texts, lost] = refuseThenLeave(true);
  EXPECT_THAT(texts, ElementsAre("keep me"));
  EXPECT_FALSE(lost);
}

TEST_F(ScratchpadExitTest, ATextThatCannotBeStoredAtExitIsNotedForTheNextStart) {
  const auto [texts, lost] = refuseThenLeave(false);
  EXPECT_THAT(texts, IsEmpty());
  EXPECT_TRUE(lost);
  // The first answer, taken inside refuseThenLeave(), used up the note. The user is therefore told
  // once and not at each start.
  EXPECT_FALSE(takeScratchpadLostAtExit());
}

TEST_F(ScratchpadViewTest, TheAddMenuOffersTextPenRecordingAndFile) {
  startScratchpad({"A"});
  ScratchpadView& view = show();
  EXPECT_EQ(view.contentKey(), "blank");
  view.addButton().tap();
  settle();
  ASSERT_NE(modal(), nullptr);
  std::vector<std::string> labels;
  // The test given to the search is false for each button, so the search never stops early and
  // visits all of them in tree order. It serves here as a walk that collects their names.
  findInTree<Gtk::Button>(*modal(), [&labels](Gtk::Button& b) {
    labels.push_back(accessibleName(b));
    return false;
  });
  EXPECT_THAT(labels, ElementsAre("Close", "Enter text", "Handwrite text", "Draw", "Record audio",
                                  "Add file"));
  press("Enter text");
  EXPECT_TRUE(waitUntil(
      [&] { return modal() && findInTree<DetailSheetCloseButton>(*modal()) != nullptr; }));
}

TEST_F(ScratchpadViewTest, APickedFileIsStagedUnderASafeNameAndAddedWithItsOwnName) {
  startScratchpad({"A"});
  ScratchpadView& view = show();
  // The name ends in .JPG while the bytes are a PNG. The type expected below is image/jpeg, so it
  // follows the name and not the contents.
  dialog_->paths = {writePicked("My Photo (1).JPG", pngBytes()).string()};
  view.runAddAction(ScratchpadAddAction::file);
  ASSERT_TRUE(waitUntil([&] { return !scratchpad_->currentPage()->activeBlocks().empty(); }));
  const ScratchpadBlock block = scratchpad_->currentPage()->activeBlocks()[0];
  EXPECT_EQ(block.type, ScratchpadBlockType::image);
  EXPECT_EQ(block.fileName, "My Photo (1).JPG");
  EXPECT_EQ(block.mimeType, "image/jpeg");
  EXPECT_EQ(block.fileSize, static_cast<int64_t>(pngBytes().size()));
  // In "My Photo (1)" the blank, the run of blank and bracket, and the closing bracket each become
  // one underscore, giving "My_Photo_1_". Another underscore parts it from the time in
  // microseconds, and the extension is put in lower case. The time can be recomputed here because
  // the test's clock stands still.
  EXPECT_EQ(block.filePath, "scratchpad_assets/My_Photo_1__" +
                                std::to_string(DateTime::now().microsecondsSinceEpoch()) + ".jpg");
  settle();
  EXPECT_FALSE(view.busy());
  auto* card = dynamic_cast<ScratchpadImageCard*>(view.cardFor(block.id));
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(waitUntil([&] { return card->showsPicture(); }));

  // A picture that is not there shows the placeholder.
  fs::remove(tempPath() / "support" / block.filePath);
  // The card gets a different path and not the old one again, so it has to look for a file and
  // cannot go on showing the picture it already has.
  ScratchpadBlock moved = block;
  moved.filePath = "scratchpad_assets/elsewhere.png";
  card->setBlock(moved);
  EXPECT_FALSE(card->showsPicture());
}

TEST_F(ScratchpadViewTest, AFailedCopyIsToldAndAViewGoneMeanwhileKeepsNoCopy) {
  startScratchpad({"A"});
  ScratchpadView& view = show();
  // Nothing exists at this path, so the copy itself fails. The busy state must still end, and no
  // partial file may stay staged.
  dialog_->paths = {(tempPath() / "no-such-file.png").string()};
  view.runAddAction(ScratchpadAddAction::file);
  EXPECT_TRUE(
      waitUntil([&] { return snackText() == "Scratchpad action could not be completed."; }));
  EXPECT_FALSE(view.busy());
  EXPECT_EQ(stagedCount(), 0u);

  // The view goes while the copy runs on its worker.
  const fs::path picked = writePicked(".bashrc", "export A=1\n");
  // Started without waiting, so that closeView() can destroy the view while the copy is under way.
  // Awaiting it would let the copy finish first.
  spawn(view.storeExternalFile(".bashrc", picked.string()), "test");
  closeView();
  drainMainLoop();
  // The condition never holds, so this simply keeps the main loop running for 200 ms. A copy that
  // ends late gets its chance to leave a file before the count is taken.
  waitUntil([] { return false; }, 200ms);
  EXPECT_EQ(stagedCount(), 0u);
  EXPECT_THAT(scratchpad_->currentPage()->activeBlocks(), IsEmpty());
}

TEST_F(ScratchpadViewTest, ASecondBusyActionIsDroppedWhileTheFirstRuns) {
  startScratchpad({"A"});
  ScratchpadView& view = show();
  bool secondRan = false;
  // The delay runs on the test's clock, so the first action stays unfinished until the clock is
  // advanced by 100 ms below. The second one is sure to meet a busy view.
  spawn(view.runBusy([] { return delay(100ms); }), "first");
  EXPECT_TRUE(view.busy());
  EXPECT_TRUE(view.busyOverlayShown());
  spawn(view.runBusy([&secondRan]() -> Task<void> {
    secondRan = true;
    co_return;
  }),
        "second");
  EXPECT_FALSE(secondRan);
  time_.advance(100ms);
  drainMainLoop();
  EXPECT_FALSE(view.busy());
  EXPECT_FALSE(view.busyOverlayShown());
}

TEST_F(ScratchpadViewTest, AFileOnlyTheServerHasOpensNothingSignedOutAndAMissingOneIsTold) {
  startScratchpad({"A"});
  ScratchpadView& view = show();
  ScratchpadBlock block;
  block.id = "b";
  block.type = ScratchpadBlockType::file;
  // No local path is set, only the one on the server. show() gives the view no session, so the
  // file cannot be fetched, and the view neither opens a dialog nor shows a message.
  block.storagePath = "user/scratchpad/b.pdf";
  awaitTask(view.openBlockFile(block));
  settle();
  EXPECT_EQ(modal(), nullptr);
  EXPECT_EQ(snackText(), "");

  // Now the block has neither a local nor a server path, so there is nowhere to get the file from
  // and the user is told.
  block.storagePath.clear();
  awaitTask(view.openBlockFile(block));
  EXPECT_EQ(snackText(), "Not on this device");
}

// ---- Recording

TEST(ScratchpadRecordingDurationTest, MinutesAndSecondsWithHoursFromTheFirstHourOn) {
  // The pairs stand on both sides of the first hour: 3599 is 59 minutes and 59 seconds, 3600 turns
  // to "1:00:00". Minutes and seconds have two digits, hours are not padded, and 36061 = 10 * 3600
  // + 60 + 1 gives "10:01:01".
  const std::pair<int64_t, std::string> cases[] = {{0, "00:00"},      {75, "01:15"},
                                                   {3599, "59:59"},   {3600, "1:00:00"},
                                                   {3605, "1:00:05"}, {36000 + 61, "10:01:01"}};
  for (const auto& [seconds, shown] : cases) EXPECT_EQ(formatRecordingDuration(seconds), shown);
}

class ScratchpadRecordingTest : public ScratchpadViewTest {
 protected:
  ScratchpadAudioRecorderDialog* recorderDialog() {
    // Null both when no dialog is open and when the one on top is of another kind.
    return modal() ? findInTree<ScratchpadAudioRecorderDialog>(*modal()) : nullptr;
  }
  ScratchpadAudioRecorderDialog& openRecorder() {
    // Needs a view made by show(), as showGenerating() passes no recorder. The returned reference
    // is valid only until the dialog has closed and gone.
    view_->runAddAction(ScratchpadAddAction::audio);
    settle();
    EXPECT_NE(recorderDialog(), nullptr);
    return *recorderDialog();
  }
};

TEST_F(ScratchpadRecordingTest, TheRoundButtonRecordsIntoThePagesStagingFileAndAddsAnAudioCard) {
  startScratchpad({"Voice notes"});
  show();
  ScratchpadAudioRecorderDialog& dialog = openRecorder();
  EXPECT_EQ(dialog.caption().get_text(), "Record audio");
  EXPECT_EQ(dialog.recordButton().get_allocated_width(),
            ScratchpadAudioRecorderDialog::kButtonSize);

  // Refused, then granted: the second press clears the text and starts from 00:00.
  recorders_->last().permitted = false;
  dialog.recordButton().clicked();
  settle();
  EXPECT_TRUE(dialog.permissionText().get_visible());
  EXPECT_EQ(dialog.permissionText().get_text(),
            "Microphone permission is required to record audio.");
  EXPECT_FALSE(dialog.recording());
  recorders_->last().permitted = true;
  dialog.recordButton().clicked();
  // Starting is not immediate, so the state is awaited before the caption is checked.
  ASSERT_TRUE(waitUntil([&] { return dialog.state() == RecorderState::kRecording; }));
  EXPECT_FALSE(dialog.permissionText().get_visible());
  EXPECT_EQ(dialog.caption().get_text(), "00:00");
  // A hold is active for as long as the recording runs, and the check after the stop makes sure it
  // was given up again.
  EXPECT_TRUE(IdleHolds::instance().active());
  // The caption is awaited for up to three seconds, as it has to count on to its first full
  // second.
  ASSERT_TRUE(
      waitUntil([&] { return dialog.caption().get_text() == "00:01"; }, std::chrono::seconds(3)));
  const std::string recorded = recorders_->last().started.back();
  EXPECT_EQ(fs::path(recorded).parent_path(), staging());
  EXPECT_EQ(fs::path(recorded).filename(),
            "Voice_notes_" + std::to_string(DateTime::now().microsecondsSinceEpoch()) + ".m4a");

  // The same button now stops the recording. Stopping adds the block and closes the dialog without
  // a further question.
  dialog.recordButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return !scratchpad_->currentPage()->activeBlocks().empty(); }));
  EXPECT_TRUE(waitUntil([&] { return modal() == nullptr; })) << "stop closes the dialog";
  EXPECT_FALSE(IdleHolds::instance().active());
  const ScratchpadBlock block = scratchpad_->currentPage()->activeBlocks()[0];
  EXPECT_EQ(block.type, ScratchpadBlockType::audio);
  EXPECT_EQ(block.fileName, fs::path(recorded).filename().string());
  EXPECT_EQ(block.mimeType, "audio/mp4");
  // Eight bytes is the length of the file the fake recorder leaves, so the size is taken from the
  // finished file and not from anything the dialog assumed.
  EXPECT_EQ(block.fileSize, 8);
  EXPECT_EQ(block.filePath, "scratchpad_assets/" + block.fileName);
}

TEST_F(ScratchpadRecordingTest, CancelOrAClickOutsideAddsNothingAndKeepsNoFile) {
  startScratchpad({"A"});
  show();
  enum class End { cancelBefore, cancelDuring, clickOutsideDuring };
  for (End end : {End::cancelBefore, End::cancelDuring, End::clickOutsideDuring}) {
    SCOPED_TRACE(static_cast<int>(end));
    ScratchpadAudioRecorderDialog& dialog = openRecorder();
    if (end != End::cancelBefore) {
      dialog.recordButton().clicked();
      ASSERT_TRUE(waitUntil([&] { return dialog.state() == RecorderState::kRecording; }));
      // The staged file already exists while the recording runs. Without this check, finding none
      // after the cancel would prove nothing.
      ASSERT_EQ(stagedCount(), 1u);
    }
    if (end == End::clickOutsideDuring)
      dynamic_cast<ModalRoute&>(*modal()).barrierTapped();
    else
      dialog.cancelButton().clicked();
    // The file goes at once, not when the fade has ended.
    EXPECT_EQ(stagedCount(), 0u);
    EXPECT_FALSE(IdleHolds::instance().active());
    // The dialog fades out before it is gone. The next round opens a new one, so this one must
    // have left first.
    ASSERT_TRUE(waitUntil([&] { return modal() == nullptr; }));
    settle();
    EXPECT_TRUE(recorders_->last().released);
    EXPECT_THAT(scratchpad_->currentPage()->activeBlocks(), IsEmpty());
  }
}

TEST_F(ScratchpadRecordingTest, ARecordingFinishedAfterTheDialogWasLeftKeepsNoFile) {
  startScratchpad({"A"});
  show();
  // Left while the stop was writing the file's end: the answer comes with the dialog still
  // fading out, or after it has gone.
  enum class End { cancel, clickOutside, clickOutsideThenGone };
  for (End end : {End::cancel, End::clickOutside, End::clickOutsideThenGone}) {
    SCOPED_TRACE(static_cast<int>(end));
    ScratchpadAudioRecorderDialog& dialog = openRecorder();
    // A shared handle of the test's own, since in the last case the answer is delivered after the
    // dialog has gone.
    std::shared_ptr<FakeAudioRecorder> recorder = recorders_->made.back();
    // Makes the stop wait until finishStop() is called, which opens a gap between asking for the
    // stop and its answer. The user leaves the dialog inside that gap.
    recorder->holdStop = true;
    dialog.recordButton().clicked();
    ASSERT_TRUE(waitUntil([&] { return dialog.state() == RecorderState::kRecording; }));
    dialog.recordButton().clicked();
    ASSERT_TRUE(recorder->stopHeld());
    if (end == End::cancel)
      dialog.cancelButton().clicked();
    else
      dynamic_cast<ModalRoute&>(*modal()).barrierTapped();
    // Only this case waits for the dialog to be gone before the answer comes. In the other two the
    // answer arrives right after the click, while the dialog is still fading.
    if (end == End::clickOutsideThenGone) {
      ASSERT_TRUE(waitUntil([&] { return modal() == nullptr; }));
    }
    // The recording now ends normally, but nobody wants it any more. The file must be deleted by
    // whoever receives this answer, and no block may be added.
    recorder->finishStop();
    ASSERT_TRUE(waitUntil([&] { return modal() == nullptr; }));
    settle();
    EXPECT_EQ(stagedCount(), 0u);
    EXPECT_FALSE(IdleHolds::instance().active());
    EXPECT_THAT(scratchpad_->currentPage()->activeBlocks(), IsEmpty());
  }
}

TEST(ScratchpadParagraphs, OneMarkerGoesAndBlankLinesAreDropped) {
  // A dash, a ticked box and a number with a bracket each count as one marker and go together with
  // the blank after them. The empty line in between gives no entry.
  EXPECT_THAT(scratchpadParagraphs("- milk\n\n[x] eggs\n2) bread"),
              ElementsAre("milk", "eggs", "bread"));
  // Only the first marker goes, so "* [ ] both" keeps its box. The escaped bytes are the UTF-8
  // form of the bullet sign. The last two lines consist of a marker alone, have nothing left once
  // it is taken off, and are dropped.
  EXPECT_THAT(scratchpadParagraphs("  * [ ] both  \n\xE2\x80\xA2 dot\n1. one\n[X]\n-"),
              ElementsAre("[ ] both", "dot", "one"));
  EXPECT_THAT(scratchpadParagraphs(""), IsEmpty());
}

TEST_F(ScratchpadViewTest, AnEmptyPageOnlyAsksForContentAndANoteCarriesTheTextThenTheOfferDeletes) {
  startNotes(false);
  startScratchpad({"Shop", "Other"}, "Shop");
  showGenerating(nullptr, notes_.get());
  // On an empty page the menu is not opened at all. A message takes its place, so the user cannot
  // choose something that would create nothing.
  view_->showGenerateMenu();
  settle();
  EXPECT_EQ(modal(), nullptr);
  EXPECT_EQ(snackText(), "Add some content before generating from this page.");

  awaitTask(scratchpad_->addTextBlock("- milk\n[x] eggs"));
  settle();
  view_->showGenerateMenu();
  settle();
  ASSERT_NE(modal(), nullptr);
  Gtk::Button* note = findButtonNamed(*modal(), "Create note");
  ASSERT_NE(note, nullptr);
  note->clicked();
  ASSERT_TRUE(waitUntil([&] { return snackText() == "Created a note from this page."; }));
  std::vector<NotePtr> notes = notes_->allNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->title, "Shop");
  // No list existed: the inbox was made for it.
  ASSERT_EQ(notes_->lists().size(), 1u);
  EXPECT_EQ(notes[0]->listId, notes_->lists()[0]->id);

  ASSERT_TRUE(waitUntil([&] { return modal() != nullptr; }));
  // The offer appears only after the note is made. Accepting it deletes the page, and the holder
  // moves on to the one that remains.
  Gtk::Button* remove = findButtonNamed(*modal(), "Delete");
  ASSERT_NE(remove, nullptr);
  remove->clicked();
  settle();
  EXPECT_EQ(currentName(), "Other");
  EXPECT_EQ(scratchpad_->pages().size(), 1u);
}

TEST_F(ScratchpadViewTest, TasksComeFromTheParagraphsAndAPageWithADrawingMakesNoOffer) {
  auto tasks = startTasks();
  startScratchpad({"Shop"}, "Shop");
  awaitTask(scratchpad_->addTextBlock("- milk\n\n[x] eggs"));
  addDrawing();
  // Without the documents the drawing cannot be carried over.
  showGenerating(tasks.get(), nullptr);
  view_->showGenerateMenu();
  settle();
  ASSERT_NE(modal(), nullptr);
  Gtk::Button* create = findButtonNamed(*modal(), "Create tasks");
  ASSERT_NE(create, nullptr);
  create->clicked();
  ASSERT_TRUE(waitUntil([&] { return snackText() == "Created 2 tasks."; }));
  std::vector<std::string> titles;
  // The two paragraphs become one task each, without their list markers. Their order in the holder
  // is not part of what is promised, so the comparison ignores it.
  for (const auto& task : tasks->allTasks()) titles.push_back(task->text);
  EXPECT_THAT(titles, ::testing::UnorderedElementsAre("milk", "eggs"));
  settle();
  // The drawing was not carried over: no delete offer.
  EXPECT_TRUE(modal() == nullptr || findButtonNamed(*modal(), "Keep it") == nullptr);
  EXPECT_EQ(currentName(), "Shop");
  // The view keeps a pointer to the tasks holder, which is a local of this test and is destroyed
  // before TearDown() runs. The view therefore goes first.
  closeView();
}

// ---- Documents from a page

// A page's block that only the server has.
ScratchpadBlock serverOnlyPicture(const std::string& id, int64_t size) {
  ScratchpadBlock block;
  block.id = id;
  block.type = ScratchpadBlockType::image;
  block.fileName = id + ".jpg";
  block.mimeType = "image/jpeg";
  block.fileSize = size;
  // The local path is left empty and only this one is set, which is what makes the picture exist
  // on the server alone.
  block.storagePath = "u/1/" + id;
  block.createdAt = DateTime::now();
  block.updatedAt = block.createdAt;
  return block;
}

TEST_F(ScratchpadViewTest, DocumentsTakeEveryBlockAndThePagesTextAndOutliveTheDeletedPage) {
  auto documents = startDocuments();
  startScratchpad({"Mixed", "Other"}, "Mixed");
  showGenerating(nullptr, nullptr, documents.get());
  awaitTask(scratchpad_->addTextBlock("Call Ann"));
  addDrawing();
  awaitTask(view_->storeExternalFile("photo.JPG", writePicked("photo.JPG", pngBytes()).string()));
  // The picture was added last, so the last active block is its block. The path is resolved now
  // because the page will be deleted further down.
  const fs::path blockFile =
      files_->resolvePath(scratchpad_->currentPage()->activeBlocks().back().filePath);
  ASSERT_TRUE(fs::exists(blockFile));
  // Taken before the generation, as the page it describes is gone by the time the text document is
  // compared with it.
  const std::string text = ScratchpadProvider::plainTextOfPage(*scratchpad_->currentPage(), l10n());

  generate("Create document");
  // One document each for the drawing and the photo, and one for the page's text. The pictures
  // take the page's name, the second with "(2)", while the text file is not numbered among them.
  // The photo's extension comes out in lower case.
  ASSERT_TRUE(waitUntil([&] { return snackText() == "Created 3 documents."; }, 10s)) << snackText();
  EXPECT_EQ(namesAndTypes(*documents),
            (std::map<std::string, std::string>{{"Mixed.png", "image/png"},
                                                {"Mixed (2).jpg", "image/jpeg"},
                                                {"Mixed.txt", "text/plain"}}));
  // No list existed: the inbox was made, the only choice.
  ASSERT_EQ(documents->lists().size(), 1u);
  for (const auto& document : documents->allItems()) {
    EXPECT_EQ(document->listId, documents->lists()[0]->id);
    EXPECT_EQ(document->fileType, document->fileName == "Mixed.txt" ? DocumentFileType::document
                                                                    : DocumentFileType::image);
  }

  ASSERT_TRUE(answerOffer("Delete"));
  EXPECT_EQ(currentName(), "Other");
  // The file may be removed some time after the page, so its disappearance is awaited.
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(blockFile); }));
  // Each document has a file of its own, and nothing was left staged.
  for (const auto& document : documents->allItems()) {
    // The page's own file has just been deleted, so a document that merely pointed at it would
    // fail here. Each must have received a copy.
    auto file = documents->lookupFile(*document);
    ASSERT_TRUE(file && fs::exists(file->path)) << document->fileName;
    if (document->fileName == "Mixed.txt") {
      std::ifstream in(file->path);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    }
  }
  EXPECT_EQ(stagedCount(), 0u);
}

TEST_F(ScratchpadViewTest, TasksNameADrawingAfterTheLastTitleBeforeItAndKeepItLeavesThePage) {
  auto tasks = startTasks();
  auto documents = startDocuments();
  startScratchpad({"Shop"}, "Shop");
  awaitTask(scratchpad_->addTextBlock("- milk\n[x] eggs"));
  addDrawing();
  showGenerating(tasks.get(), nullptr, documents.get());
  generate("Create tasks");
  ASSERT_TRUE(waitUntil([&] { return snackText() == "Created 2 tasks and 1 document."; }, 10s))
      << snackText();
  // The drawing follows the lines "milk" and "eggs", so it is named after "eggs", the nearest
  // title before it, and not after the page.
  EXPECT_EQ(namesAndTypes(*documents),
            (std::map<std::string, std::string>{{"eggs.png", "image/png"}}));
  ASSERT_TRUE(answerOffer("Keep it"));
  EXPECT_EQ(currentName(), "Shop");
  EXPECT_EQ(scratchpad_->currentPage()->activeBlocks().size(), 2u);
}

TEST_F(ScratchpadViewTest, ADrawingThatWaitsForTheTextKeepsItsOwnPicture) {
  auto tasks = startTasks();
  auto documents = startDocuments();
  startScratchpad({"Shop"}, "Shop");
  // No title stands before this drawing, so its name has to wait for the text that follows. The
  // second drawing comes after that text and takes the same title with "(2)". The different widths
  // show whether the waiting drawing kept its own strokes.
  addDrawing(2);
  awaitTask(scratchpad_->addTextBlock("Call Ann"));
  addDrawing(9);
  showGenerating(tasks.get(), nullptr, documents.get());
  generate("Create tasks");
  ASSERT_TRUE(waitUntil([&] { return snackText() == "Created 1 task and 2 documents."; }, 10s))
      << snackText();
  // The strokes are drawn on the theme's surface colour. The expected pictures must use the same
  // one, or the bytes could not match.
  const int64_t surface = UiTheme::instance().theme().colorScheme.surface;
  const std::map<std::string, double> widths = {{"Call Ann.png", 2}, {"Call Ann (2).png", 9}};
  ASSERT_EQ(documents->allItems().size(), widths.size());
  for (const auto& document : documents->allItems()) {
    auto file = documents->lookupFile(*document);
    ASSERT_TRUE(file) << document->fileName;
    std::ifstream in(file->path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto stroke = std::make_shared<const std::vector<ScratchpadStroke>>(
        std::vector{drawnStroke(widths.at(document->fileName))});
    // Renders the stroke that belongs to this file name again and compares all bytes. If the two
    // drawings had been swapped, both comparisons would fail. An empty result from the renderer
    // does not match either.
    EXPECT_EQ(std::optional(bytes), strokesToPng(surface, stroke)) << document->fileName;
  }
}

TEST_F(ScratchpadViewTest, SaveIntoOffersTheInboxFirstAndTheChosenListTakesTheNote) {
  startNotes(false);
  // The only list at the start. The inbox is missing, yet the chooser must offer it first, so it
  // is made before the chooser opens.
  const std::string work = notes_->createList("Work")->id;
  startScratchpad({"Shop"}, "Shop");
  awaitTask(scratchpad_->addTextBlock("milk"));
  showGenerating(nullptr, notes_.get());
  generate("Create note");
  ASSERT_TRUE(waitUntil([&] { return modal() && findButtonNamed(*modal(), "Work"); }));
  std::vector<std::string> rows = modalButtonNames();
  // The chooser's own close button is not one of the lists. What remains are the rows in the order
  // shown.
  std::erase(rows, "Close");
  EXPECT_THAT(rows, ElementsAre("Inbox", "Work"));
  findButtonNamed(*modal(), "Work")->clicked();
  ASSERT_TRUE(waitUntil([&] { return snackText() == "Created a note from this page."; }));
  ASSERT_EQ(notes_->allNotes().size(), 1u);
  EXPECT_EQ(notes_->allNotes()[0]->listId, work);

  // Closing the chooser creates nothing; the inbox made on the way stays.
  generate("Create note");
  ASSERT_TRUE(waitUntil([&] { return modal() && findButtonNamed(*modal(), "Work"); }));
  // A click outside answers the chooser with no list, so the generation ends without a note.
  dynamic_cast<ModalRoute&>(*modal()).barrierTapped();
  settle();
  EXPECT_EQ(notes_->allNotes().size(), 1u);
  // "Work" and the inbox. The second run found the inbox from the first one and did not make
  // another.
  EXPECT_EQ(notes_->lists().size(), 2u);
}

TEST_F(ScratchpadViewTest, SignedOutAServerOnlyPictureIsLeftOutAndThePageNotOffered) {
  auto tasks = startTasks();
  auto documents = startDocuments();
  // Set before startScratchpad(), which runs it after the pages are made and before the holder
  // starts. The lookup in ids_ happens only then, when the id of "Trip" is known.
  seed_ = [this](ScratchpadRepository& repository) -> Task<void> {
    ScratchpadPage page = *repository.getPage(ids_["Trip"]);
    page.blocks = {serverOnlyPicture("pic", 10)};
    co_await repository.updatePage(std::move(page), false);
  };
  startScratchpad({"Trip"}, "Trip");
  awaitTask(scratchpad_->addTextBlock("pack"));
  showGenerating(tasks.get(), nullptr, documents.get());
  generate("Create tasks");
  // The left-out file is what the user is told about in the end, though the task was created too.
  // The page still holds a picture that went nowhere, so no offer to delete it may follow.
  ASSERT_TRUE(waitUntil([&] {
    return snackText() == "1 file was left out because it could not be downloaded.";
  })) << snackText();
  ASSERT_EQ(tasks->allTasks().size(), 1u);
  EXPECT_EQ(tasks->allTasks()[0]->text, "pack");
  EXPECT_THAT(documents->allItems(), IsEmpty());
  settle();
  EXPECT_TRUE(modalGone());
}

TEST_F(ScratchpadViewTest, SignedInMissingFilesComeInOneDownloadAndBecomeDocuments) {
  auto documents = startDocuments();
  // Read by startScratchpad() when it builds the holder's file access, so it has to be set before
  // that call.
  fetchFromBackend_ = true;
  seed_ = [this](ScratchpadRepository& repository) -> Task<void> {
    ScratchpadPage page = *repository.getPage(ids_["Trip"]);
    // The declared size of 4 matches the four bytes "jpg!" that the backend sends for each
    // picture.
    page.blocks = {serverOnlyPicture("a", 4), serverOnlyPicture("b", 4)};
    co_await repository.updatePage(std::move(page), false);
  };
  startScratchpad({"Trip"}, "Trip");
  // A download takes two steps: a ticket request answers with an address, and the file is then
  // fetched from there. Both pictures get the same scripted address.
  backend_.on("POST", "/api/sync/files/download-ticket",
              ScriptedResponse::json({{"url", backend_.url("storage/get?s=1")}}));
  backend_.on("GET", "/storage/get", ScriptedResponse::text("jpg!", 200, "image/jpeg"));
  showGenerating(nullptr, nullptr, documents.get(), true);
  generate("Create document");
  // The pictures, and the page's text that names them.
  ASSERT_TRUE(waitUntil([&] { return snackText() == "Created 3 documents."; }, 10s)) << snackText();
  // One fetch for each picture. A picture fetched again while its document is made would raise
  // this number.
  EXPECT_EQ(backend_.requestsTo("/storage/get").size(), 2u);
  EXPECT_EQ(
      namesAndTypes(*documents),
      (std::map<std::string, std::string>{
          {"Trip.jpg", "image/jpeg"}, {"Trip (2).jpg", "image/jpeg"}, {"Trip.txt", "text/plain"}}));
  EXPECT_TRUE(answerOffer("Keep it"));
}

TEST_F(ScratchpadViewTest, AFailingDocumentEndsTheGenerationWithAMessageAndNoOffer) {
  // The documents' files cannot be stored: their root is a file.
  std::ofstream(tempPath() / "blocked") << "x";
  // The support directory lies at a path that is a plain file, so no directory or file can be made
  // beneath it. There is no documents directory to fall back on.
  ManagedFileLocations locations;
  locations.supportDirectory = [this] { return tempPath() / "blocked"; };
  locations.documentsDirectory = [] { return std::nullopt; };
  ManagedFileService blocked(locations);
  auto tasks = startTasks();
  // Only the documents use the blocked service. The scratchpad keeps the fixture's files, so the
  // drawing can still be staged and the failure comes at storing the document.
  auto documents = startDocuments(&blocked);
  startScratchpad({"Shop"}, "Shop");
  awaitTask(scratchpad_->addTextBlock("milk"));
  addDrawing();
  showGenerating(tasks.get(), nullptr, documents.get());
  generate("Create tasks");
  ASSERT_TRUE(
      waitUntil([&] { return snackText() == "Scratchpad action could not be completed."; }, 10s))
      << snackText();
  EXPECT_THAT(documents->allItems(), IsEmpty());
  // The task was created before the document failed, and it stays: the generation stops at the
  // failure without undoing what it has already made.
  EXPECT_EQ(tasks->allTasks().size(), 1u);
  settle();
  EXPECT_EQ(modal(), nullptr);
  // The failure must also end the busy state and clear the staged picture, or the page would stay
  // blocked and a file that no block refers to would be left behind.
  EXPECT_FALSE(view_->busy());
  EXPECT_EQ(stagedCount(), 0u);
}

}  // namespace
}  // namespace quorvel::testing
