// The notes page: every scope in every layout, the add button and the editor hooks, reordering,
// the note menu's dialogs and what cards show at their heights.
#include <gmock/gmock.h>
#include <gtkmm.h>

#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/views/notes/notes_module_page.h"
#include "tests/ui/notes/notes_view_fixture.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tests fill the store through the holders of the base fixture, then call show() to build the page
// and inspect it through view(). The page's two editor hooks write to opened_ and started_, so a
// test can see which note id or list id was asked for without a real editor.
class NotesViewTest : public NotesUiTest {
 protected:
  // The page leaves the window and is destroyed before the base class tears down the holders it
  // was built on. module_ is null in a test that never calls show(), hence the check.
  void TearDown() override {
    if (module_) page_.remove(module_->page());
    module_.reset();
    NotesUiTest::TearDown();
  }

  // Needs startNotes() first, because it dereferences notes_. It settles before returning, so
  // callers can look up rows and cards straight away.
  NotesModulePage& show() {
    NotesModuleServices services{*notes_, catalog_, projects_.get()};
    services.openNote = [this](const std::string& id) { opened_.push_back(id); };
    services.newNote = [this](const std::string& listId) { started_.push_back(listId); };
    module_ = std::make_unique<NotesModulePage>(std::move(services));
    page_.pack_start(module_->page(), true, true);
    module_->page().show();
    settle();
    return *module_;
  }
  NotesView& view() { return module_->view(); }
  // Titles in the order the view holds them, whether or not a widget exists for each.
  std::vector<std::string> shownTitles() { return titlesOf(view().items()); }
  // The titles in stored order (a fresh read of the store).
  std::vector<std::string> storedOrder(const std::string& listId) {
    auto notes = notes_->repository().getNotesForList(listId);
    // Sorting by sortOrder makes the result depend on the stored positions alone, not on the order
    // the repository returns or the sort order chosen for the view.
    std::sort(notes.begin(), notes.end(),
              [](const NotePtr& a, const NotePtr& b) { return a->sortOrder < b->sortOrder; });
    return titlesOf(notes);
  }

  std::unique_ptr<NotesModulePage> module_;
  std::vector<std::string> opened_;
  std::vector<std::string> started_;
};

