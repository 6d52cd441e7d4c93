// The documents page: layouts and what rows and cards show, the empty states, folders, the add
// button and its menu, the menus' dialogs, moving and reordering.
#include <gmock/gmock.h>
#include <gtkmm.h>

#include <filesystem>
#include <fstream>

#include "app/common/idle_holds.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/projects_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/views/documents/documents_view.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/ui/fake_audio_recorder.h"
#include "tests/support/ui/overlay_window.h"
#include "tests/ui/documents/documents_fixture.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;
using ::testing::ElementsAre;

// Exercises the documents page as a user would meet it: layouts, empty states, dialogs, reordering
// and recording. The tests change the holders or use the page's own actions, call settle() so that
// the page can rebuild, and then read the widgets, the holder or the stored item. Rows and cards
// are built for what is in view and can appear late, so tests tend to wait for them before use.
// Checks of the outcome go through stored(), because a DocumentPtr taken earlier may be out of
// date after a change. The recording tests also look at the files on disk and the idle hold.
TEST_F(DocumentsViewTest, EachLayoutShowsTheScopeAndFileRowsTakeTwoColumnsFrom680) {
  startDocuments();
  show();
  // 2048 bytes, so that the size in the row reads 2048 / 1024 = "2.0 KB".
  add("report.pdf", std::string(2048, 'x'));
  add("photo.png");
  settle();
  for (DocumentsViewLayout layout : kDocumentsViewLayouts) {
    SCOPED_TRACE(name(layout));
    documents_->setViewLayout(layout);
    settle();
    EXPECT_EQ(view_->contentKey(), name(layout));
    EXPECT_THAT(shownNames(), ElementsAre("report.pdf", "photo.png"));
    // The files and list layouts show rows and the others show cards, so the lookup has to follow
    // the layout.
    const bool rows = layout == DocumentsViewLayout::files || layout == DocumentsViewLayout::list;
    for (const auto& document : view_->items()) {
      EXPECT_TRUE(waitUntil([&] {
        return rows ? view_->rowFor(document->id) != nullptr
                    : view_->cardFor(document->id) != nullptr;
      })) << document->fileName;
    }
  }

  documents_->setViewLayout(DocumentsViewLayout::files);
  settle();
  auto* rows = dynamic_cast<DocumentRowsGrid*>(view_->grid());
  ASSERT_NE(rows, nullptr);
  // Widths are given directly, so the size of the window plays no part. 679 and 680 sit on either
  // side of the switch: 680 itself already gets two columns.
  for (auto [width, columns] : {std::pair{679, 1}, std::pair{680, 2}, std::pair{1200, 2}}) {
    rows->layoutFor(width);
    EXPECT_EQ(rows->columns(), columns) << width;
  }
  DocumentRow* row = view_->rowFor(view_->items().front()->id);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->title().get_text(), "report.pdf");
  EXPECT_EQ(row->size().get_text(), "2.0 KB");
  EXPECT_EQ(accessibleName(*row), "report.pdf");

  documents_->setViewLayout(DocumentsViewLayout::list);
  settle();
  // Fetched again because the switch of layout can replace the grid; the earlier pointer must not
  // be used after it.
  rows = dynamic_cast<DocumentRowsGrid*>(view_->grid());
  ASSERT_NE(rows, nullptr);
  // At this same width the files layout above had two columns.
  rows->layoutFor(1200);
  EXPECT_EQ(rows->columns(), 1) << "the list layout keeps one column";
}

