// The document sheet: the preview by file type and state, the audio button, the snapshot that
// decides whether closing writes, the save onto the stored document, and the documents tag picker.
#include "app/ui/views/documents/document_detail_sheet.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmock/gmock.h>

#include "app/common/files/text_preview.h"
#include "app/common/idle_holds.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/field_hints.h"
#include "app/ui/components/sheets/tag_picker_dialog.h"
#include "app/ui/components/tasks/task_detail_state.h"
#include "app/ui/views/documents/documents_tag_picker_dialog.h"
#include "tests/ui/documents/documents_fixture.h"
#include "toolkit/facades/audio_player_facade.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ui::DocumentDetailSheet;
using State = DocumentDetailSheet::PreviewState;

// Players that note what they are asked and finish when the test says so.
struct FakeAudio : AudioPlayerFacade {
  // The player writes into its owner by reference, so the list of calls can still be read after
  // the sheet has let the player go.
  struct Player : AudioPlayer {
    explicit Player(FakeAudio& owner) : owner(owner) {}
    // Reports success before it returns. The tests can therefore check audioPlaying() right after
    // a click or toggle, with no wait in between.
    void playFile(const std::string& path, std::function<void(Error)> done) override {
      owner.calls.push_back("play " + std::filesystem::path(path).filename().string());
      done(std::nullopt);
    }
    void playBytes(std::vector<std::uint8_t>, std::function<void(Error)> done) override {
      owner.calls.push_back("play bytes");
      done(std::nullopt);
    }
    void pause() override { owner.calls.push_back("pause"); }
    // The listener is kept in the owner so that a test can end the sound itself by calling
    // complete().
    void setCompletionListener(std::function<void()> listener) override {
      owner.complete = std::move(listener);
    }
    // Release drops the listener too, so nothing kept here can call back into a sheet that has
    // closed.
    void release() override {
      owner.calls.push_back("release");
      owner.complete = nullptr;
    }
    FakeAudio& owner;
  };
  std::unique_ptr<AudioPlayer> createPlayer() override { return std::make_unique<Player>(*this); }
  std::vector<std::string> calls;
  std::function<void()> complete;
};

class DocumentSheetTest : public DocumentsViewTest {
 protected:
  void SetUp() override {
    DocumentsViewTest::SetUp();
    startDocuments();
    show();
  }
  // handle_ is a member and would otherwise live until the fixture is destroyed, after the base
  // TearDown has run. The reset lets it go while the base fixture is still set up.
  void TearDown() override {
    handle_.reset();
    DocumentsViewTest::TearDown();
  }

  // Opens the sheet from the page button and finds it inside the modal. With waitForFile it
  // returns once the three in-between states are past; without it a test can still see
  // State::preparing. State::text may come with only the start of a long text, so the test for
  // that waits further. The reference is good only while the sheet exists.
  DocumentDetailSheet& open(const DocumentPtr& document, bool waitForFile = true) {
    ui::DocumentDetailServices services{*documents_, catalog_, projects_.get()};
    services.audio = audio_;
    services.idleHolds = &holds_;
    // Reads session_ at the time of the call, so the sheet sees what the test has set by then.
    services.session = [this] { return session_; };
    handle_ = DocumentDetailSheet::show(pageButton_, services, document);
    // Remembered so that a test can tell a second dialog on top of the sheet: modal() then differs
    // from sheetModal_.
    sheetModal_ = modal();
    auto* sheet = findIn<DocumentDetailSheet>(*sheetModal_);
    EXPECT_NE(sheet, nullptr);
    if (waitForFile) {
      EXPECT_TRUE(waitUntil([&] {
        const State state = sheet->previewState();
        return state != State::preparing && state != State::textLoading &&
               state != State::pictureLoading;
      }));
    }
    return *sheet;
  }
  bool isOpen() const { return handle_ && handle_->isOpen(); }
  // Closes through the handle and not through the close button, which the tests of saving tap
  // themselves. On a sheet already closed it only settles.
  void closeSheet() {
    if (handle_ && handle_->isOpen()) handle_->close(std::nullopt);
    settle();
  }
  // An empty name means that the preview has no button.
  std::string actionName(DocumentDetailSheet& sheet) {
    Gtk::Button* action = sheet.preview().action();
    return action ? ui::accessibleName(*action) : std::string();
  }
  // A document whose file only the server has.
  DocumentPtr serverOnly(const std::string& fileName) {
    DocumentPtr added = add(fileName, "%PDF");
    // Edits a copy, because the stored item is shared. Without a local path but with a storage
    // path the sheet shows State::notOnDevice and a download button; the 2048 bytes come out as
    // "2.0 KB" in that button's name.
    auto copy = std::make_shared<DocumentItem>(*added);
    copy->filePath.clear();
    copy->storagePath = "uploads/" + fileName;
    copy->fileSize = 2048;
    documents_->repository().updateItem(copy);
    return stored(added->id);
  }
  std::string png(int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    // A new pixbuf has undefined pixels, so it is filled before it is encoded.
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* bytes = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, "png", nullptr, nullptr);
    // Built with the explicit size, since PNG data contains zero bytes and a plain C string would
    // end at the first one.
    std::string out(bytes, size);
    g_free(bytes);
    g_object_unref(pixbuf);
    return out;
  }

  std::shared_ptr<FakeAudio> audio_ = std::make_shared<FakeAudio>();
  // The sheet gets a pointer to this, so it is declared before handle_ and destroyed after it.
  IdleHolds holds_;
  // Empty means signed out, which is how each test starts.
  std::optional<std::pair<std::string, std::string>> session_;
  std::shared_ptr<DialogHandle<bool>> handle_;
  // Not owned. It belongs to the sheet opened last.
  Gtk::Widget* sheetModal_ = nullptr;
};