TEST_F(NotesViewTest, EveryScopeShowsItsNotesInEveryLayout) {
  startNotes();
  const std::string inbox = notes_->lists().front()->id;
  const std::string work = notes_->createList("Work")->id;
  const std::string empty = notes_->createList("Empty")->id;
  const std::string tag = notes_->createTag(0xFF4CAF50, "home")->id;
  const std::string unused = notes_->createTag(0xFF2196F3, "none")->id;
  add(inbox, "b inbox", "text");
  add(inbox, "a tagged", "", {tag});
  add(work, "c work");
  const std::string garden = projects_->createProject("Garden")->id;
  show();

  // One scope to select and what the page must then show. The titles are compared without regard
  // to order, as the order is checked separately against the holder.
  struct Scope {
    const char* name;
    std::function<void()> select;
    std::string key;  // empty: the layout
    bool addButton;
    std::vector<std::string> titles;
  };
  // An empty list still accepts notes, so it shows "plusHint" with the add button; a tag or
  // project without notes shows "nothing" and no button.
  const std::vector<Scope> scopes = {
      {"a list", [&] { notes_->selectList(inbox); }, "", true, {"b inbox", "a tagged"}},
      {"an empty list", [&] { notes_->selectList(empty); }, "plusHint", true, {}},
      {"all notes",
       [&] { notes_->selectList(std::nullopt); },
       "",
       false,
       {"b inbox", "a tagged", "c work"}},
      {"a tag filter", [&] { notes_->selectTagFilter({tag}); }, "", false, {"a tagged"}},
      {"a tag without notes", [&] { notes_->selectTagFilter({unused}); }, "nothing", false, {}},
      {"a project without notes", [&] { projects_->selectProject(garden); }, "nothing", false, {}},
  };
  for (NoteViewLayout layout : kNoteViewLayouts) {
    notes_->setViewLayout(layout);
    for (const Scope& scope : scopes) {
      SCOPED_TRACE(std::string(name(layout)) + ", " + scope.name);
      // Both selections are reset so that each case starts from the same state. Without this the
      // garden project, chosen by the last case, would still be selected when the next layout
      // begins.
      projects_->selectProject(std::nullopt);
      notes_->selectList(inbox);
      scope.select();
      settle();
      EXPECT_EQ(view().contentKey(), scope.key.empty() ? std::string(name(layout)) : scope.key);
      EXPECT_EQ(view().addButtonShown(), scope.addButton);
      EXPECT_THAT(shownTitles(), ::testing::UnorderedElementsAreArray(scope.titles));
      EXPECT_EQ(shownTitles(), titlesOf(notes_->notes())) << "in the holder's order";
      EXPECT_NE(view().pullWrapper(), nullptr);
      if (!scope.titles.empty()) {
        // Every note of the scope has its row or card on screen.
        for (const auto& note : view().items()) {
          // The list layout builds rows and the other layouts build cards, so the lookup depends
          // on the layout.
          EXPECT_TRUE(layout == NoteViewLayout::list ? view().rowFor(note->id) != nullptr
                                                     : view().cardFor(note->id) != nullptr)
              << note->title;
        }
      }
    }
  }
  // The last case of the loop selected the garden project, which is still the scope here.
  EXPECT_EQ(module_->title(l10n()), "Garden");
  notes_->selectTagFilter({tag});
  EXPECT_EQ(module_->title(l10n()), "Tag View");
  notes_->selectList(work);
  EXPECT_EQ(module_->title(l10n()), "Work");
  // Work holds one note, "c work", so the count follows the selected scope and not the three notes
  // in the store.
  EXPECT_EQ(module_->count(), 1u);
}

TEST_F(NotesViewTest, ARowOrCardReachedByTabShowsARingInEveryLayout) {
  startNotes();
  const NotePtr note = add(notes_->lists().front()->id, "ringed", "text");
  show();
  for (NoteViewLayout layout : kNoteViewLayouts) {
    notes_->setViewLayout(layout);
    settle();
    // The two lookups return different pointer types, so one arm is cast to the common base to
    // give the conditional a type.
    Gtk::Widget* item = layout == NoteViewLayout::list
                            ? static_cast<Gtk::Widget*>(view().rowFor(note->id))
                            : view().cardFor(note->id);
    ASSERT_NE(item, nullptr) << name(layout);
    expectRingWhenTabbedTo(*item, std::string(name(layout)));
  }
}

TEST_F(NotesViewTest, WithoutListsAScopeShowsOnlyAllNotesAndTheWholeModuleAnEmptyPage) {
  startNotes(/*withInbox=*/false);
  show();
  EXPECT_EQ(view().contentKey(), "nothing");
  EXPECT_NE(view().pullWrapper(), nullptr);
  EXPECT_FALSE(view().addButtonShown());
  // No tag has this id, yet the filter still counts as a scope: the page goes from "nothing" to
  // "allNotes" and the title becomes that of a tag view.
  notes_->selectTagFilter({"gone"});
  settle();
  EXPECT_EQ(view().contentKey(), "allNotes");
  EXPECT_FALSE(view().addButtonShown());
  EXPECT_EQ(module_->title(l10n()), "Tag View");
  // The add button with no list at all opens nothing.
  view().addNote();
  // With no list there is no id to hand to the newNote hook, so the hook is not called.
  EXPECT_THAT(started_, IsEmpty());
}