TEST_F(DocumentsViewTest, RowsCardsAndFolderTilesReachedByTabShowARing) {
  startDocuments();
  // Made before the page is shown and in the inbox, so a folder tile stands beside the document in
  // each layout.
  documents_->createFolder("Reports");
  show();
  const DocumentPtr document = add("report.pdf");
  settle();
  for (DocumentsViewLayout layout : kDocumentsViewLayouts) {
    documents_->setViewLayout(layout);
    settle();
    const bool rows = layout == DocumentsViewLayout::files || layout == DocumentsViewLayout::list;
    Gtk::Widget* item = nullptr;
    // The lookup is repeated inside the wait and keeps its last result, so item is set once the
    // wait succeeds.
    ASSERT_TRUE(waitUntil([&] {
      // Rows and cards are different types, and the conditional needs one common pointer type.
      item = rows ? static_cast<Gtk::Widget*>(view_->rowFor(document->id))
                  : view_->cardFor(document->id);
      return item != nullptr;
    })) << name(layout);
    expectRingWhenTabbedTo(*item, std::string(name(layout)));
    // Asserted first because front() of an empty vector is undefined.
    ASSERT_FALSE(view_->folderTiles().empty());
    expectRingWhenTabbedTo(*view_->folderTiles().front(),
                           std::string("folder tile, ") + std::string(name(layout)));
  }
}

TEST_F(DocumentsViewTest, EmptyStatesFolderChromeAndTheAddButtonFollowTheScope) {
  // No list at all: the module's "New folder" text and no add button.
  startDocuments(/*withInbox=*/false);
  show();
  EXPECT_EQ(view_->contentKey(), "text");
  EXPECT_EQ(view_->emptyText(), l10n().documentsListNew());
  EXPECT_FALSE(view_->addButtonShown());

  // The list has to come first: createFolder() takes no list and puts the folder into the selected
  // one, here the list just created.
  const std::string list = documents_->createList("Inbox")->id;
  const std::string tag = documents_->createTag("unused")->id;
  const std::string project = projects_->createProject("Move")->id;
  const std::string folder = documents_->createFolder("Reports")->id;
  settle();

  // What is selected, then what the page must show for it: the kind of content, its text, and
  // whether the folder bar, the back row and the add button are there.
  struct Scope {
    const char* name;
    std::function<void()> select;
    std::string key;
    std::string text;
    bool chrome, back, addButton;
  };
  // The add button goes with a list or one of its folders, where a new file has a definite place.
  // Tags, all documents and projects reach across lists, so they show plain text without a button.
  const std::vector<Scope> scopes = {
      {"a list with a folder and no documents", [] {}, "hint", l10n().listEmptyUsePlusHint(), true,
       false, true},
      {"an empty folder", [&] { documents_->enterFolder(folder); }, "hint",
       l10n().documentsFolderEmpty(), true, true, true},
      {"a tag filter without a match", [&] { documents_->selectTagFilter({tag}); }, "text",
       l10n().allDocuments(), false, false, false},
      {"all documents", [&] { documents_->selectList(std::nullopt); }, "text",
       l10n().allDocuments(), false, false, false},
      {"an empty project", [&] { projects_->selectProject(project); }, "text",
       l10n().documentsEmpty(), false, false, false},
  };
  for (const Scope& scope : scopes) {
    SCOPED_TRACE(scope.name);
    // Each case starts from the list with no project; otherwise the folder, filter or project of
    // the case before would still be in force.
    projects_->selectProject(std::nullopt);
    documents_->selectList(list);
    scope.select();
    settle();
    EXPECT_EQ(view_->contentKey(), scope.key);
    EXPECT_EQ(view_->emptyText(), scope.text);
    EXPECT_EQ(view_->folderChromeShown(), scope.chrome);
    EXPECT_EQ(view_->backRowShown(), scope.back);
    EXPECT_EQ(view_->addButtonShown(), scope.addButton);
    EXPECT_NE(view_->pullWrapper(), nullptr);
  }
  // The last scope was the empty project, which has no add button, so its scale has to run down to
  // 0.
  EXPECT_TRUE(waitUntil([&] { return view_->addButtonScale() == 0; })) << "it scales away";

  // At list level the tile sums up the folder; inside it the back row names the list.
  projects_->selectProject(std::nullopt);
  documents_->selectList(list);
  settle();
  EXPECT_TRUE(waitUntil([&] { return view_->addButtonScale() == 1; })) << "it grows back";
  ASSERT_EQ(view_->folderTiles().size(), 1u);
  DocumentFolderTile& tile = *view_->folderTiles().front();
  // The folder is still empty, which the tile spells out; the same tile is read again at the end,
  // after a file was added.
  EXPECT_EQ(tile.summary().get_text(), "No files · 0 B");
  click(tile);
  EXPECT_TRUE(waitUntil([&] { return documents_->inFolder(); }));
  settle();
  // Five bytes, which the tile must count as "1 file · 5 B" once the folder is left.
  add("inside.pdf", "12345");
  EXPECT_EQ(stored(view_->items().front()->id)->folderId, folder) << "added into the open folder";
  // The back row names the list it leads to, not the open folder.
  EXPECT_EQ(accessibleName(view_->backRow()), "Back to Inbox");
  view_->backRow().clicked();
  settle();
  EXPECT_FALSE(documents_->inFolder());
  EXPECT_EQ(view_->folderTiles().front()->summary().get_text(), "1 file · 5 B");
}