TEST_F(DocumentSheetTest, PreviewByFileTypeAndContent) {
  struct Case {
    std::string fileName;
    std::string content;
    State state;
    std::string shown;  // the text shown, else the card's subtitle
  };
  // The text is shown trimmed, so "  hello world\n" gives "hello world" and a file of only white
  // space counts as empty. SERVER.LOG shows that the case of the extension does not matter. The
  // lone byte E9 is not valid UTF-8 and is shown as the replacement character, EF BF BD.
  const std::vector<Case> cases = {
      {"notes.txt", "  hello world\n", State::text, "hello world"},
      {"SERVER.LOG", "started", State::text, "started"},
      {"data.json", "{\"a\": 1}", State::text, "{\"a\": 1}"},
      {"blank.md", " \n\t ", State::textEmpty, "No preview available"},
      {"empty.csv", "", State::textEmpty, "No preview available"},
      {"latin1.txt", "caf\xE9!", State::text, "caf\xEF\xBF\xBD!"},
      {"report.pdf", "%PDF-1.4", State::generic, "application/pdf"},
      {"clip.mp4", "....", State::generic, "video/mp4"},
      {"broken.png", "not a picture", State::pictureBroken, "image/png"},
      {"photo.png", png(400, 100), State::picture, ""},
      {"memo.wav", "RIFF....WAVE", State::audio, "audio/wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    DocumentDetailSheet& sheet = open(add(c.fileName, c.content));
    EXPECT_EQ(sheet.previewState(), c.state);
    if (c.state == State::text) {
      EXPECT_EQ(sheet.preview().text(), c.shown);
    } else if (c.state != State::picture) {
      EXPECT_EQ(sheet.preview().subtitle(), c.shown);
    }
    if (c.state == State::pictureBroken) {
      EXPECT_EQ(sheet.preview().icon(), "broken_image");
    }
    if (c.state == State::picture) {
      // The test picture is 400 by 100, lower than the 220 of the area, so it must keep its height
      // of 100 and may not grow wider than 400.
      auto picture = sheet.preview().picture();
      ASSERT_TRUE(picture);
      // Decoded no larger than the area it covers: 220 high, cut from the middle.
      EXPECT_EQ(picture->get_height(), 100);
      EXPECT_LE(picture->get_width(), 400);
    }
    // Of these files only the sound has a button; a broken picture or a generic file has none.
    EXPECT_EQ(actionName(sheet), c.state == State::audio ? "Play" : "");
    closeSheet();
  }
}

TEST_F(DocumentSheetTest, LongTextArrivesWholeUpToItsBound) {
  // A first line longer than the start shown at once, cut between two- and three-byte
  // characters; a line longer than any later slice; past the bound.
  std::string content;
  // Each round adds one two-byte and one three-byte character, so the line has 2400 characters in
  // 6000 bytes and a cut at a byte count can fall inside a character.
  for (int i = 0; i < 1200; ++i) content += "\xC3\xA9\xE6\x97\xA5";
  content += "\n";
  for (int i = 0; content.size() < 100 * 1024; ++i) content += "line " + std::to_string(i) + "\n";
  // 40 KiB without a line break, so a slice within it finds no line end to stop at.
  content += std::string(40 * 1024, 'x') + "\n";
  while (content.size() < 300 * 1024) content += "end \xE7\xB5\x82\n";
  // The expected text comes from textPreviewOf, so the bound is not repeated here.
  const std::string expected = textPreviewOf(content);
  DocumentPtr document = add("long.log", content);
  // Closing in the middle of the loading must neither disturb the closed sheet nor leave anything
  // behind for the next one, which has to show the whole text from its start.
  open(document);
  closeSheet();  // before the rest came

  DocumentDetailSheet& sheet = open(document);
  EXPECT_EQ(sheet.previewState(), State::text);
  // The buffer's size counts characters. The byte length would be larger, and the wait below would
  // never be met.
  const auto characters = g_utf8_strlen(expected.c_str(), -1);
  Glib::RefPtr<Gtk::TextBuffer> buffer = sheet.preview().textView().get_buffer();
  // The rest is appended below the text view's own line measuring, slow in the sanitized build.
  ASSERT_TRUE(waitUntil([&] { return buffer->size() >= characters; }, std::chrono::seconds(60)));
  // The wait asks for at least the expected length, so text appended twice shows up here as a
  // difference.
  EXPECT_EQ(sheet.preview().text(), expected);
  EXPECT_LE(sheet.preview().get_allocated_height(), ui::DocumentSheetPreview::kTextHeight);
}

TEST_F(DocumentSheetTest, PreparingThenAServerOnlyFileSignedOutAndIn) {
  DocumentPtr remote = serverOnly("remote.pdf");
  // Does not wait, so that the first state can be checked before the event loop moves the sheet
  // on.
  DocumentDetailSheet& first = open(remote, false);
  EXPECT_EQ(first.previewState(), State::preparing);
  EXPECT_EQ(first.preview().subtitle(), "application/pdf");
  ASSERT_TRUE(waitUntil([&] { return first.previewState() == State::notOnDevice; }));
  EXPECT_EQ(first.preview().subtitle(), "Not on this device");
  EXPECT_EQ(actionName(first), "remote.pdf: 2.0 KB");
  // Signed out the download button does nothing.
  first.preview().action()->clicked();
  settle();
  // Still the sheet's own modal: no download dialog has come up over it.
  EXPECT_EQ(modal(), sheetModal_);
  closeSheet();

  // Nothing on the server either: the media type, no button.
  auto local = std::make_shared<DocumentItem>(*remote);
  local->storagePath.clear();
  documents_->repository().updateItem(local);
  DocumentDetailSheet& bare = open(stored(remote->id));
  // The state is the same as with a file on the server, so only the subtitle and the missing
  // button tell the two apart.
  EXPECT_EQ(bare.previewState(), State::notOnDevice);
  EXPECT_EQ(bare.preview().subtitle(), "application/pdf");
  EXPECT_EQ(bare.preview().action(), nullptr);
  closeSheet();

  session_ = std::pair{std::string("token"), std::string("Bearer")};
  // This pointer was read before the storage path was cleared and still carries
  // "uploads/remote.pdf", so the sheet has something to download although the stored item no
  // longer names it.
  open(remote);
  EXPECT_TRUE(waitUntil([&] { return modal() != nullptr && modal() != sheetModal_; }))
      << "the download starts at once";
  // The server has no such file: the report of it ends before the holder it runs on goes.
  EXPECT_TRUE(
      waitUntil([&] { return !backend_.requestsTo("/api/sync/files/report-missing").empty(); }));
  settle();
}

TEST_F(DocumentSheetTest, AudioButtonPlaysPausesAndHoldsTheIdleTimeWhilePlaying) {
  DocumentDetailSheet& sheet = open(add("memo.wav", "RIFF"));
  ASSERT_TRUE(sheet.hasAudioPlayer());
  sheet.preview().action()->clicked();
  EXPECT_TRUE(sheet.audioPlaying());
  EXPECT_TRUE(holds_.active());
  EXPECT_EQ(actionName(sheet), "Pause");
  sheet.preview().action()->clicked();
  EXPECT_FALSE(holds_.active());
  EXPECT_EQ(actionName(sheet), "Play");

  sheet.toggleAudio();
  ASSERT_TRUE(audio_->complete);
  // Stands for the sound reaching its end. The sheet must go back to "Play" without asking the
  // player for anything.
  audio_->complete();
  EXPECT_FALSE(sheet.audioPlaying());
  EXPECT_FALSE(holds_.active()) << "the end of the sound releases the hold";
  EXPECT_EQ(actionName(sheet), "Play");

  sheet.toggleAudio();
  EXPECT_TRUE(holds_.active());
  closeSheet();
  EXPECT_FALSE(holds_.active()) << "closing while it plays releases the hold";
  // Traced: the first click plays, the second pauses, and the toggle plays again. The natural end
  // adds no call, the last toggle plays once more, and closing goes straight to release without a
  // pause. The names after "play " are left open.
  EXPECT_THAT(audio_->calls,
              ElementsAre(::testing::StartsWith("play "), "pause", ::testing::StartsWith("play "),
                          ::testing::StartsWith("play "), "release"));
}

TEST_F(DocumentSheetTest, OnlyARealChangeIsWrittenAndTagOrderCounts) {
  auto home = documents_->createTag("Home");
  auto work = documents_->createTag("Work");
  DocumentPtr document = add("notes.txt", "x");
  documents_->updateMetadata(*document, "",
                             DocumentItemCopyOptions{.tagIds = std::vector{home->id, work->id}});
  // Read back after the tags were written, so that the sheet's snapshot and the version below both
  // start from the stored state.
  document = stored(document->id);
  // The version stands for writes: the same number after closing is taken to mean that none took
  // place.
  const int64_t version = document->version;

  DocumentDetailSheet& sheet = open(document);
  // Goes to high and back to none, so the sheet has to compare values and not merely note that
  // something was touched. The title differs from the stored one only by spaces, which are trimmed
  // before comparing.
  sheet.chooseImportance(TaskImportance::high);
  EXPECT_TRUE(sheet.hasUnsavedChanges());
  sheet.chooseImportance(TaskImportance::none);
  sheet.titleField().set_text("  notes.txt ");
  EXPECT_FALSE(sheet.hasUnsavedChanges()) << "changed back, and trimmed alike";
  sheet.closeButton().tap();
  EXPECT_TRUE(waitUntil([&] { return !isOpen(); }));
  EXPECT_EQ(stored(document->id)->version, version) << "nothing written";

  DocumentDetailSheet& again = open(document);
  // The stored order is home, work. The set is equal, but tagIds is a list and its order is saved.
  again.chooseTags({work->id, home->id});
  EXPECT_TRUE(again.hasUnsavedChanges()) << "the same tags in another order";
  again.notesField().get_buffer()->set_text("  kept notes  ");
  again.chooseColor(3);
  EXPECT_EQ(again.tagsButton().get_tooltip_text(), "Tags: 2");
  again.closeButton().tap();
  EXPECT_TRUE(waitUntil([&] { return !isOpen(); }));
  DocumentPtr saved = stored(document->id);
  EXPECT_THAT(saved->tagIds, ElementsAre(work->id, home->id));
  EXPECT_EQ(saved->notes, "kept notes");
  EXPECT_EQ(saved->backgroundColorKey, 3);

  // No colour clears the key and the tint at once.
  DocumentDetailSheet& third = open(saved);
  ASSERT_NE(third.body(), nullptr);
  EXPECT_TRUE(third.body()->tint().has_value());
  // Key 0 is the choice of no colour. It is stored as an absent key, not as 0.
  third.chooseColor(0);
  EXPECT_FALSE(third.body()->tint().has_value());
  third.closeButton().tap();
  EXPECT_TRUE(waitUntil([&] { return !isOpen(); }));
  EXPECT_FALSE(stored(document->id)->backgroundColorKey.has_value());
}

TEST_F(DocumentSheetTest, ABlankTitleAsksBeforeDiscarding) {
  DocumentPtr document = add("notes.txt", "x");
  DocumentDetailSheet& sheet = open(document);
  // Only spaces, so the title trims to nothing. Closing then neither saves nor discards by itself
  // but asks first.
  sheet.titleField().set_text("   ");
  sheet.chooseImportance(TaskImportance::low);
  sheet.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return modal() != sheetModal_; }));
  press("Keep editing");
  settle();
  EXPECT_TRUE(isOpen());
  // Keeping on editing writes nothing: the stored title is still the old one.
  EXPECT_EQ(stored(document->id)->title, "notes.txt");
}