TEST_F(NotesViewTest, TapsTheAddButtonAndOpenItemReachTheEditorHooks) {
  startNotes();
  const std::string inbox = notes_->lists().front()->id;
  const std::string other = notes_->createList("Other")->id;
  NotePtr row = add(inbox, "row note");
  notes_->selectList(inbox);
  notes_->setViewLayout(NoteViewLayout::list);
  show();
  ASSERT_TRUE(view().addButtonShown());
  // The tap and the long press each start a note in the selected list, which is why the inbox id
  // is expected twice.
  view().addButton().tap();
  view().addButton().longPress();  // no quick capture given: also a new note
  EXPECT_THAT(started_, ElementsAre(inbox, inbox));

  NoteRow* shown = view().rowFor(row->id);
  ASSERT_NE(shown, nullptr);
  click(*shown);
  // The hook is awaited and not checked right after the click. The count must reach 1 here and 2
  // after the card is clicked.
  EXPECT_TRUE(waitUntil([&] { return opened_.size() == 1; }));
  notes_->setViewLayout(NoteViewLayout::grid);
  settle();
  // After the switch of layout the same note is shown by a card, so the widget is looked up again
  // by the note's id.
  NoteCard* card = view().cardFor(row->id);
  ASSERT_NE(card, nullptr);
  click(*card);
  EXPECT_TRUE(waitUntil([&] { return opened_.size() == 2; }));

  // openItem() reports whether the id led to a note that can be opened: true for the live note,
  // false for an unknown id and for one in the trash.
  EXPECT_TRUE(module_->openItem(row->id));
  EXPECT_FALSE(module_->openItem("nope"));
  notes_->deleteNote(row->id);
  EXPECT_FALSE(module_->openItem(row->id)) << "a note in the trash opens nothing";
  // Three entries: the row click, the card click and the one openItem() call that succeeded. The
  // two refused calls left nothing.
  EXPECT_THAT(opened_, ElementsAre(row->id, row->id, row->id));

  // All notes: the add button is hidden, and its action uses the first list.
  notes_->selectList(std::nullopt);
  settle();
  EXPECT_FALSE(view().addButtonShown());
  view().addNote();
  EXPECT_EQ(started_.back(), notes_->lists().front()->id);
  // The second list exists so that "the first list" above is a real choice; its id is not needed.
  static_cast<void>(other);
}

TEST_F(NotesViewTest, DroppedRowsAndCardsReorderAndTheOrderIsStored) {
  startNotes();
  const std::string inbox = notes_->lists().front()->id;
  NotePtr n0 = add(inbox, "n0"), n1 = add(inbox, "n1"), n2 = add(inbox, "n2"),
          n3 = add(inbox, "n3");
  notes_->selectList(inbox);
  notes_->setViewLayout(NoteViewLayout::list);
  show();

  // n0 moves down onto n3 and lands after it. The next drop moves it up onto n1, where it lands
  // before it, which restores the starting order.
  view().dropRow(n0->id, n3->id);
  EXPECT_THAT(shownTitles(), ElementsAre("n1", "n2", "n3", "n0"));
  view().dropRow(n0->id, n1->id);
  EXPECT_THAT(shownTitles(), ElementsAre("n0", "n1", "n2", "n3"));
  // A row dropped on itself changes nothing, checked here in the store and not just in the view.
  view().dropRow(n2->id, n2->id);
  EXPECT_THAT(storedOrder(inbox), ElementsAre("n0", "n1", "n2", "n3"));

  notes_->setViewLayout(NoteViewLayout::tiles);
  notes_->setSortOrder(NoteSortOrder::alphaDesc);
  settle();
  // The sort order changes what is shown, while the stored positions are still n0 to n3.
  EXPECT_THAT(shownTitles(), ElementsAre("n3", "n2", "n1", "n0"));
  view().dropCard(n3->id, n3->id);
  EXPECT_EQ(notes_->sortOrder(), NoteSortOrder::alphaDesc) << "a card dropped on itself";
  // Forward lands after the target, backward before it; the order turns manual.
  view().dropCard(n3->id, n0->id);
  // The move starts from the order on screen: n3 is first in n3, n2, n1, n0 and goes behind n0.
  // Starting from the stored order, n3 would have been last and the drop a backward one.
  EXPECT_THAT(shownTitles(), ElementsAre("n2", "n1", "n0", "n3"));
  EXPECT_EQ(notes_->sortOrder(), NoteSortOrder::manual);
  // Now n3 is last and n2 first, so this is a backward drop and n3 lands before n2.
  view().dropCard(n3->id, n2->id);
  EXPECT_THAT(shownTitles(), ElementsAre("n3", "n2", "n1", "n0"));
  // An id that matches no note leaves the stored order as it was.
  view().dropCard("gone", n2->id);
  EXPECT_THAT(storedOrder(inbox), ElementsAre("n3", "n2", "n1", "n0"));

  // A restart reads the same order.
  page_.remove(module_->page());
  // The old page goes before startNotes() runs again, since it was built on the holders of the
  // first start.
  module_.reset();
  startNotes();
  notes_->selectList(inbox);
  show();
  EXPECT_THAT(shownTitles(), ElementsAre("n3", "n2", "n1", "n0"));
}