TEST_F(DocumentsViewTest, CardsShowWhatTheirHeightAllows) {
  startDocuments();
  documents_->setViewLayout(DocumentsViewLayout::grid);
  show();
  DocumentPtr document = add("notes.txt");
  const std::string tag = documents_->createTag("paid")->id;
  documents_->updateMetadata(*document, "", {.tagIds = std::vector{tag}});
  settle();
  // Cards are built after the layout pass, so the card may not be there as soon as settle()
  // returns.
  ASSERT_TRUE(waitUntil([&] { return view_->cardFor(document->id) != nullptr; }));
  DocumentCard* card = view_->cardFor(document->id);
  struct Case {
    std::optional<double> height;
    bool compact, fileName, tags;
  };
  // Each limit is tried from both sides: the file name shows from 130, the compact form ends at
  // 150 and the tag count shows from 200. At 149 the card is still compact but already has its
  // file name. No height means no limit, so everything shows.
  for (const Case& c :
       {Case{129, true, false, false}, Case{130, true, true, false}, Case{149, true, true, false},
        Case{150, false, true, false}, Case{199, false, true, false}, Case{200, false, true, true},
        Case{std::nullopt, false, true, true}}) {
    // -1 stands for the case without a height in the failure message.
    SCOPED_TRACE(c.height ? *c.height : -1);
    card->setOfferedHeight(c.height);
    EXPECT_EQ(card->compact(), c.compact);
    EXPECT_EQ(card->titleLines(), c.compact ? 2 : 4);
    EXPECT_EQ(card->fileNameShown(), c.fileName);
    EXPECT_EQ(card->tagCountShown(), c.tags);
  }
  EXPECT_EQ(card->tagCount().get_text(), "Tags: 1");
  EXPECT_EQ(card->preview().kind(), DocumentPreview::Kind::none) << "a text file held here";

  // A picture held here shows itself; a file only the server has says so.
  DocumentPtr picture = add("photo.png");
  // Without a local path but with a storage path, the document is one that just the server holds.
  auto remote = std::make_shared<DocumentItem>(*stored(document->id));
  remote->filePath.clear();
  remote->storagePath = "user/documents/notes.txt";
  documents_->repository().updateItem(remote);
  // updateItem() went straight to the repository, so the list is selected again before the page is
  // checked for the changed item.
  documents_->selectList(inbox());
  settle();
  ASSERT_TRUE(waitUntil([&] { return view_->cardFor(picture->id) != nullptr; }));
  EXPECT_EQ(view_->cardFor(picture->id)->preview().kind(), DocumentPreview::Kind::picture);
  ASSERT_NE(view_->cardFor(document->id), nullptr);
  EXPECT_EQ(view_->cardFor(document->id)->preview().kind(), DocumentPreview::Kind::remote);
}

