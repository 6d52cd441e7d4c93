/*
 * Exercises the note editing sheet, its picture embeds and the rich text helpers behind its
 * toolbar. The sheet tests use a real store and providers in a temporary directory together with
 * fake time, so the autosave timer moves only when a test advances the clock. A typical test
 * creates a note, opens the sheet, calls settle(), edits through the sheet or its controller and
 * reads the stored note back from the provider. The tests at the end need no window and apply the
 * helpers directly to a RichTextController.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/common/note_body/note_image_encoder.h"
#include "app/common/note_body/note_images.h"
#include "app/common/rich_text/delta_algebra.h"
#include "app/l10n/catalog_holder.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/templates/templates_provider.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/notes/note_detail_sheet.h"
#include "app/ui/components/notes/note_editor_image_embed.h"
#include "app/ui/components/sheets/tag_picker_dialog.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/picture_codecs.h"
#include "tests/support/ui/overlay_window.h"
#include "tests/ui/notes/notes_view_fixture.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;
using namespace std::chrono_literals;

// Builds a body of one plain line. The text goes into the JSON unescaped, so it must hold no
// quotes or backslashes. The `\n` in the raw string stays two characters here and becomes a line
// break when the JSON is parsed, so body("Body") is five characters long in the editor.
std::string body(const std::string& text) { return R"([{"insert":")" + text + R"(\n"}])"; }

// The notes holder on its own store, fake time, and a page to open the sheet from.
class NoteSheetTest : public OverlayWindowTest {
 protected:
  void SetUp() override {
    OverlayWindowTest::SetUp();
    useNoteImageCodecs(&pictureCodecs());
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
    projects_ = std::make_unique<ProjectsProvider>(std::make_unique<ProjectsRepository>(*store_));
    projects_->init();
    notes_->bindProjectsProvider(projects_.get());
    awaitTask(notes_->init(true));
    // Relies on init(true) leaving at least one list, as front() on an empty vector is undefined.
    listId_ = notes_->lists().front()->id;
  }
  void TearDown() override {
    // Closing can still write pending edits, so it happens while the providers and the store
    // exist, and the loop is drained to let that work finish. `notes_` goes before `projects_`,
    // whose raw pointer it was given, and both go before the store.
    if (handle_) handle_->close();
    handle_.reset();
    drainMainLoop();
    pumpEvents();
    OverlayWindowTest::TearDown();
    notes_.reset();
    projects_.reset();
    store_.reset();
  }

  NoteDetailServices services() {
    NoteDetailServices services{*notes_, catalog_, projects_.get(), nullptr, files_.get()};
    // Deleting a project runs this clearer, which takes the project's id off the notes. `done` has
    // to be passed on, because it is the provider that reports when the clearing has finished.
    services.projectClearers = {[this](const std::string& id, std::function<void()> done) {
      notes_->clearProjectReferences(id, std::move(done));
    }};
    return services;
  }
  NoteDetailSheet& open(NotePtr note) {
    handle_ = NoteDetailSheet::show(pageButton_, services(), std::move(note));
    return sheet();
  }
  // Searches only the topmost modal, so it finds the sheet only while no picker or question lies
  // over it. Tests that open one keep the reference they got earlier.
  NoteDetailSheet& sheet() {
    NoteDetailSheet* found = findInTree<NoteDetailSheet>(*overlay_.topModal());
    EXPECT_NE(found, nullptr);
    return *found;
  }
  // Lets the sheet's first-frame catch-up run.
  void settle() {
    pumpEvents();
    drainMainLoop();
  }
  // Also returns a note that is marked as deleted, which the test of a deletion elsewhere needs.
  NotePtr stored(const std::string& id) { return notes_->storedNote(id); }
  // Another screen or a sync pass changing the stored note.
  void changeElsewhere(const std::string& id, const NoteCopyOptions& options) {
    // Copies from what is stored now and not from the note a test holds, so fields saved in the
    // meantime are kept.
    notes_->updateNote(stored(id)->copyWith(options));
  }
  std::string snackText() {
    const SnackBar* bar = overlay_.snackBars().current();
    return bar ? bar->text : std::string();
  }

  // Declared first, so it is constructed before and destroyed after the other members of this
  // fixture, and no timer of theirs outlives the fake clock.
  ScopedFakeTime time_;
  CatalogHolder catalog_{"en"};
  MemoryPreferenceStore preferences_;
  std::unique_ptr<ManagedFileService> files_;
  std::unique_ptr<vurn::VurnImpl> store_;
  std::unique_ptr<ProjectsProvider> projects_;
  std::unique_ptr<NotesProvider> notes_;
  std::string listId_;
  std::shared_ptr<DialogHandle<bool>> handle_;
};

TEST_F(NoteSheetTest, AutosaveAndCatchUpKeepBothSidesAndTheCursor) {
  NotePtr note = notes_->createNote(body("Hello world"), listId_, "Plan");
  NoteDetailSheet& s = open(note);
  settle();
  s.controller().setSelection(TextSelection::collapsed(11));  // after "world"
  s.titleField().set_text("Plan B");
  time_.advance(500ms);
  EXPECT_EQ(stored(note->id)->title, "Plan");

  // Sync changes the body the user has not touched, and the importance.
  NoteCopyOptions sync;
  sync.contentJson = body("Well, Hello world");
  sync.importance = TaskImportance::high;
  changeElsewhere(note->id, sync);
  EXPECT_EQ(s.controller().plainText(), "Well, Hello world\n");
  // The incoming text puts "Well, " (6 characters) before the cursor, so 11 becomes 17 and the
  // cursor still stands after "world".
  EXPECT_EQ(s.controller().selection(), TextSelection::collapsed(17));
  EXPECT_EQ(s.titleField().get_text(), "Plan B");
  EXPECT_EQ(s.importance(), TaskImportance::high);

  // Adopting schedules nothing: the write comes 900 ms after the title edit.
  time_.advance(399ms);
  // 500 ms and 399 ms make 899 ms since the title edit, one short of the delay. The next
  // millisecond triggers the write.
  EXPECT_EQ(stored(note->id)->title, "Plan");
  time_.advance(1ms);
  NotePtr saved = stored(note->id);
  EXPECT_EQ(saved->title, "Plan B");
  EXPECT_EQ(saved->importance, TaskImportance::high);
  // The save carries the user's title together with the body adopted from the other side. Writing
  // the body as it was when the sheet opened would have undone the sync.
  EXPECT_NE(saved->contentJson.find("Well, Hello world"), std::string::npos);
  EXPECT_FALSE(s.hasUnsavedChanges());

  // Both sides change the body: the user's stays and overwrites the other at the next save.
  s.controller().replaceText(0, 0, "Mine. ");
  // This edit makes the body differ from what the sheet last took over, so the change from
  // elsewhere below is not adopted into the editor.
  NoteCopyOptions other;
  other.contentJson = body("Theirs");
  changeElsewhere(note->id, other);
  EXPECT_EQ(s.controller().plainText(), "Mine. Well, Hello world\n");
  time_.advance(900ms);
  EXPECT_NE(stored(note->id)->contentJson.find("Mine. Well, Hello world"), std::string::npos);
}

TEST_F(NoteSheetTest, MetaChoicesAutosaveAndPendingEditsSurviveClosing) {
  NotePtr note = notes_->createNote(body("Body"), listId_, "Title");
  NoteDetailSheet& s = open(note);
  settle();
  s.chooseImportance(TaskImportance::critical);
  EXPECT_TRUE(s.autoSavePending());
  time_.advance(900ms);
  EXPECT_EQ(stored(note->id)->importance, TaskImportance::critical);

  // Typed, then the sheet is taken away before the timer fires.
  s.controller().replaceText(4, 0, " and more");
  handle_->close();
  // The clock is not advanced here, so the text can reach the store only through the closing
  // itself.
  settle();
  EXPECT_NE(stored(note->id)->contentJson.find("Body and more"), std::string::npos);
}

TEST_F(NoteSheetTest, AProjectDeletedFromTheEditorsPickerLeavesNoNoteNamingIt) {
  auto project = projects_->createProject("Garden");
  NoteCopyOptions withProject;
  withProject.projectId = project->id;
  NotePtr note = notes_->createNote(body("Body"), listId_, "Title");
  notes_->updateNote(stored(note->id)->copyWith(withProject));
  // Opens the stored copy, because `note` was returned before the project was set on it.
  NoteDetailSheet& s = open(stored(note->id));
  settle();
  s.projectButton().clicked();
  auto* picker = findInTree<ProjectPickerView>(*overlay_.topModal());
  ASSERT_NE(picker, nullptr);
  picker->deleteProject(project->id);
  // The question about deleting is now the topmost modal, above the picker and the sheet, so the
  // search for its button starts there.
  auto* ok = findInTree<Gtk::Button>(*overlay_.topModal(),
                                     [](Gtk::Button& b) { return b.get_label() == "OK"; });
  ASSERT_NE(ok, nullptr);
  ok->clicked();
  EXPECT_EQ(projects_->projectById(project->id), nullptr);
  EXPECT_EQ(stored(note->id)->projectId, std::nullopt);

  // The editor forgot it too: its next save does not bring it back.
  s.titleField().set_text("Title B");
  time_.advance(900ms);
  EXPECT_EQ(stored(note->id)->title, "Title B");
  EXPECT_EQ(stored(note->id)->projectId, std::nullopt);
}

TEST_F(NoteSheetTest, DeletedElsewhereWritesNothingUntilRestored) {
  NotePtr note = notes_->createNote(body("Body"), listId_, "Title");
  NoteDetailSheet& s = open(note);
  settle();
  // The note stays in the store with `deletedAt` set, and the open sheet shows its banner at once,
  // without settle() or any time passing.
  notes_->deleteNote(note->id);
  EXPECT_TRUE(s.deletedBannerShown());
  EXPECT_TRUE(s.restoreButton().get_visible());

  s.titleField().set_text("Edited");
  time_.advance(900ms);
  // The edit stays in the sheet's field, but neither the elapsed delay nor an explicit save writes
  // it while the note is deleted.
  EXPECT_EQ(stored(note->id)->title, "Title");
  EXPECT_EQ(s.save(false), DetailSheetSaveResult::nothing);

  s.restoreButton().clicked();
  EXPECT_FALSE(s.deletedBannerShown());
  EXPECT_FALSE(stored(note->id)->deletedAt);
  // Restoring by itself brings back the old title. The edit made while the note was deleted
  // follows with an autosave 900 ms later.
  time_.advance(900ms);
  EXPECT_EQ(stored(note->id)->title, "Edited");
}

// A press in the editor that the text view lets pass reaches the sheet's route with the
// coordinates of the editor's window: still inside the sheet.
TEST_F(NoteSheetTest, APressInTheEditorKeepsTheSheetOpen) {
  NoteDetailSheet& s = open(notes_->createNote(body("Text"), listId_, "Title"));
  settle();
  ASSERT_TRUE(waitUntil([&] { return s.editor().get_mapped(); }));
  // Small coordinates are the telling case: read as positions in the overlay, they would point
  // near its corner and not at the editor.
  pressAt(s.editor(), 4, 4);
  pumpEvents();
  EXPECT_TRUE(handle_->isOpen());
}

// After a choice in a toolbar menu the keys write the text again (a space or Enter no longer
// reopens the menu); Enter below the heading starts a plain line, where "- " starts a list.
TEST_F(NoteSheetTest, AfterAToolbarMenuTheKeysWriteTheText) {
  NoteDetailSheet& s = open(notes_->createNote(body("Plan"), listId_, "Title"));
  settle();
  ASSERT_TRUE(waitUntil([&] { return s.editor().get_mapped(); }));
  s.controller().setSelection(TextSelection::collapsed(4));
  // Gives a predicate on the accessible name. The inner lambda copies the string, since it
  // outlives the argument it was made from.
  auto named = [](const std::string& name) {
    return [name](Gtk::Widget& w) { return w.get_accessible()->get_name() == name; };
  };
  auto* heading = findInTree<Gtk::Button>(s, named("Heading"));
  ASSERT_NE(heading, nullptr);
  // With the focus on the button first, the later focus check proves that the choice in the menu
  // moved it back to the editor.
  heading->grab_focus();
  heading->clicked();
  pumpEvents();
  // A popup menu is attached to its button and is not among its children, so a tree search from
  // the button would miss it. GTK owns the returned list; it must not be freed.
  GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(heading->gobj()));
  ASSERT_NE(menus, nullptr);
  Gtk::Menu* menu = Glib::wrap(GTK_MENU(menus->data));
  auto* h1 = findInTree<Gtk::MenuItem>(*menu, named("Heading 1"));
  ASSERT_NE(h1, nullptr);
  // TRUE makes the menu close after the item is activated, as it does for a user's click.
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu->gobj()), GTK_WIDGET(h1->gobj()), TRUE);
  pumpEvents();
  EXPECT_TRUE(s.editor().is_focus());
  // The dash and the space are used up by the shortcut: of the four keys only "a" is left as text,
  // on a bulleted line.
  for (guint key : {GDK_KEY_Return, GDK_KEY_minus, GDK_KEY_space, GDK_KEY_a}) {
    pressKey(key);
    pumpEvents();
  }
  EXPECT_TRUE(sameDocument(
      s.controller().document(),
      NoteDelta::parse(
          R"([{"insert":"Plan"},{"insert":"\n","attributes":{"heading":1}},{"insert":"a"},{"insert":"\n","attributes":{"block":"ul"}}])")))
      << s.controller().document().toJson();
}

// Each line shortcut typed with the keys at the start of the line below a heading turns that line
// into its format; the heading keeps its own line.
TEST_F(NoteSheetTest, EveryLineShortcutWorksAsTyped) {
  struct Case {
    const char* name;
    std::vector<guint> keys;
    // Pasted as it is into the expected JSON after `"attributes":`, so it must be a complete
    // object.
    const char* line;  // the attributes of the second line
  };
  const Case cases[] = {
      {"- ", {GDK_KEY_minus, GDK_KEY_space}, R"({"block":"ul"})"},
      {"1. ", {GDK_KEY_1, GDK_KEY_period, GDK_KEY_space}, R"({"block":"ol"})"},
      {"[ ] ",
       {GDK_KEY_bracketleft, GDK_KEY_space, GDK_KEY_bracketright, GDK_KEY_space},
       R"({"block":"cl"})"},
      {"> ", {GDK_KEY_greater, GDK_KEY_space}, R"({"block":"quote"})"},
      {"## ", {GDK_KEY_numbersign, GDK_KEY_numbersign, GDK_KEY_space}, R"({"heading":2})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoteDetailSheet& s = open(notes_->createNote(
        R"([{"insert":"Plan"},{"insert":"\n","attributes":{"heading":1}}])", listId_, "Title"));
    settle();
    ASSERT_TRUE(waitUntil([&] { return s.editor().get_mapped(); }));
    s.editor().grab_focus();
    s.controller().setSelection(TextSelection::collapsed(4));
    // The cursor starts at 4, the end of "Plan", so Return opens the second line. For "- " the
    // whole sequence is Return, minus, space, a; the final letter shows that typing goes on inside
    // the new format.
    std::vector<guint> keys = {GDK_KEY_Return};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    keys.push_back(GDK_KEY_a);
    for (guint key : keys) {
      pressKey(key);
      pumpEvents();
    }
    EXPECT_TRUE(sameDocument(
        s.controller().document(),
        NoteDelta::parse(
            std::string(
                R"([{"insert":"Plan"},{"insert":"\n","attributes":{"heading":1}},{"insert":"a"},{"insert":"\n","attributes":)") +
            c.line + "}]")))
        << s.controller().document().toJson();
    // The next round finds its sheet through the topmost modal, so the old one must have left the
    // overlay first.
    handle_->close();
    ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  }
}

TEST_F(NoteSheetTest, NewNoteIsWrittenOnClosingOnlyWithATitle) {
  handle_ = NoteDetailSheet::showNew(pageButton_, services(), listId_);
  NoteDetailSheet& s = sheet();
  EXPECT_TRUE(waitUntil([&] { return s.titleField().is_focus(); }));  // typing starts there
  EXPECT_FALSE(s.hasUnsavedChanges());
  s.controller().replaceText(0, 0, "Text");
  // A body alone is not enough: save(true) answers `nothing` and leaves the sheet open for more
  // typing.
  EXPECT_EQ(s.save(true), DetailSheetSaveResult::nothing);
  s.titleField().set_text("  New one ");
  s.chooseColor(3);
  // Edits to a note that does not exist yet start no autosave timer, unlike those to a stored
  // note. The explicit save below is its first write.
  EXPECT_FALSE(s.autoSavePending());
  EXPECT_EQ(s.save(true), DetailSheetSaveResult::saved);
  EXPECT_FALSE(handle_->isOpen());
  // Exactly one note shows that the refused save did not create one, and the stored title has lost
  // its surrounding spaces.
  auto created = notes_->notesForList(listId_);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created.front()->title, "New one");
  EXPECT_EQ(created.front()->backgroundColorKey, 3);
  EXPECT_NE(created.front()->contentJson.find("Text"), std::string::npos);
}

// Nobody is left to answer whether to discard it: a body without a title is kept as it is.
TEST_F(NoteSheetTest, ANewNoteWithoutATitleIsKeptWhenTheWindowGoes) {
  handle_ = NoteDetailSheet::showNew(pageButton_, services(), listId_);
  NoteDetailSheet& s = sheet();
  s.controller().replaceText(0, 0, "Only a body");
  overlay_.windowClosing();
  // The one modal counted is the sheet itself.
  EXPECT_EQ(overlay_.modalCount(), 1) << "no question opened";
  auto created = notes_->notesForList(listId_);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created.front()->title, "");
  EXPECT_NE(created.front()->contentJson.find("Only a body"), std::string::npos);
}

TEST_F(NoteSheetTest, ANewNoteIsFilledFromANoteTemplateAndSavedWithIt) {
  // The sheet gets a pointer to this local provider, so it has to be closed before the test body
  // ends; the successful save(true) below does that.
  TemplatesProvider templates(std::make_unique<ItemTemplatesRepository>(*store_));
  templates.init();
  NoteTemplatePayload filled;
  filled.title = "Minutes";
  filled.contentJson = body("Agenda");
  filled.importance = TaskImportance::high;
  filled.colorKey = 5;
  auto meeting = templates.save(TemplateModule::note, "Meeting", filled.encode());
  // A default payload has neither title nor colour, which lets the test tell the fields that are
  // kept from those that are cleared.
  auto untitled = templates.save(TemplateModule::note, "Body only", NoteTemplatePayload{}.encode());
  auto task = templates.save(TemplateModule::task, "A task", "{}");

  NoteDetailServices withTemplates = services();
  withTemplates.templates = &templates;
  handle_ = NoteDetailSheet::showNew(pageButton_, withTemplates, listId_);
  NoteDetailSheet& s = sheet();
  s.applyTemplate(task->id);  // a task template fills nothing in a note
  EXPECT_EQ(s.titleField().get_text(), "");
  EXPECT_EQ(snackText(), "");

  s.applyTemplate(meeting->id);
  EXPECT_EQ(s.titleField().get_text(), "Minutes");
  EXPECT_EQ(s.colorKey(), 5);
  EXPECT_EQ(snackText(), "Filled in from \u201cMeeting\u201d");
  s.titleField().set_text("Minutes of Monday");
  s.applyTemplate(untitled->id);  // an empty title leaves the typed one
  EXPECT_EQ(s.titleField().get_text(), "Minutes of Monday");
  // Colour follows another rule than the title: a template without one clears the colour set
  // earlier.
  EXPECT_EQ(s.colorKey(), std::nullopt);
  // Filling again brings back the importance and the body that are checked after the save. It also
  // puts "Minutes" in the title, which is why the longer title is typed once more.
  s.applyTemplate(meeting->id);
  s.titleField().set_text("Minutes of Monday");

  EXPECT_EQ(s.save(true), DetailSheetSaveResult::saved);
  auto created = notes_->notesForList(listId_);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created.front()->title, "Minutes of Monday");
  EXPECT_EQ(created.front()->importance, TaskImportance::high);
  EXPECT_NE(created.front()->contentJson.find("Agenda"), std::string::npos);
}

// Writes a picture in a single colour and returns the path, so that the call can stand as an
// argument. The fill value is RGBA; the pixbuf has no alpha channel, so its last byte has no
// effect.
std::filesystem::path writePng(const std::filesystem::path& path, int width, int height) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, width, height);
  pixbuf->fill(0x3366ccff);
  pixbuf->save(path.string(), "png");
  return path;
}

TEST_F(NoteSheetTest, PictureIsInsertedResizedRotatedAndSavedAsData) {
  NotePtr note = notes_->createNote(body("Above"), listId_, "Pictures");
  NoteDetailSheet& s = open(note);
  settle();
  s.controller().setSelection(TextSelection::collapsed(5));
  s.insertImageFile(writePng(tempPath() / "blue.png", 40, 30));
  // Chosen at the end of "Above", the picture stands on the next line, as the editor shows it.
  ASSERT_TRUE(waitUntil([&] { return noteImageAt(s.controller(), 6).has_value(); }));
  // Reading and encoding the file end after insertImageFile() has returned, hence the wait above;
  // by the time the picture is in the document the sheet no longer counts as inserting.
  EXPECT_FALSE(s.insertingImage());
  // A picture counts as one character: "Above" takes 0 to 4, its line break 5, the picture 6 and
  // the picture's own line break 7, which puts the cursor at 8.
  EXPECT_EQ(s.controller().textBetween(0, 6), u"Above\n");
  EXPECT_EQ(s.controller().selection(), TextSelection::collapsed(8));  // below the picture
  // Having the embed in the document is not yet having it on screen. The view may be missing at
  // first and then still be loading, so both are checked on each pass.
  ASSERT_TRUE(waitUntil([&] {
    auto* view = s.imageEmbedAt(6);
    return view && view->showsPicture();
  }));
  pumpEvents();
  EXPECT_TRUE(s.imageEmbedAt(6)->pictureArea().get_mapped());
  EXPECT_EQ(s.imageEmbedAt(6)->get_accessible()->get_name(), "Picture");

  // Dragged 100 to the right on its right handle, then rotated four times over.
  s.beginImageDrag(ImageDragKind::resizeRight, 6, 10, 10, 7, NoteImageLayout{320, 220, 0, 0});
  EXPECT_EQ(s.selectedImage(), 6u);
  // The pointer with id 7 went down at x = 10 and ends at x = 110, so the width becomes 320 + 100
  // = 420. It also moves 30 down, but the right handle leaves the height at 220.
  s.updateImageDrag(60, 40, 7);
  s.updateImageDrag(500, 500, 8);  // another pointer: ignored
  s.updateImageDrag(110, 40, 7);
  s.endImageDrag(7);
  EXPECT_FALSE(s.imageDragRunning());
  auto embed = noteImageAt(s.controller(), 6);
  ASSERT_TRUE(embed);
  EXPECT_EQ((*embed)["width_px"].get<double>(), 420.0);
  EXPECT_EQ((*embed)["height_px"].get<double>(), 220.0);
  // The stored turns run 1, 2, 3 and then 0: a full circle wraps around and does not count on to
  // 4.
  for (int turn = 1; turn <= 4; ++turn) {
    s.rotateImage(6);
    EXPECT_EQ((*noteImageAt(s.controller(), 6))["rotation_quarter_turns"].get<int>(), turn % 4);
  }

  time_.advance(900ms);
  const std::string saved = stored(note->id)->contentJson;
  // The picture is kept inside the body as a data address, so the saved note does not depend on
  // blue.png.
  EXPECT_NE(saved.find(R"("source_type":"data","source":"data:image/png;base64,)"),
            std::string::npos);
  EXPECT_NE(saved.find(R"("width_px":420)"), std::string::npos);

  // Removing takes out exactly the picture and clears the selection.
  const size_t length = s.controller().length();
  s.removeImage(6);
  // One character less means that the line break after the picture stays.
  EXPECT_EQ(s.controller().length(), length - 1);
  EXPECT_FALSE(s.selectedImage());
  EXPECT_FALSE(noteImageAt(s.controller(), 6));
}

// Each way a picture cannot be shown gives the placeholder, with its text for the pointer and for
// screen readers.
using NoteImageEmbedViewTest = UiTest;

TEST_F(NoteImageEmbedViewTest, APictureThatCannotBeShownSaysSo) {
  auto host = std::make_shared<NoteImageEmbedHost>();
  host->unavailableText = "Picture not available on this device";
  host->pictureText = "Picture";
  // No path resolves, so the "file" source ends at the placeholder whatever is on the disk.
  host->resolveFile = [](const std::string&) { return std::nullopt; };
  const std::vector<NoteImageEmbed> sources = {
      {"data", "not a data address"},
      {"data", "data:image/png;base64,AAAA"},  // decoded on a worker, then found wanting
      {"file", "/elsewhere/picture.png"},
      {"url", "https://example.org/picture.png"}};
  for (const NoteImageEmbed& source : sources) {
    SCOPED_TRACE(source.sourceType + " " + source.source);
    // The window takes over the managed view and goes at the end of each round, so every source
    // starts with a fresh view.
    auto* view = Gtk::manage(new NoteImageEmbedView(source, host));
    Gtk::Window window;
    window.add(*view);
    ASSERT_TRUE(waitUntil([&] { return !view->pictureLoading(); }));
    EXPECT_FALSE(view->showsPicture());
    EXPECT_EQ(view->get_tooltip_text(), host->unavailableText);
    EXPECT_EQ(view->get_accessible()->get_name(), host->unavailableText);
  }
}

TEST_F(NoteSheetTest, RefusedPicturesLeaveTheBodyAndSayWhy) {
  NotePtr note = notes_->createNote(body("Text"), listId_, "Title");
  NoteDetailSheet& s = open(note);
  settle();
  const std::string before = s.controller().document().toJson();

  // One byte above 40 MiB: refused without being read (the file is sparse).
  const auto big = tempPath() / "big.png";
  { std::ofstream(big).put('x'); }
  // Only one byte was written; resizing extends the file to just over the limit without filling it
  // with data.
  std::filesystem::resize_file(big, kLargestNoteImageInput + 1);
  s.insertImageFile(big);
  // Checked without waiting, because the size is refused before any work is handed off. The
  // unreadable file below has to be tried first, so its message is waited for.
  EXPECT_EQ(snackText(), catalog_.l10n().noteImageTooLarge());
  EXPECT_FALSE(s.insertingImage());

  const auto text = tempPath() / "notes.png";
  { std::ofstream(text) << "not a picture at all"; }
  s.insertImageFile(text);
  ASSERT_TRUE(waitUntil([&] { return snackText() == catalog_.l10n().noteImageUnreadable(); }));
  EXPECT_FALSE(s.insertingImage());
  // Compares the whole document, so even a stray line break left by either refused picture would
  // show.
  EXPECT_EQ(s.controller().document().toJson(), before);
}

TEST_F(NoteSheetTest, TagPickerCreatesNoteTagsAndAnswersTheChoice) {
  NotePtr note = notes_->createNote(body("Body"), listId_, "Title");
  NoteDetailSheet& s = open(note);
  settle();
  s.tagsButton().clicked();
  auto* picker = findInTree<TagPickerDialog>(*overlay_.topModal());
  ASSERT_NE(picker, nullptr);
  picker->newTagField().set_text("  Work ");
  // The tag is in the provider at once, trimmed, before the dialog is confirmed. It is also
  // ticked: confirm() answers with it although nothing else was selected.
  picker->addTag();
  ASSERT_EQ(notes_->tags().size(), 1u);
  EXPECT_EQ(notes_->tags().front()->name, "Work");
  picker->confirm();
  settle();
  ASSERT_EQ(s.tagIds().size(), 1u);
  EXPECT_EQ(s.tagIds().front(), notes_->tags().front()->id);
  EXPECT_EQ(s.tagsButton().get_tooltip_text(), "Tags: 1");
  time_.advance(900ms);
  // Confirming the picker counts as an edit, so the choice is saved by the same 900 ms autosave as
  // typed text.
  EXPECT_EQ(stored(note->id)->tagIds, s.tagIds());
}

// The editing helpers behind the toolbar, the emoji button and dictation.
TEST(NoteEditorEdits, ToolbarEmojiAndDictation) {
  RichTextController c(NoteDelta::parse(body("Hello")), noteEditorAutoFormats());
  // Covers "Hello" without its line break. The same toggle call sets the format when the selection
  // lacks it and removes it when present.
  c.setSelection({0, 5});
  toggleNoteAttribute(c, "b", "true");
  EXPECT_TRUE(isNoteAttributeActive(c, "b", "true"));
  toggleNoteAttribute(c, "b", "true");
  EXPECT_FALSE(isNoteAttributeActive(c, "b", "true"));

  // Heading and indent belong to the line and not to the selected characters, so they are read
  // back with lineAttributesAt().
  applyNoteHeading(c, 2);
  EXPECT_EQ(c.lineAttributesAt(0).integer("heading"), 2);
  applyNoteHeading(c, std::nullopt);
  EXPECT_FALSE(c.lineAttributesAt(0).has("heading"));

  const std::string unchanged = c.document().toJson();
  changeNoteIndent(c, false);  // nothing to decrease
  EXPECT_EQ(c.document().toJson(), unchanged);
  // The indent goes 1, 2, 1 and then disappears: at zero the attribute is removed instead of being
  // stored as 0.
  changeNoteIndent(c, true);
  changeNoteIndent(c, true);
  EXPECT_EQ(c.lineAttributesAt(0).integer("indent"), 2);
  changeNoteIndent(c, false);
  changeNoteIndent(c, false);
  EXPECT_FALSE(c.lineAttributesAt(0).has("indent"));

  // A selection past the end is capped before the closing newline.
  insertNoteText(c, TextSelection::collapsed(99), "🙂");
  // "Hello" and its line break make 6 characters, so 99 is capped to 5. The emoji takes two UTF-16
  // units, which puts the cursor at 7.
  EXPECT_EQ(c.plainText(), "Hello🙂\n");
  EXPECT_EQ(c.selection(), TextSelection::collapsed(7));

  NoteDictation dictation;
  c.setSelection(TextSelection::collapsed(5));
  EXPECT_EQ(dictation.prefix(c), "");
  // Every write brings the whole phrase heard so far and replaces the previous one. Adding them up
  // would give "Hello one one two".
  dictation.write(c, " one");
  dictation.write(c, " one two");
  EXPECT_EQ(c.plainText(), "Hello one two🙂\n");
}

// A picture is a plain line of its own wherever the cursor stands; the line it leaves keeps its
// format. One undo step takes it out.
TEST(NoteEditorEdits, APictureIsALineOfItsOwn) {
  const std::string uri = "data:image/png;base64,AAAA";
  // `P` stands for the picture the sheet inserts.
  auto withPicture = [&](const std::string& json) {
    // Swaps each placeholder for the embed that newNoteImageEmbed() builds, so the expected
    // documents can spell out positions and line formats without repeating the picture's fields.
    NoteDelta doc = NoteDelta::parse(json);
    for (DeltaOp& op : doc.mutableOps())
      if (op.embedType() == "P") op = DeltaOp::embed(newNoteImageEmbed(uri));
    return doc;
  };
  const std::string P = R"({"insert":{"_type":"P"}})";
  struct Case {
    const char* name;
    std::string before;
    TextSelection selection;
    std::string after;
    // The start of the line below the picture. For "Some ideas" the line break is at 10, the
    // picture at 11 and its own line break at 12, so the cursor is at 13. Replacing "bc" in "a bc
    // d" leaves two characters, then 2, 3 and 4 are taken and the cursor is at 5.
    size_t cursor;
  };
  const Case cases[] = {
      {"end of a line", body("Some ideas"), TextSelection::collapsed(10),
       R"([{"insert":"Some ideas\n"},)" + P + R"(,{"insert":"\n\n"}])", 13},
      {"end of a heading", R"([{"insert":"Ideas"},{"insert":"\n","attributes":{"heading":2}}])",
       TextSelection::collapsed(5),
       R"([{"insert":"Ideas"},{"insert":"\n","attributes":{"heading":2}},)" + P +
           R"(,{"insert":"\n\n"}])",
       8},
      {"start of a line", body("Ideas"), TextSelection::collapsed(0),
       "[" + P + R"(,{"insert":"\nIdeas\n"}])", 2},
      {"middle of a list item",
       R"([{"insert":"onetwo"},{"insert":"\n","attributes":{"block":"ul"}}])",
       TextSelection::collapsed(3),
       R"([{"insert":"one"},{"insert":"\n","attributes":{"block":"ul"}},)" + P +
           R"(,{"insert":"\n"},{"insert":"two"},)"
           R"({"insert":"\n","attributes":{"block":"ul"}}])",
       6},
      {"over a selection", body("a bc d"), TextSelection{2, 4},
       R"([{"insert":"a \n"},)" + P + R"(,{"insert":"\n d\n"}])", 5},
  };
  for (const Case& c : cases) {
    // A controller for each case keeps the undo history to this one insertion.
    RichTextController controller(NoteDelta::parse(c.before), noteEditorAutoFormats());
    controller.setSelection(c.selection);
    insertNoteImage(controller, uri);
    EXPECT_TRUE(sameDocument(controller.document(), withPicture(c.after)))
        << c.name << ": " << controller.document().toJson();
    EXPECT_EQ(controller.selection(), TextSelection::collapsed(c.cursor)) << c.name;
    // A single undo also brings back the selected text that the picture replaced, and joins the
    // list item that it split.
    controller.undo();
    EXPECT_TRUE(sameDocument(controller.document(), NoteDelta::parse(c.before))) << c.name;
  }
}

TEST(NoteEditorEdits, PictureLayoutClampsWhatIsShown) {
  // The rows show one limit after another. A width of 1000 is cut to the line's 600. Heights stay
  // within 60 and 800, and the vertical offset stops at 1000. A picture 320 wide on a line of 600
  // can move right by at most 600 - 320 = 280. On a line of 60 the minimum width of 80 wins, so
  // the picture is wider than its line.
  struct Case {
    double width, height, x, y, line;
    NoteImageLayout shown;
  } cases[] = {
      {1000, 220, 0, 0, 600, {600, 220, 0, 0}},
      {320, 10, -50, 2000, 600, {320, 60, 0, 1000}},
      {320, 900, 500, 5, 600, {320, 800, 280, 5}},
      {40, 220, 0, 0, 60, {80, 220, 0, 0}},
  };
  for (const Case& c : cases) {
    NoteImageLayout got = layoutNoteImage(c.width, c.height, c.x, c.y, c.line);
    EXPECT_EQ(got.width, c.shown.width);
    EXPECT_EQ(got.height, c.shown.height);
    EXPECT_EQ(got.offsetX, c.shown.offsetX);
    EXPECT_EQ(got.offsetY, c.shown.offsetY);
  }
  // Stored sizes are clamped, offsets are not.
  RichTextController c(NoteDelta::parse(body("x")));
  c.setSelection(TextSelection::collapsed(0));
  insertNoteImage(c, "data:image/png;base64,AAAA");
  // A width of 5000 is stored as 900 and a height of 1 as 60, while the offset of -30 is kept as
  // given. Only layoutNoteImage() brings an offset into range, when the picture is shown.
  editNoteImage(c, 0, {.width = 5000.0, .height = 1.0, .offsetX = -30.0});
  auto embed = noteImageAt(c, 0);
  ASSERT_TRUE(embed);
  EXPECT_EQ((*embed)["width_px"].get<double>(), 900.0);
  EXPECT_EQ((*embed)["height_px"].get<double>(), 60.0);
  EXPECT_EQ((*embed)["offset_x"].get<double>(), -30.0);
  // Offset 1 is the line break after the picture, so the edit is refused with false.
  EXPECT_FALSE(editNoteImage(c, 1, {.width = 100.0}));  // not a picture there
}

}  // namespace
}  // namespace quorvel::testing