TEST_F(NotesViewTest, TheNoteMenuActsOnlyOnAnAnswer) {
  startNotes();
  const std::string inbox = notes_->lists().front()->id;
  NotePtr note = add(inbox, "menu note");
  // A colour is set first so that keeping it and clearing it can be told apart later.
  notes_->setNoteBackgroundColor(note, 3);
  notes_->setViewLayout(NoteViewLayout::list);
  show();
  NoteRow* row = view().rowFor(note->id);
  ASSERT_NE(row, nullptr);
  auto menu = view().actions().showMenu(row->moreButton(), stored(note->id));
  ASSERT_NE(menu, nullptr);
  NoteActions& actions = view().actions();
  // Items are found by their action name and checked by the name a screen reader gets, so the test
  // does not depend on their position in the menu.
  EXPECT_EQ(accessibleName(*menu->item(actions.actions().detailed("color"))), "Background color");
  EXPECT_EQ(accessibleName(*menu->item(actions.actions().detailed("move"))), "Move to List");
  EXPECT_EQ(accessibleName(*menu->item(actions.actions().detailed("delete"))), "Delete Note");
  menu->close();
  settle();

  // Cancelling the colour picker keeps the colour; "No color" clears it.
  actions.showColorPicker(stored(note->id));
  settle();
  // Leaving the picker without an answer must not be taken for the answer "No color".
  dismiss();
  ASSERT_TRUE(modalGone());
  EXPECT_EQ(stored(note->id)->backgroundColorKey, 3);
  actions.showColorPicker(stored(note->id));
  settle();
  press(l10n().taskBgColorNone());
  ASSERT_TRUE(modalGone());
  settle();
  EXPECT_FALSE(stored(note->id)->backgroundColorKey);

  // Delete asks first: Cancel keeps the note, "Delete Note" moves it to the trash.
  actions.confirmDelete(stored(note->id));
  settle();
  press(l10n().dialogCancel());
  ASSERT_TRUE(modalGone());
  EXPECT_FALSE(stored(note->id)->deletedAt);
  actions.confirmDelete(stored(note->id));
  settle();
  press(l10n().noteDelete());
  ASSERT_TRUE(modalGone());
  settle();
  EXPECT_TRUE(stored(note->id)->deletedAt);
  // The inbox has lost its only visible note, so the page falls back to the empty list's hint.
  EXPECT_EQ(view().contentKey(), "plusHint");
}