TEST_F(DocumentsViewTest, ContentScoreWeighsTheKindAndTheText) {
  struct Case {
    DocumentFileType type;
    std::size_t titleLength, notesLength;
    double score;
  };
  // The kind gives a base and the text adds a thousandth per character of title and notes
  // together, at most 0.3. Audio with 100 and 200 characters gets 0.25 + 0.3; 400 characters still
  // add 0.3. The image with 600 would reach 0.72 + 0.3 = 1.02 and is held at 1.0.
  for (const Case& c :
       {Case{DocumentFileType::image, 0, 0, 0.72}, Case{DocumentFileType::video, 0, 0, 0.55},
        Case{DocumentFileType::document, 150, 0, 0.32 + 0.15},
        Case{DocumentFileType::audio, 100, 200, 0.25 + 0.3},
        Case{DocumentFileType::other, 400, 0, 0.2 + 0.3},
        Case{DocumentFileType::image, 300, 300, 1.0}}) {
    DocumentItem document;
    document.fileType = c.type;
    document.title = std::string(c.titleLength, 'a');
    document.notes = std::string(c.notesLength, 'b');
    // The sums are doubles, so they are compared with a small tolerance.
    EXPECT_NEAR(documentContentScore(document), c.score, 1e-9)
        << static_cast<int>(c.type) << " " << c.titleLength << "+" << c.notesLength;
  }
}

TEST_F(DocumentsViewTest, DroppedCardsAndRowsReorderAndTheOrderIsKept) {
  startDocuments();
  documents_->setViewLayout(DocumentsViewLayout::grid);
  show();
  const std::string a = add("a.pdf")->id, b = add("b.pdf")->id, c = add("c.pdf")->id;
  // An alphabetical order to start from, so that a switch to the manual order can be seen.
  documents_->setSortOrder(DocumentsSortOrder::alphaAsc);
  settle();
  // A drop that moves nothing must not turn the user's chosen order into the manual one.
  view_->dropCard(a, a);
  EXPECT_EQ(documents_->sortOrder(), DocumentsSortOrder::alphaAsc) << "a card dropped on itself";
  view_->dropCard("gone", a);
  EXPECT_EQ(documents_->sortOrder(), DocumentsSortOrder::alphaAsc) << "an id not shown";
  // The dropped card takes the target's position. Going down it lands after the target: a, b, c
  // becomes b, c, a. Going up, as in the next drop of a on b, it lands before it and gives a, b,
  // c.
  view_->dropCard(a, c);
  EXPECT_THAT(shownNames(), ElementsAre("b.pdf", "c.pdf", "a.pdf"));
  EXPECT_EQ(documents_->sortOrder(), DocumentsSortOrder::manual);
  view_->dropCard(a, b);
  EXPECT_THAT(shownNames(), ElementsAre("a.pdf", "b.pdf", "c.pdf"));
  view_->dropCard(c, a);
  EXPECT_THAT(shownNames(), ElementsAre("c.pdf", "a.pdf", "b.pdf"));

  // Alt+arrows on a focused card, then a row of the list dragged by its handle.
  view_->moveDocument(c, 1);
  EXPECT_THAT(shownNames(), ElementsAre("a.pdf", "c.pdf", "b.pdf"));
  // There is no place before the first, so the move does nothing and does not wrap round to the
  // end.
  view_->moveDocument(a, -1);
  EXPECT_THAT(shownNames(), ElementsAre("a.pdf", "c.pdf", "b.pdf")) << "already first";
  documents_->setViewLayout(DocumentsViewLayout::list);
  settle();
  // From a, c, b the row a takes the last place, which gives c, b, a: the same rule as for cards.
  view_->dropRow(a, b);
  EXPECT_THAT(shownNames(), ElementsAre("c.pdf", "b.pdf", "a.pdf"));
  ASSERT_NE(view_->rowFor(b), nullptr);
  // The shortcut acts on the focused row, so b needs the focus before Alt+Up swaps it with c.
  view_->rowFor(b)->grab_focus();
  pressKey(GDK_KEY_Up, GDK_MOD1_MASK);
  settle();
  EXPECT_THAT(shownNames(), ElementsAre("b.pdf", "c.pdf", "a.pdf"));
  // The keyboard way to reorder is announced through the accessible description, since dragging is
  // not open to everyone.
  EXPECT_EQ(view_->rowFor(b)->get_accessible()->get_description(),
            l10n().documentsReorderKeysHint());

  // The view refers to the holder that startDocuments() is about to replace, so it goes first. The
  // store and the preferences stay, and the new holder has to get the order back from them.
  view_.reset();
  startDocuments();
  show();
  EXPECT_THAT(shownNames(), ElementsAre("b.pdf", "c.pdf", "a.pdf")) << "after a restart";
}