TEST_F(DocumentSheetTest, TheSaveStartsFromTheStoredDocument) {
  DocumentPtr document = add("notes.txt", "x");
  auto folder = documents_->createFolder("Reports");
  ASSERT_TRUE(folder);

  // Moved elsewhere while open: it stays where it went.
  DocumentDetailSheet& sheet = open(document);
  // The sheet still holds the document with its old folder. A save built from that copy would move
  // it back, so only the edits may be laid over the stored document.
  ASSERT_TRUE(documents_->moveItem(*document, document->listId, folder->id));
  sheet.titleField().set_text("Moved");
  sheet.closeButton().tap();
  EXPECT_TRUE(waitUntil([&] { return !isOpen(); }));
  EXPECT_EQ(stored(document->id)->title, "Moved");
  EXPECT_EQ(stored(document->id)->folderId, folder->id);

  // Deleted elsewhere: not brought back; the sheet says so, and the next close only closes.
  DocumentDetailSheet& gone = open(stored(document->id));
  // Deleting keeps the record and sets deletedAt, which is why stored() can still be read below.
  documents_->deleteItem(document->id);
  gone.titleField().set_text("Lost");
  gone.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), "This document was deleted elsewhere, so your changes were not saved.");
  EXPECT_TRUE(isOpen());
  EXPECT_TRUE(stored(document->id)->deletedAt.has_value());
  EXPECT_EQ(stored(document->id)->title, "Moved");
  // The title "Lost" is still unsaved here, yet the second tap closes without another attempt to
  // keep it.
  gone.closeButton().tap();
  EXPECT_TRUE(waitUntil([&] { return !isOpen(); }));
}

