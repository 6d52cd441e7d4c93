/*
 * Exercises the notes holder on its store without a server exchange, from start and wipe through
 * views, lists, tags and notes to the trash and AI edits. Tests act through the holder and compare
 * what it shows, what repo() holds and how many notifications went out, so a change that reaches
 * one place but not the others is noticed. Notes made with add() bypass the holder and show up
 * once it reads the store again. Where creation times matter, the test clock is advanced between
 * steps.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "app/common/note_body/note_plain_text.h"
#include "app/repositories/tasks/tasks_repository.h"
#include "app/repositories/view_preferences.h"
#include "tests/providers/notes/notes_provider_fixture.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

// ---- Start, wipe and seeding

TEST_F(NotesProviderTest, ASignedOutStartMakesTheInboxRestoresTheViewAndSweepsPictures) {
  // One usable value and two unusable ones: the layout is taken over, while the unknown sort order
  // and the id of a missing list fall back to defaults.
  preferences.setString(kNotesViewLayoutKey, "grid");
  preferences.setString(kNotesSortOrderKey, "byMood");
  preferences.setString(kNotesSelectedListKey, "gone");
  const std::string unused = managedFile("files/notes/unused.png", "1");
  // Dates the picture 40 days back; it is old and no note uses it, so the start is expected to
  // remove it.
  std::filesystem::last_write_time(supportPath(unused),
                                   noteFileTimeOf(DateTime::now().subtract(40 * 24h)));
  start();
  EXPECT_EQ(holder->viewLayout(), NoteViewLayout::grid);
  EXPECT_EQ(holder->sortOrder(), NoteSortOrder::manual) << "an unknown name gives the default";
  ASSERT_EQ(holder->lists().size(), 1u);
  EXPECT_EQ(holder->lists()[0]->name, defaultInboxListName());
  EXPECT_EQ(holder->lists()[0]->colorValue, NotesProvider::kDefaultListColor);
  EXPECT_EQ(holder->selectedListId(), holder->lists()[0]->id);
  // The fallback is written back, so the id "gone" does not stay in the preferences.
  EXPECT_EQ(preferences.getString(kNotesSelectedListKey), holder->lists()[0]->id);
  // The sweep is not finished when start() returns; the main loop has to run before the file can
  // be checked.
  drainMainLoop();
  EXPECT_FALSE(std::filesystem::exists(supportPath(unused)));

  // A stored selection naming a list that went is ignored and the first list is selected.
  auto work = holder->createList("Work");
  holder->selectList(work->id);
  holder->deleteList(work->id);
  // Written by hand after the deletion, because deleting the selected list moves the selection and
  // the stored id with it.
  preferences.setString(kNotesSelectedListKey, work->id);
  // A second holder on the same store and preferences plays a restart of the app.
  NotesProvider again(std::make_unique<NotesRepository>(*store, *files, &preferences),
                      &preferences);
  awaitTask(again.init());
  EXPECT_EQ(again.selectedListId(), holder->lists()[0]->id);
  // The default inbox is not made again when a list already exists.
  EXPECT_EQ(again.lists().size(), 1u);
}

TEST_F(NotesProviderTest, TheWipeEmptiesTheHolderAndASignedInSeedMakesNoList) {
  start();
  const std::string inbox = holder->lists()[0]->id;
  holder->createNote("[]", inbox, "keep");
  EXPECT_TRUE(holder->hasMeaningfulLocalData());
  holder->setViewLayout(NoteViewLayout::list);
  holder->setSortOrder(NoteSortOrder::addedDesc);
  EXPECT_EQ(preferences.getString(kNotesSortOrderKey), "addedDesc");
  // Cleared so that recorded[0] below belongs to the wipe and not to the note created above.
  recorded.clear();
  const int before = notified;

  awaitTask(holder->clearLocalData());
  // Lists, notes, selection and view settings go in one step with a single notification.
  EXPECT_EQ(notified, before + 1);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].removed.size(), 1u);
  EXPECT_THAT(holder->lists(), IsEmpty());
  EXPECT_THAT(holder->notes(), IsEmpty());
  EXPECT_FALSE(holder->selectedListId());
  EXPECT_EQ(holder->viewLayout(), NoteViewLayout::cards);
  EXPECT_EQ(holder->sortOrder(), NoteSortOrder::manual);
  EXPECT_FALSE(preferences.containsKey(kNotesSortOrderKey));
  EXPECT_FALSE(preferences.containsKey(kNotesViewLayoutKey));
  EXPECT_TRUE(preferences.containsKey(kNotesSelectedListKey)) << "ignored once its list is gone";
  EXPECT_FALSE(holder->hasMeaningfulLocalData());
  // A wipe empties the holder but does not return it to its state before the first load.
  EXPECT_TRUE(holder->isInitialized());

  // The seeding after a sign-in loads without defaults: the server brings the lists.
  awaitTask(holder->initLocalData({.createDefaults = false}));
  EXPECT_THAT(holder->lists(), IsEmpty());
  EXPECT_FALSE(holder->selectedListId());
}

// ---- Views and sorting

TEST_F(NotesProviderTest, TheProjectViewWinsOverTagsAndListsAndSortsByTheChosenOrder) {
  start();
  const std::string inbox = holder->lists()[0]->id;
  auto other = holder->createList("Other");
  auto tag = holder->createTag(0xFF2196F3, "t");
  auto project = projects->createProject("P");
  auto zebra = add(inbox, "Zebra", {tag->id});
  // Gives the notes different creation times, so the added orders below are decided by time and
  // not by a tie.
  time.advance(1s);
  auto apple = add(other->id, "apple");
  time.advance(1s);
  auto mango = add(inbox, "Mango");
  holder->updateNote(apple->copyWith({.projectId = project->id}));
  holder->updateNote(mango->copyWith({.projectId = project->id}));
  holder->reloadFromRepository();
  // The inbox is selected, so "apple" from the other list is not shown.
  EXPECT_THAT(titlesOf(holder->notes()), ElementsAre("Zebra", "Mango"));

  holder->selectTagFilter({tag->id});
  EXPECT_TRUE(holder->tagViewActive());
  EXPECT_FALSE(holder->selectedListId());
  EXPECT_EQ(preferences.getString(kNotesSelectedListKey), inbox) << "the tag view keeps it";
  EXPECT_THAT(titlesOf(holder->notes()), ElementsAre("Zebra"));

  projects->selectProject(project->id);
  EXPECT_TRUE(holder->projectViewActive());
  // Neither note carries the tag chosen before and they come from two lists, so the project alone
  // decides what is shown.
  EXPECT_THAT(titlesOf(holder->notes()), ElementsAre("apple", "Mango"));
  time.advance(1s);
  auto created = holder->createNote("[]", inbox, "in the project");
  // A note created in the project view gets the project without the caller passing it.
  EXPECT_EQ(created->projectId, project->id);

  struct Case {
    NoteSortOrder order;
    std::vector<std::string> titles;
  };
  // Upper and lower case are told apart: "M" has code 77 and "a" has 97, so "Mango" comes before
  // "apple". By creation time, "apple" is at one second, "Mango" at two and the new note at three.
  for (const auto& c : std::vector<Case>{
           {NoteSortOrder::alphaAsc, {"Mango", "apple", "in the project"}},
           {NoteSortOrder::alphaDesc, {"in the project", "apple", "Mango"}},
           {NoteSortOrder::addedAsc, {"apple", "Mango", "in the project"}},
           {NoteSortOrder::addedDesc, {"in the project", "Mango", "apple"}},
       }) {
    holder->setSortOrder(c.order);
    // Checked without a reload: setting the order sorts the shown notes at once.
    EXPECT_EQ(titlesOf(holder->notes()), c.titles) << toString(c.order);
  }

  // Choosing a list ends the project view through the projects holder.
  holder->selectList(other->id);
  EXPECT_FALSE(projects->selectedProjectId());
  EXPECT_FALSE(holder->tagViewActive());
  EXPECT_THAT(titlesOf(holder->notes()), ElementsAre("apple"));
  holder->selectList(std::nullopt);
  // Without a list, tag or project the notes of both lists are shown: "Zebra", "apple", "Mango"
  // and the one made in the project view.
  EXPECT_EQ(holder->notes().size(), 4u);
  EXPECT_FALSE(preferences.containsKey(kNotesSelectedListKey));
}

// ---- List, tag and note operations

TEST_F(NotesProviderTest, ListOperationsKeepAListSelected) {
  struct Case {
    const char* what;
    std::vector<std::string> lists;  // made in this order; the first is selected
    std::function<void(NotesProvider&, const std::vector<NoteListPtr>&)> act;
    std::vector<std::string> after;       // names of the active lists
    std::optional<std::string> selected;  // name, or none
  };
  // Looks up by the order of creation, which stays the same while the action rearranges the shown
  // lists.
  auto id = [](const std::vector<NoteListPtr>& lists, size_t i) { return lists[i]->id; };
  // Deleting the only list creates a new inbox, while archiving it leaves none. In the reorder
  // rows the target is a gap counted before the move: taking A from 0 to 3 removes it, shifts the
  // gap to 2 and gives B, C, A, D, while 4 means the end.
  const std::vector<Case> cases = {
      {"delete the only list",
       {"A"},
       [&](NotesProvider& h, const auto& l) { h.deleteList(id(l, 0)); },
       {defaultInboxListName()},
       defaultInboxListName()},
      {"delete the selected list",
       {"A", "B"},
       [&](NotesProvider& h, const auto& l) { h.deleteList(id(l, 0)); },
       {"B"},
       "B"},
      {"leave the selected list",
       {"A", "B"},
       [&](NotesProvider& h, const auto& l) { h.leaveSharedList(id(l, 0)); },
       {"B"},
       "B"},
      {"delete another list",
       {"A", "B"},
       [&](NotesProvider& h, const auto& l) { h.deleteList(id(l, 1)); },
       {"A"},
       "A"},
      {"archive the only list",
       {"A"},
       [&](NotesProvider& h, const auto& l) { h.setListArchived(id(l, 0), true); },
       {},
       std::nullopt},
      {"archive the selected list",
       {"A", "B"},
       [&](NotesProvider& h, const auto& l) { h.setListArchived(id(l, 0), true); },
       {"B"},
       "B"},
      {"reorder 0 to 4",
       {"A", "B", "C", "D"},
       [&](NotesProvider& h, const auto&) { h.reorderLists(0, 4); },
       {"B", "C", "D", "A"},
       "A"},
      {"reorder 0 to 3",
       {"A", "B", "C", "D"},
       [&](NotesProvider& h, const auto&) { h.reorderLists(0, 3); },
       {"B", "C", "A", "D"},
       "A"},
      {"reorder 3 to 0",
       {"A", "B", "C", "D"},
       [&](NotesProvider& h, const auto&) { h.reorderLists(3, 0); },
       {"D", "A", "B", "C"},
       "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows share one holder, so each begins with a wipe and a load without defaults; an inbox
    // would otherwise appear in the expected names.
    awaitTask(holder->clearLocalData());
    awaitTask(holder->init(false));
    std::vector<NoteListPtr> made;
    for (const auto& name : c.lists) made.push_back(holder->createList(name));
    // Selected explicitly, so a row does not depend on what createList() does to the selection.
    holder->selectList(made[0]->id);
    const int before = notified;
    c.act(*holder, made);
    // One notification covers both the change to the lists and the new selection that may follow
    // from it.
    EXPECT_EQ(notified, before + 1);
    EXPECT_EQ(namesOf(holder->lists()), c.after);
    // What is shown is what is stored.
    EXPECT_EQ(namesOf(repo().getLists()), c.after);
    const auto selected = holder->selectedList();
    EXPECT_EQ(selected ? std::optional(selected->name) : std::nullopt, c.selected);
    // Applies to the row whose list was replaced: the new inbox must have the default color as
    // well as the default name.
    if (!holder->lists().empty() && c.selected == defaultInboxListName()) {
      EXPECT_EQ(holder->lists()[0]->colorValue, NotesProvider::kDefaultListColor);
    }
  }
}

TEST_F(NotesProviderTest, AnUnchangedArchiveStoresNothingAndBringingBackKeepsTheSelection) {
  start();
  auto other = holder->createList("Other");
  const std::string inbox = holder->lists()[0]->id;
  const int before = notified;
  holder->setListArchived(inbox, false);
  EXPECT_EQ(notified, before);
  holder->setListArchived(other->id, true);
  // Archiving twice notifies once; the second call finds the list already archived and does
  // nothing.
  holder->setListArchived(other->id, true);
  EXPECT_EQ(notified, before + 1);
  EXPECT_THAT(namesOf(holder->archivedLists()), ElementsAre("Other"));
  holder->setListArchived(other->id, false);
  EXPECT_EQ(holder->selectedListId(), inbox);
  EXPECT_EQ(holder->lists().size(), 2u);
}

TEST_F(NotesProviderTest, AnEditAfterAReorderKeepsTheNewOrder) {
  start();
  holder->createList("B");
  holder->reorderLists(1, 0);
  // The edit copies the list as shown, sort order included. If the holder still showed the old
  // order value here, saving the new name would move the list back to second place.
  auto shown = holder->lists()[0];
  ASSERT_EQ(shown->name, "B");
  holder->updateList(*editedCopy(*shown, [](TaskList& list) { list.name = "Bee"; }));
  EXPECT_THAT(namesOf(holder->lists()), ElementsAre("Bee", defaultInboxListName()));
  EXPECT_EQ(repo().getList(shown->id)->sortOrder, 0);
}

TEST_F(NotesProviderTest, TagsAndTheTagFilter) {
  start();
  auto tag = holder->createTag(0xFF4CAF50, "Idea");
  add(holder->lists()[0]->id, "tagged", {tag->id});
  holder->selectTagFilter({tag->id});
  // The note went straight into the store; choosing the filter is enough to bring it into view.
  EXPECT_THAT(titlesOf(holder->notes()), ElementsAre("tagged"));
  holder->updateTag(*editedCopy(*tag, [](TaskTag& edited) { edited.name = "Ideas"; }));
  EXPECT_EQ(holder->tags()[0]->name, "Ideas");
  // One edit raises the version by one, from 1 to 2.
  EXPECT_EQ(holder->tags()[0]->version, 2);

  // Deleting the only tag of the filter ends the tag view: with no list selected, all notes.
  holder->deleteTag(tag->id);
  EXPECT_THAT(holder->tagFilter(), IsEmpty());
  EXPECT_FALSE(holder->tagViewActive());
  EXPECT_THAT(holder->tags(), IsEmpty());
  EXPECT_THAT(titlesOf(holder->notes()), ElementsAre("tagged"));
  // Deleting a tag also takes its id off the notes, so none is left pointing at a missing tag.
  EXPECT_THAT(holder->notes()[0]->tagIds, IsEmpty());
}

TEST_F(NotesProviderTest, MovingANoteGoesToTheEndOfTheOtherListOnce) {
  start();
  const std::string inbox = holder->lists()[0]->id;
  auto other = holder->createList("Other");
  auto note = add(inbox, "moving");
  add(other->id, "first");
  // Leaves the highest sort order of the target list on a note in the trash, which the shown notes
  // alone would not reveal.
  auto gone = add(other->id, "deleted last");
  holder->deleteNote(gone->id);

  const int before = notified;
  holder->moveNoteToList(note, inbox);
  EXPECT_EQ(notified, before) << "already there";
  holder->moveNoteToList(note, other->id);
  EXPECT_EQ(notified, before + 1);
  auto moved = repo().getNote(note->id);
  EXPECT_EQ(moved->listId, other->id);
  EXPECT_EQ(moved->version, note->version + 1);
  // If "first" is at 0 and the deleted note at 1, the moved note gets 2. Counting only active
  // notes would give 1, and restoring the deleted note would then produce a tie.
  EXPECT_EQ(moved->sortOrder, gone->sortOrder + 1) << "no tie with a note of the trash";
  // The inbox is still selected, so the moved note has left the view.
  EXPECT_THAT(titlesOf(holder->notes()), IsEmpty());
  holder->selectList(other->id);
  EXPECT_THAT(titlesOf(holder->notes()), ElementsAre("first", "moving"));
}

TEST_F(NotesProviderTest, ReorderingNotesShowsTheOrderFirstAndStoresItAsManual) {
  start();
  const std::string inbox = holder->lists()[0]->id;
  for (const char* title : {"a", "b", "c"}) add(inbox, title);
  // Starts from a sorted view, since dragging there has to turn the order on screen into the
  // manual one.
  holder->setSortOrder(NoteSortOrder::alphaDesc);
  holder->reloadFromRepository();
  recorded.clear();
  const int before = notified;
  // Shown c, b, a: the drag takes "a" to the top.
  holder->reorderNotes(2, 0);
  EXPECT_EQ(notified, before + 2) << "the new order at once, then the stored one";
  // The sort order must switch to manual; under the descending order the dragged "a" would drop
  // back to the end.
  EXPECT_EQ(holder->sortOrder(), NoteSortOrder::manual);
  EXPECT_EQ(preferences.getString(kNotesSortOrderKey), "manual");
  EXPECT_THAT(titlesOf(holder->notes()), ElementsAre("a", "c", "b"));
  // The notes that were not dragged keep their shown order too: "c" before "b", although they were
  // created the other way round.
  EXPECT_THAT(titlesOf(repo().getNotesForList(inbox)), ElementsAre("a", "c", "b"));
  ASSERT_FALSE(recorded.empty());
  EXPECT_EQ(recorded[0].changed.size(), 3u);
}

TEST_F(NotesProviderTest, TrashAndStoredNotes) {
  EXPECT_FALSE(holder->storedNote("x")) << "none before the store is open";
  start();
  auto list = holder->createList("Doomed");
  auto archivedList = holder->createList("Archived");
  auto note = add(list->id, "kept");
  auto sibling = add(list->id, "sibling");
  holder->deleteList(list->id);
  // Deleting a list puts its notes in the trash, where storedNote() still finds them.
  EXPECT_TRUE(holder->storedNote(note->id)->deletedAt);

  const int before = notified;
  // An unknown id is reported with false and causes no notification.
  EXPECT_FALSE(holder->restoreNote("missing"));
  EXPECT_EQ(notified, before);
  EXPECT_TRUE(holder->restoreNote(note->id));
  EXPECT_EQ(notified, before + 1);
  // Restoring the note brings its list back as well, at its old place between the inbox and
  // "Archived".
  EXPECT_THAT(namesOf(holder->lists()), ElementsAre(defaultInboxListName(), "Doomed", "Archived"));
  EXPECT_TRUE(repo().getNote(sibling->id)->deletedAt) << "the list's other notes stay deleted";

  // A list that was archived when deleted comes back archived.
  auto inArchived = add(archivedList->id, "old");
  // Archived first and deleted second, so that the list has an archived state to return to.
  holder->setListArchived(archivedList->id, true);
  holder->deleteList(archivedList->id);
  EXPECT_TRUE(holder->restoreNote(inArchived->id));
  EXPECT_THAT(namesOf(holder->archivedLists()), ElementsAre("Archived"));
}

TEST_F(NotesProviderTest, ASyncedNoteKeepsItsPicturesUntilTheFirstPull) {
  start();
  const std::string picture = managedFile("files/notes/p.png", "png");
  auto note = syncedNote("synced", bodyWithImage("file", picture), holder->lists()[0]->id);
  put(NotePtr(note));
  const int before = notified;
  // No sync has run, so the call returns an empty result, leaves the stored body with its file
  // reference and sends no notification.
  EXPECT_TRUE(awaitTask(holder->inlineLocalImages(note->id)).empty());
  EXPECT_EQ(notified, before);
  EXPECT_FALSE(holder->hasPulledNotes());
  EXPECT_EQ(repo().getNote(note->id)->contentJson, note->contentJson);
}

TEST_F(NotesProviderTest, AnAiRewriteAndItsUndo) {
  start();
  auto note =
      holder->createNote(noteContentJsonFromPlainText("old body"), holder->lists()[0]->id, "Old");
  const int before = notified;
  // A blank body is refused with false before anything is stored, even though the title is usable.
  EXPECT_FALSE(holder->applyAiRewrite("  \n ", note, "New"));
  EXPECT_EQ(notified, before);
  EXPECT_EQ(repo().getNote(note->id)->version, note->version);

  // The body is trimmed, and a blank title keeps the old one.
  EXPECT_TRUE(holder->applyAiRewrite(" new body ", note, "   "));
  auto rewritten = repo().getNote(note->id);
  EXPECT_EQ(rewritten->title, "Old");
  EXPECT_EQ(rewritten->contentJson, noteContentJsonFromPlainText("new body"));
  EXPECT_EQ(rewritten->version, note->version + 1);

  // Takes the note as it was before the rewrite but gives it a version above the stored one: from
  // 1 and a rewrite at 2, the result is at least 3.
  holder->restoreNoteSnapshot(note);
  auto restored = repo().getNote(note->id);
  EXPECT_EQ(restored->contentJson, note->contentJson);
  EXPECT_GT(restored->version, rewritten->version) << "no tie with the rewrite";

  auto drafted = holder->createNoteFromAiDraft("drafted", holder->lists()[0]->id, "D");
  // A draft arrives as plain text and is stored as a note body, in the same form as a typed text.
  EXPECT_EQ(drafted->contentJson, noteContentJsonFromPlainText("drafted"));
}

TEST_F(NotesProviderTest, BackgroundsAndProjectReferences) {
  start();
  auto list = holder->lists()[0];
  holder->setListBackground(*list, std::nullopt, "7.jpg");
  // Passes the list as shown now. The earlier pointer was read before the image was set, so using
  // it could not show that choosing a color clears the image.
  holder->setListBackground(*holder->lists()[0], 4, std::nullopt);
  EXPECT_THAT(holder->lists()[0]->backgroundColorKey, Optional(4));
  EXPECT_FALSE(holder->lists()[0]->backgroundImageAsset) << "one choice clears the other";

  auto note = add(list->id, "n");
  holder->setNoteBackgroundColor(note, 3);
  // Reads the note again, so that the second change builds on the stored color and not on the copy
  // from before it.
  holder->setNoteBackgroundColor(repo().getNote(note->id), std::nullopt);
  EXPECT_FALSE(repo().getNote(note->id)->backgroundColorKey);

  auto project = projects->createProject("P");
  holder->updateNote(repo().getNote(note->id)->copyWith({.projectId = project->id}));
  bool done = false;
  holder->clearProjectReferences(project->id, [&] { done = true; });
  // The callback has run by the time the call returns; the test does not turn the main loop in
  // between.
  EXPECT_TRUE(done);
  EXPECT_FALSE(repo().getNote(note->id)->projectId);
}

}  // namespace
}  // namespace quorvel::testing