TEST_F(DocumentsViewTest, TheMoveDialogOffersEveryPlaceButTheCurrentOne) {
  startDocuments();
  // Creating Work also selects it, so Reports becomes a folder of Work; the inbox is selected
  // again afterwards so that the document is added there.
  const std::string other = documents_->createList("Work")->id;
  const std::string reports = documents_->createFolder("Reports")->id;
  documents_->selectList(inbox());
  show();
  DocumentPtr document = add("report.pdf");

  view_->actions().showMove(document);
  settle();
  ASSERT_NE(modal(), nullptr);
  ASSERT_NE(modalButton("Inbox"), nullptr);
  // The current place is listed but cannot be chosen, so the dialog also tells where the document
  // is.
  EXPECT_FALSE(modalButton("Inbox")->get_sensitive()) << "its place now";
  ASSERT_NE(modalButton("Work"), nullptr);
  EXPECT_TRUE(modalButton("Work")->get_sensitive());
  dismiss();
  ASSERT_TRUE(modalGone());
  EXPECT_EQ(stored(document->id)->listId, inbox()) << "dismissed: nothing moves";

  view_->actions().showMove(document);
  settle();
  press("Reports");
  ASSERT_TRUE(modalGone());
  settle();
  // Choosing a folder of another list changes both: the document moves to Work and into Reports.
  EXPECT_EQ(stored(document->id)->listId, other);
  EXPECT_EQ(stored(document->id)->folderId, reports);

  // Read again from the store, because the old pointer may still carry the place before the move.
  view_->actions().showMove(stored(document->id));
  settle();
  EXPECT_FALSE(modalButton("Reports")->get_sensitive());
  EXPECT_TRUE(modalButton("Work")->get_sensitive()) << "the list's top level is another place";
  dismiss();
  ASSERT_TRUE(modalGone());
}

TEST_F(DocumentsViewTest, MenusDeleteRenameAndOpenOnlyOnAnAnswer) {
  startDocuments();
  show();
  DocumentPtr document = add("report.pdf");
  const std::string folder = documents_->createFolder("Old")->id;
  settle();

  // The menu is returned so that its items can be looked up by action name and activated without a
  // pointer.
  auto menu = view_->actions().showMenu(*view_, document);
  ASSERT_NE(menu, nullptr);
  AppActions& actions = view_->actions().actions();
  EXPECT_EQ(accessibleName(*menu->item(actions.detailed("open"))), "Open");
  EXPECT_EQ(accessibleName(*menu->item(actions.detailed("move"))), "Move");
  EXPECT_EQ(accessibleName(*menu->item(actions.detailed("openexternal"))), "Open in External App");
  EXPECT_EQ(accessibleName(*menu->item(actions.detailed("delete"))), "Delete");
  menu->item(actions.detailed("open"))->activate();
  // The item was activated from code, so the menu is closed by hand before the page is checked.
  menu->close();
  settle();
  // The page reports the document through the openDocument hook, which the fixture turns into an
  // id in opened_.
  EXPECT_THAT(opened_, ElementsAre(document->id));

  view_->actions().confirmDelete(document);
  settle();
  press(l10n().dialogCancel());
  ASSERT_TRUE(modalGone());
  // Cancel must leave the stored item unmarked, not just close the dialog.
  EXPECT_FALSE(stored(document->id)->deletedAt);

  // The folder menu: an empty name renames nothing; deleting keeps its files in the list.
  auto folderPtr = documents_->folders().front();
  view_->actions().promptFolder(folderPtr);
  settle();
  // Blank once trimmed, so it counts as no name; " Archive " further down is stored without its
  // blanks.
  answerPrompt("  ");
  ASSERT_TRUE(modalGone());
  EXPECT_EQ(documents_->folders().front()->name, "Old");
  view_->actions().promptFolder(folderPtr);
  settle();
  answerPrompt(" Archive ");
  ASSERT_TRUE(modalGone());
  settle();
  EXPECT_EQ(documents_->folders().front()->name, "Archive");
  // The document is put into the folder first, so that deleting the folder has a file to keep.
  documents_->moveItem(*stored(document->id), inbox(), folder);
  view_->actions().confirmDeleteFolder(documents_->folders().front());
  settle();
  ASSERT_NE(modal(), nullptr);
  EXPECT_NE(findIn<Gtk::Label>(*modal(),
                               [](Gtk::Label& label) {
                                 // The question names the list the files stay in, here the inbox.
                                 return label.get_text() ==
                                        "Delete this folder? Its files stay in Inbox.";
                               }),
            nullptr);
  press(l10n().documentsDelete());
  ASSERT_TRUE(modalGone());
  settle();
  EXPECT_TRUE(documents_->folders().empty());
  // The file outlives its folder: it has no folder any more and so sits at the list's top level.
  EXPECT_EQ(stored(document->id)->folderId, std::nullopt);

  // Read again from the store, since the move and the deleted folder have changed the item since
  // it was added.
  view_->actions().confirmDelete(stored(document->id));
  settle();
  press(l10n().documentsDelete());
  ASSERT_TRUE(modalGone());
  settle();
  // Deleting marks the item and keeps its record, so stored() still finds it while the page falls
  // back to its empty hint.
  EXPECT_TRUE(stored(document->id)->deletedAt);
  EXPECT_EQ(view_->contentKey(), "hint");
}