TEST_F(NotesViewTest, CardsShowWhatTheirHeightAllows) {
  startNotes();
  const std::string inbox = notes_->lists().front()->id;
  const std::string tag = notes_->createTag(0xFF4CAF50, "home")->id;
  std::string longText;
  // Sixty words, enough text for the preview to be limited by the card's height and not by its
  // content.
  for (int i = 0; i < 60; ++i) longText += "word" + std::to_string(i) + " ";
  NotePtr note = add(inbox, "a card", longText, {tag, "gone"});
  notes_->setViewLayout(NoteViewLayout::grid);
  show();
  NoteCard* card = view().cardFor(note->id);
  ASSERT_NE(card, nullptr);
  // The grid's tiles are 220 px: title, preview and the one live tag.
  EXPECT_TRUE(waitUntil([&] { return !card->compact() && card->tagsShown(); }));
  // The note carries two tag ids, but "gone" belongs to no tag, so just one is shown.
  EXPECT_EQ(card->tags().count(), 1u);
  // The parts expected at an offered height; no value means the height is not limited.
  struct Case {
    std::optional<double> height;
    bool compact, preview, tags;
  };
  // The heights sit on both sides of each limit: the preview appears at 120 (119 has none), the
  // compact form ends at 150 (149 still has it) and tags appear at 220 (219 has none).
  for (const Case& c :
       {Case{112, true, false, false}, Case{119, true, false, false}, Case{120, true, true, false},
        Case{149, true, true, false}, Case{150, false, true, false}, Case{219, false, true, false},
        Case{220, false, true, true}, Case{232, false, true, true},
        Case{std::nullopt, false, true, true}}) {
    // In the trace, -1 stands for the case without a height.
    SCOPED_TRACE(c.height ? *c.height : -1);
    card->setOfferedHeight(c.height);
    EXPECT_EQ(card->compact(), c.compact);
    EXPECT_EQ(card->previewShown(), c.preview);
    EXPECT_EQ(card->tagsShown(), c.tags);
  }
  // The last case of the loop offered no height, so the preview uses its fixed line limit here.
  EXPECT_EQ(card->previewLines(), NoteCard::kUnboundedPreviewLines);
  card->setOfferedHeight(232);
  EXPECT_GE(card->previewLines(), 4);

  // An empty note shows the placeholder.
  NotePtr blank = add(inbox, "blank");
  settle();
  ASSERT_NE(view().cardFor(blank->id), nullptr);
  EXPECT_EQ(view().cardFor(blank->id)->preview().get_text(), "Start writing...");
}

TEST_F(NotesViewTest, ContentScoreWeighsTextAndTags) {
  Note empty;
  EXPECT_DOUBLE_EQ(noteContentScore(empty), 0);
  Note full;
  // 420 characters with five tags reach the full score of 1.
  full.title = std::string(420, 'a');
  full.tagIds = {"1", "2", "3", "4", "5"};
  EXPECT_DOUBLE_EQ(noteContentScore(full), 1);
  Note half;
  half.title = std::string(110, 'a');
  // Title and body count together: 110 + 100 = 210 characters, half of the 420 above, and with two
  // tags the score is 0.5.
  half.contentJson = noteContentJsonFromPlainText(std::string(100, 'b'));
  half.tagIds = {"1", "2"};
  // Compared with a small tolerance, because the score is a floating-point result.
  EXPECT_NEAR(noteContentScore(half), 0.5, 1e-9);
}

TEST_F(NotesViewTest, ThousandsOfNotesBuildOnlyTheCardsInView) {
  startNotes();
  const std::string inbox = notes_->lists().front()->id;
  for (int i = 0; i < 3000; ++i) add(inbox, "note " + std::to_string(i), "text of the note");
  show();
  for (NoteViewLayout layout : kNoteViewLayouts) {
    SCOPED_TRACE(name(layout));
    notes_->setViewLayout(layout);
    settle();
    // The grid is fetched again after each change of layout, and the list layout must have one
    // too.
    auto* grid = view().grid();
    ASSERT_NE(grid, nullptr);
    // All 3000 notes are counted as items while fewer than 120 have a widget, so the cost of a
    // layout follows the window and not the number of notes.
    EXPECT_EQ(grid->itemCount(), 3000u);
    EXPECT_LT(grid->builtCount(), 120u);
  }
}

}  // namespace
}  // namespace quorvel::testing