TEST_F(DocumentSheetTest, AFailingSaveClearsBusyKeepsTheEditsAndSaysSo) {
  DocumentPtr document = add("notes.txt", "x");
  DocumentDetailSheet& sheet = open(document);
  sheet.titleField().set_text("Renamed");
  // Set only once the sheet is open, so that adding and loading the document are not hit by the
  // fault.
  faults_.shortWriteBytes = 0;
  sheet.closeButton().tap();
  ASSERT_TRUE(waitUntil([&] { return !snackText().empty(); }));
  // Switched off as soon as the failure has been reported, so that later writes work again.
  faults_.shortWriteBytes = -1;
  EXPECT_EQ(snackText(), "Could not save. Your changes are still here.");
  EXPECT_TRUE(isOpen());
  // Were the busy state to stay, the user could not try the save again with the edits still in the
  // fields.
  EXPECT_FALSE(sheet.saving());
  EXPECT_FALSE(sheet.closeButton().showsSpinner());
  EXPECT_EQ(sheet.titleField().get_text(), "Renamed");
}

TEST_F(DocumentSheetTest, TabReachesThePreviewItsButtonAndEveryField) {
  // has_focus() is true only when the window itself has the input focus, so this comes before the
  // wait below.
  focusWindow();
  // A sound is used because its preview has a button, which must be a Tab stop of its own.
  DocumentDetailSheet& sheet = open(add("memo.wav", "RIFF"));
  ASSERT_TRUE(waitUntil([&] { return sheet.titleField().has_focus(); })) << "opens in the title";
  const std::vector<Gtk::Widget*> stops = expectTabCyclesIn(*sheetModal_);
  for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*>{
           &sheet.preview(), sheet.preview().action(), &sheet.notesField(), &sheet.projectButton()})
    EXPECT_NE(std::find(stops.begin(), stops.end(), control), stops.end())
        << ui::accessibleName(*control);
  // A screen reader announces a stop by its accessible name, so one without a name would be
  // silent.
  for (Gtk::Widget* stop : stops)
    EXPECT_FALSE(ui::accessibleName(*stop).empty())
        << "a nameless stop: " << G_OBJECT_TYPE_NAME(stop->gobj());
}