TEST_F(DocumentsViewTest, OpeningAFileThatIsNowhereSaysSoAndAServerOnlyOneSignedOutDoesNothing) {
  startDocuments();
  show();
  DocumentPtr document = add("report.pdf");
  // With the local path cleared and no storage path set, neither this machine nor the server has
  // the file.
  auto nowhere = std::make_shared<DocumentItem>(*stored(document->id));
  nowhere->filePath.clear();
  documents_->repository().updateItem(nowhere);
  view_->actions().openExternal(nowhere);
  settle();
  EXPECT_EQ(snackText(), l10n().documentsExternalOpenMissing());
  EXPECT_EQ(modal(), nullptr);

  // Clears the earlier message; otherwise the check for an empty snack bar below would read that
  // one.
  overlay_.snackBars().clear();
  // The same document, now with a place on the server. The test never signs in, so there is no
  // session to download it with.
  auto remote = std::make_shared<DocumentItem>(*nowhere);
  remote->storagePath = "user/documents/report.pdf";
  documents_->repository().updateItem(remote);
  view_->actions().openExternal(remote);
  settle();
  EXPECT_EQ(modal(), nullptr) << "no session: no download";
  EXPECT_EQ(snackText(), "");
}

TEST_F(DocumentsViewTest, AddingOffersFolderOnlyAtListLevelAndAFailedCopyAddsNothing) {
  startDocuments();
  show();
  view_->showAddMenu();
  settle();
  ASSERT_NE(modalButton(l10n().documentsSelectFile()), nullptr);
  ASSERT_NE(modalButton(l10n().documentsAddFolder()), nullptr);
  press(l10n().documentsAddFolder());
  // The menu may still be the topmost dialog for a moment, so the wait is for a dialog that has an
  // entry field.
  ASSERT_TRUE(waitUntil([&] { return modal() && findIn<Gtk::Entry>(*modal()); }));
  answerPrompt("Reports");
  ASSERT_TRUE(modalGone());
  settle();
  ASSERT_EQ(documents_->folders().size(), 1u);
  // Folders do not nest, so the menu opened from inside one must leave out the folder choice.
  documents_->enterFolder(documents_->folders().front()->id);
  view_->showAddMenu();
  settle();
  EXPECT_NE(modalButton(l10n().documentsSelectFile()), nullptr);
  EXPECT_EQ(modalButton(l10n().documentsAddFolder()), nullptr) << "not inside a folder";
  dismiss();
  ASSERT_TRUE(modalGone());

  // The managed documents folder cannot be made: the copy fails, nothing is added.
  const auto blocked = tempPath() / "support" / "files" / "documents";
  std::filesystem::remove_all(blocked);
  std::filesystem::create_directories(blocked.parent_path());
  // A plain file now has the name of the folder, so the folder cannot be created and the copy has
  // nowhere to go.
  std::ofstream(blocked) << "in the way";
  const auto picked = tempPath() / "picked.pdf";
  std::ofstream(picked) << "pdf";
  // Calls persistFile() directly because add() expects the number of documents to grow by one.
  awaitTask(view_->persistFile(picked.string()));
  settle();
  EXPECT_TRUE(documents_->items().empty());
  EXPECT_EQ(snackText(), l10n().documentsAddFailed());
}