TEST_F(DocumentSheetTest, TheNotesFieldShowsItsHintWhileEmptyAndTheColourButtonItsName) {
  DocumentDetailSheet& sheet = open(add("notes.txt", "hello"));
  Gtk::TextView& notes = sheet.notesField();
  ASSERT_TRUE(waitUntil([&] { return notes.get_mapped(); }));
  // Draws the field with its hint and then again with the hint taken away. Equal pixels would mean
  // that no hint was drawn in the first place.
  const std::string shown = drawnPixels(notes);
  ui::setTextViewHint(notes, "");
  EXPECT_TRUE(drawnPixels(notes) != shown) << "the empty notes field showed no hint";
  EXPECT_EQ(sheet.colorLabel().get_text(), "Background color");
  EXPECT_EQ(ui::accessibleName(sheet.colorButton()), "Background color: No color");
}

// The importance pop-up: five rows of 48 px, each flag in its level's colour.
TEST_F(DocumentSheetTest, TheImportancePopUpShowsEachLevelInItsColour) {
  DocumentDetailSheet& sheet = open(add("notes.txt", "x"));
  click(sheet.importanceButton());
  GtkWidget* button = GTK_WIDGET(sheet.importanceButton().gobj());
  Gtk::Menu* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    // GTK owns this list, so it is not freed here. It stays empty until a menu is attached to the
    // button, hence the check in the wait.
    GList* menus = gtk_menu_get_for_attach_widget(button);
    menu = menus ? Glib::wrap(GTK_MENU(menus->data)) : nullptr;
    return menu && menu->get_mapped();
  }));
  // Lets pending layout run before the row heights are read.
  pumpEvents();
  std::vector<color::Argb> colours;
  for (Gtk::Widget* item : menu->get_children()) {
    EXPECT_EQ(item->get_allocated_height(), 48);
    auto* flag = findIn<ui::AppIcon>(*item);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->iconName(), "flag");
    colours.push_back(flag->iconColor());
  }
  std::vector<color::Argb> levels;
  for (TaskImportance level : {TaskImportance::none, TaskImportance::low, TaskImportance::medium,
                               TaskImportance::high, TaskImportance::critical}) {
    levels.push_back(ui::importanceFlagColor(level));
  }
  // Comparing the whole lists checks the number of rows, their order and their colours at once.
  EXPECT_EQ(colours, levels);
  menu->popdown();
}

TEST_F(DocumentSheetTest, TagPickerKeepsTickingOrderAndCreatesTicked) {
  auto home = documents_->createTag("Home");
  auto work = documents_->createTag("Work");
  std::optional<std::vector<std::string>> answer;
  // A flag of its own is needed because Cancel answers with an empty optional, which looks just
  // like no answer yet.
  bool answered = false;
  auto picker =
      ui::DocumentsTagPickerDialog::show(pageButton_, {home->id, work->id}, *documents_, catalog_,
                                         [&](std::optional<std::vector<std::string>> ids) {
                                           answer = std::move(ids);
                                           answered = true;
                                         });
  auto* dialog = findIn<ui::TagPickerDialog>(*modal());
  ASSERT_NE(dialog, nullptr);
  expectTagChipsHugTheirText({"Home", "Work"});
  // From home, work the first toggle leaves work, and the second adds home at the end, giving
  // work, home.
  dialog->toggle(home->id);
  dialog->toggle(home->id);
  EXPECT_THAT(dialog->selected(), ElementsAre(work->id, home->id)) << "off and on: to the end";

  // "New tag": a blank name makes nothing, a name already used makes a second tag, ticked.
  press("New tag");
  answerPrompt("   ");
  settle();
  EXPECT_EQ(documents_->tags().size(), 2u);
  press("New tag");
  answerPrompt("Home");
  settle();
  ASSERT_EQ(documents_->tags().size(), 3u);
  // A new tag is ticked as it is made and so stands last. Its id must differ from the first
  // "Home", since names need not be unique.
  const std::string created = dialog->selected().back();
  EXPECT_NE(created, home->id);
  EXPECT_EQ(documents_->repository().getTag(created)->name, "Home");
  EXPECT_EQ(documents_->repository().getTag(created)->colorValue, 0xFF4DD0E1);
  dialog->confirm();
  ASSERT_TRUE(waitUntil([&] { return answered; }));
  ASSERT_TRUE(answer.has_value());
  EXPECT_THAT(*answer, ElementsAre(work->id, home->id, created));

  // OK with nothing ticked answers an empty list; Cancel answers none.
  answered = false;
  picker = ui::DocumentsTagPickerDialog::show(pageButton_, {}, *documents_, catalog_,
                                              [&](std::optional<std::vector<std::string>> ids) {
                                                answer = std::move(ids);
                                                answered = true;
                                              });
  findIn<ui::TagPickerDialog>(*modal())->confirm();
  ASSERT_TRUE(waitUntil([&] { return answered; }));
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->empty());
  // Without this reset the wait below would be met at once by the earlier answer.
  answered = false;
  picker = ui::DocumentsTagPickerDialog::show(pageButton_, {home->id}, *documents_, catalog_,
                                              [&](std::optional<std::vector<std::string>> ids) {
                                                answer = std::move(ids);
                                                answered = true;
                                              });
  press("Cancel");
  ASSERT_TRUE(waitUntil([&] { return answered; }));
  EXPECT_FALSE(answer.has_value());
}

}  // namespace
}  // namespace quorvel::testing