TEST_F(DocumentsViewTest, ThousandsOfDocumentsBuildOnlyWhatIsInView) {
  startDocuments();
  const std::string list = inbox();
  for (int i = 0; i < 3000; ++i) {
    // Written through the repository as records without files, which spares 3000 copies and
    // updates of the page.
    awaitTask(documents_->repository().createItem({.fileExtension = "pdf",
                                                   .fileName = "file" + std::to_string(i) + ".pdf",
                                                   .fileSize = i,
                                                   .listId = list,
                                                   .mimeType = "application/pdf"}));
  }
  documents_->selectList(list);
  show();
  for (DocumentsViewLayout layout : kDocumentsViewLayouts) {
    SCOPED_TRACE(name(layout));
    documents_->setViewLayout(layout);
    settle();
    ASSERT_NE(view_->grid(), nullptr);
    // The grid has to know all 3000 documents, for its scroll range, yet have widgets for fewer
    // than 150 of them.
    EXPECT_EQ(view_->grid()->itemCount(), 3000u);
    EXPECT_LT(view_->grid()->builtCount(), 150u);
  }
}

// ---- Recording

std::filesystem::path recordingsFolder(const std::filesystem::path& temp) {
  // Lies under the support directory that the fixture hands to the file service.
  return temp / "support" / "recordings";
}

TEST_F(DocumentsViewTest, EachStopAddsAnAudioDocumentAndTheDialogStaysReadyForAnother) {
  namespace fs = std::filesystem;
  startDocuments();
  show();
  // The page has to be shown first, since last() is the recorder the page works with.
  FakeAudioRecorder& recorder = recorders_->last();
  recorder.permitted = false;
  view_->showAddMenu();
  settle();
  press(l10n().documentsRecordAudio());
  // A refused permission ends in a message and no dialog, so nothing can be recorded.
  ASSERT_TRUE(waitUntil([&] { return snackText() == l10n().documentsRecordingPermission(); }));
  EXPECT_EQ(view_->recording().dialog(), nullptr);

  // Granted after the refusal.
  recorder.permitted = true;
  view_->recording().showDialog();
  settle();
  DocumentRecordDialog* dialog = view_->recording().dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->status().get_text(), "Ready to record");
  EXPECT_EQ(dialog->icon().iconName(), "mic_none");
  const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
  EXPECT_EQ(dialog->icon().iconColor(), scheme.primary);
  // Two rounds in the same dialog show that a saved recording leaves it ready for the next.
  for (size_t round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    press("Start Recording");
    ASSERT_TRUE(waitUntil([&] { return view_->recording().recording(); }));
    EXPECT_EQ(dialog->status().get_text(), "Recording in progress");
    EXPECT_EQ(dialog->icon().iconName(), "mic");
    EXPECT_EQ(dialog->icon().iconColor(), scheme.error);
    EXPECT_EQ(accessibleName(dialog->mainButton()), "Stop and Save");
    // The hold keeps the session from going idle while recording; it has to be gone again after
    // the stop.
    EXPECT_TRUE(IdleHolds::instance().active());
    const fs::path recorded = recorder.started.back();
    EXPECT_EQ(recorded.parent_path(), recordingsFolder(tempPath()));
    EXPECT_EQ(recorded.extension(), ".m4a");
    // The folder is readable by its owner alone. The mask drops special bits, so just the
    // permission bits are compared.
    EXPECT_EQ(fs::status(recorded.parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    // Neither a click outside nor Escape closes it while it records.
    dismiss();
    pressKey(GDK_KEY_Escape);
    settle();
    // The same pointer as before, so the dialog was neither closed nor replaced.
    EXPECT_EQ(view_->recording().dialog(), dialog);

    press("Stop and Save");
    // Saving goes on after the click, so the wait is for the document: one after the first round,
    // two after the second.
    ASSERT_TRUE(waitUntil([&] { return documents_->items().size() == round; }));
    EXPECT_FALSE(fs::exists(recorded)) << "the document took the file over";
    EXPECT_FALSE(IdleHolds::instance().active());
    EXPECT_EQ(dialog->status().get_text(), "Ready to record");
    EXPECT_EQ(view_->recording().dialog(), dialog);
  }
  for (const auto& document : documents_->items()) {
    EXPECT_EQ(document->fileType, DocumentFileType::audio);
    EXPECT_EQ(document->mimeType, "audio/mp4");
    EXPECT_EQ(document->fileExtension, "m4a");
    EXPECT_EQ(document->fileSize, 8);
    // The recording has left its folder, so the path in the document must lead to the file in its
    // new place.
    EXPECT_TRUE(files_->exists(document->filePath)) << document->filePath;
  }
  // Cancel after Stop and Save keeps what was saved; Escape would have closed it too.
  press("Cancel");
  ASSERT_TRUE(modalGone());
  EXPECT_EQ(documents_->items().size(), 2u);
  EXPECT_TRUE(fs::is_empty(recordingsFolder(tempPath())));
}

TEST_F(DocumentsViewTest, AnUnfinishedRecordingIsDeletedWhicheverWayItEnds) {
  namespace fs = std::filesystem;
  startDocuments();
  // Cancel while recording, the page destroyed while recording, and Escape before a recording has
  // started.
  enum class End { cancel, viewGone, escapeBefore };
  for (End end : {End::cancel, End::viewGone, End::escapeBefore}) {
    SCOPED_TRACE(static_cast<int>(end));
    // The case with the page destroyed leaves none behind, so the next one shows a new page.
    if (!view_) show();
    // Looked up in each round because a new page may come with a new recorder.
    FakeAudioRecorder& recorder = recorders_->last();
    view_->recording().showDialog();
    settle();
    ASSERT_NE(view_->recording().dialog(), nullptr);
    if (end == End::escapeBefore) {
      pressKey(GDK_KEY_Escape);
      ASSERT_TRUE(modalGone());
      // Nothing was started, so there is no file to look for; closing the dialog is the whole
      // check.
      continue;
    }
    press("Start Recording");
    ASSERT_TRUE(waitUntil([&] { return recorder.recording(); }));
    const fs::path recorded = recorder.started.back();
    ASSERT_TRUE(fs::exists(recorded));
    if (end == End::cancel) {
      press("Cancel");
      ASSERT_TRUE(modalGone());
    } else {
      page_.remove(*view_);
      // Destroys the page in the middle of a recording, so the cleanup has to come from its
      // destruction and not from a button.
      view_.reset();
      settle();
      EXPECT_TRUE(recorder.released);
    }
    // Whichever way it ended, the file is deleted, the idle hold is released and no document is
    // added.
    EXPECT_FALSE(fs::exists(recorded));
    EXPECT_FALSE(IdleHolds::instance().active());
    EXPECT_TRUE(documents_->items().empty());
  }
}

// Needs neither the holder nor the page: the file service from SetUp() clears the folder by
// itself. The folder stays and just its content goes, which is_empty() can tell because it would
// throw for a missing path.
TEST_F(DocumentsViewTest, AStartSweepsTheRecordingsLeftByACrash) {
  namespace fs = std::filesystem;
  fs::create_directories(recordingsFolder(tempPath()));
  std::ofstream(recordingsFolder(tempPath()) / "cut-off.m4a") << "partial";
  awaitTask(files_->sweepRecordings());
  EXPECT_TRUE(fs::is_empty(recordingsFolder(tempPath())));
}

}  // namespace
}  // namespace quorvel::testing
