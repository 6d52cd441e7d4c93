// The notes left menu: every entry reaches the holder (or its hook), the list menu by role, the
// rail, reordering and the archive snack bar.
#include <gmock/gmock.h>
#include <gtkmm.h>

#include "app/providers/ai/ai_pending_change_provider.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/notes/notes_ai_tools_dialog.h"
#include "app/ui/components/sheets/list_background_picker.h"
#include "app/ui/components/sheets/project_picker_dialog.h"
#include "app/ui/components/sheets/tag_picker_dialog.h"
#include "app/ui/components/tasks/list_sharing_dialog.h"
#include "app/ui/views/notes/notes_left_menu.h"
#include "tests/ui/notes/notes_view_fixture.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;
using ::testing::ElementsAre;

// Walks the tree depth first in child order, so the names come out in the order of the dialog and
// a test can compare the whole sequence. A hidden button is left out, but the check looks at the
// button's own flag and not at its parents'.
void collectNames(Gtk::Widget& root, std::vector<std::string>& names) {
  if (auto* b = dynamic_cast<Gtk::Button*>(&root); b && b->get_visible()) {
    names.push_back(accessibleName(*b));
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children()) collectNames(*child, names);
}

class NotesLeftMenuTest : public NotesUiTest {
 protected:
  // The menu is built on the notes and projects holders, which the base class destroys, so it has
  // to go first.
  void TearDown() override {
    dropMenu();
    NotesUiTest::TearDown();
  }
  // The holder must exist before the menu that is built on it, hence startNotes first. The hooks
  // only count calls on the fixture, which lets a test tell an entry that was reached from one
  // that merely closed the menu.
  NotesLeftMenu& start(bool withInbox = true) {
    startNotes(withInbox);
    NotesLeftMenuHooks hooks;
    hooks.itemChosen = [this] { ++chosen_; };
    hooks.showToday = [this] { ++today_; };
    hooks.showSearch = [this] { ++search_; };
    hooks.aiPending = &aiPending_;
    menu_ = std::make_unique<NotesLeftMenu>(*notes_, *projects_, catalog_, std::move(hooks));
    page_.pack_start(*menu_, true, true);
    pumpEvents();
    return *menu_;
  }
  // Does nothing when no menu was started, so TearDown can call it every time. The widget leaves
  // its page before it is destroyed.
  void dropMenu() {
    if (!menu_) return;
    page_.remove(*menu_);
    menu_.reset();
  }
  // Reads the repository and not the holder's visible lists, because a deleted list drops out of
  // those while its deletedAt still has to be checked.
  NoteListPtr list(const std::string& id) { return notes_->repository().getList(id); }
  std::vector<std::string> listNames() {
    std::vector<std::string> names;
    for (const auto& l : notes_->lists()) names.push_back(l->name);
    return names;
  }
  // Changes a copy and saves it through the holder, then reads the list again so the caller sees
  // what was stored. The id must belong to an existing list.
  NoteListPtr edit(const std::string& id, const std::function<void(TaskList&)>& change) {
    TaskList copy = *list(id);
    change(copy);
    notes_->updateList(copy);
    return list(id);
  }
  // Empty when no modal is open, so a menu that failed to appear shows up as a failed comparison.
  std::vector<std::string> modalChoices() {
    std::vector<std::string> names;
    if (modal()) collectNames(*modal(), names);
    return names;
  }

  AiPendingChangeProvider aiPending_;
  std::unique_ptr<NotesLeftMenu> menu_;
  int chosen_ = 0, today_ = 0, search_ = 0;
};

// The cases share one menu and one store and run in order, and later ones depend on what earlier
// ones left. Adding, moving or removing a case can change the numbers the others expect.
TEST_F(NotesLeftMenuTest, EveryEntryReachesTheHolder) {
  NotesLeftMenu& menu = start();
  const std::string inbox = notes_->lists().front()->id;
  const std::string work = notes_->createList("Work")->id;
  const std::string doomed = notes_->createList("Doomed")->id;
  const std::string tag = notes_->createTag(0xFF2196F3, "home")->id;
  const std::string project = projects_->createProject("Garden")->id;
  pumpEvents();
  // Remembers that the tools dialog was seen. The loop asks again after closing it, when the tree
  // no longer holds the panel.
  bool aiToolsShown = false;
  // reached is evaluated while the dialog may still be open and once more after it is gone, so it
  // has to stay true. chosen is how much itemChosen must add during this one case.
  struct Case {
    const char* what;
    std::function<void()> act;
    std::function<bool()> reached;
    int chosen;
  };
  const std::vector<Case> cases = {
      {"All Notes", [&] { menu.entry(NotesLeftMenu::kAllNotes)->clicked(); },
       [&] { return !notes_->selectedListId() && menu.isHighlighted(NotesLeftMenu::kAllNotes); },
       1},
      {"a list", [&] { menu.listButton(work)->clicked(); },
       [&] { return notes_->selectedListId() == work && menu.isHighlighted(work); }, 1},
      {"tag view",
       [&] {
         menu.entry(NotesLeftMenu::kTagView)->clicked();
         auto* picker = findInTree<TagPickerDialog>(*modal());
         ASSERT_NE(picker, nullptr);
         picker->toggle(tag);
         picker->confirm();
       },
       [&] {
         return notes_->tagFilter() == std::vector<std::string>{tag} && !notes_->selectedListId();
       },
       1},
      {"tag view, nothing chosen",
       [&] {
         // The previous case left this tag chosen, so toggling it again clears it. Confirming with
         // nothing chosen must empty the filter and must not keep the old one.
         menu.entry(NotesLeftMenu::kTagView)->clicked();
         auto* picker = findInTree<TagPickerDialog>(*modal());
         ASSERT_NE(picker, nullptr);
         picker->toggle(tag);
         picker->confirm();
       },
       [&] { return notes_->tagFilter().empty() && !notes_->selectedListId(); }, 1},
      {"project view",
       [&] {
         menu.entry(NotesLeftMenu::kProjectView)->clicked();
         auto* picker = findInTree<ProjectPickerView>(*modal());
         ASSERT_NE(picker, nullptr);
         picker->select(project);
         press(l10n().dialogOk());
       },
       [&] {
         return projects_->selectedProjectId() == project &&
                menu.entryText(NotesLeftMenu::kProjectView) == "Garden" &&
                menu.isHighlighted(NotesLeftMenu::kProjectView);
       },
       1},
      {"add list",
       [&] {
         // The typed name is trimmed before it is stored, and the new list goes to the end: "
         // Ideas " becomes the last list, "Ideas".
         menu.entry(NotesLeftMenu::kAddList)->clicked();
         answerPrompt("  Ideas ");
       },
       [&] { return listNames().back() == "Ideas"; }, 1},
      {"add list, blank name",
       [&] {
         // Four lists are expected because Inbox, Work, Doomed and Ideas exist by now and a blank
         // name adds none.
         menu.entry(NotesLeftMenu::kAddList)->clicked();
         answerPrompt("   ");
       },
       [&] { return notes_->lists().size() == 4u; }, 1},
      {"rename",
       [&] {
         // Going through the list's own button counts as one chosen item. The cases below call
         // applyListOption directly and expect none.
         menu.listMoreButton(work)->clicked();
         press(l10n().taskListRename());
         answerPrompt(" Job ");
       },
       [&] { return list(work)->name == "Job"; }, 1},
      {"share",
       [&] {
         menu.applyListOption(work, NoteListMenuOption::share);
         auto* view = findInTree<ListSharingView>(*modal());
         ASSERT_NE(view, nullptr);
         // The blanks around the address are removed, but its capitals are kept.
         view->emailField().set_text(" Ana@Example.com ");
         view->emailField().activate();
       },
       [&] { return list(work)->sharedWith == std::vector<std::string>{"Ana@Example.com"}; }, 0},
      {"background",
       [&] {
         menu.applyListOption(work, NoteListMenuOption::background);
         auto* picker = findInTree<ListBackgroundPickerView>(*modal());
         ASSERT_NE(picker, nullptr);
         picker->swatch(5)->clicked();
       },
       [&] { return list(work)->backgroundColorKey == 5; }, 0},
      {"delete",
       [&] {
         // Deleting asks for confirmation first. The record survives with deletedAt set, which is
         // how the case recognises it.
         menu.applyListOption(doomed, NoteListMenuOption::remove);
         press(l10n().dialogOk());
       },
       [&] { return list(doomed)->deletedAt.has_value(); }, 0},
      {"today", [&] { menu.entry(NotesLeftMenu::kToday)->clicked(); }, [&] { return today_ == 1; },
       1},
      {"search", [&] { menu.entry(NotesLeftMenu::kSearch)->clicked(); },
       [&] { return search_ == 1; }, 1},
      {"AI tools", [&] { menu.entry(NotesLeftMenu::kAiTools)->clicked(); },
       [&] {
         aiToolsShown = aiToolsShown || (modal() && findInTree<NotesAiToolsPanel>(*modal()));
         return aiToolsShown;
       },
       1},
      {"reorder", [&] { menu.listRows().onReorder(inbox, 0, 2); },
       [&] { return notes_->lists()[2]->id == inbox; }, 0},
  };
  // By the time reorder runs, Doomed is deleted and Inbox, Job and Ideas remain. Moving Inbox from
  // 0 to 2 gives Job, Ideas, Inbox, so the target is the index after the move.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = chosen_;
    c.act();
    // The effect may arrive later than the click, so it is awaited before any dialog is closed.
    // Dismissing earlier could cut off the action under test.
    EXPECT_TRUE(waitUntil(c.reached));
    // Some actions leave their dialog open, such as the AI tools. It is closed here so that the
    // next case starts without a modal.
    if (modal()) dismiss();
    ASSERT_TRUE(modalGone());
    EXPECT_TRUE(c.reached());
    EXPECT_EQ(chosen_ - before, c.chosen);
  }
  // Still one after all cases, so no later entry set off the today hook. These three entries open
  // something without selecting it, and so are not highlighted.
  EXPECT_EQ(today_, 1);
  for (auto key : {NotesLeftMenu::kToday, NotesLeftMenu::kSearch, NotesLeftMenu::kAiTools})
    EXPECT_FALSE(menu.isHighlighted(key));
}

TEST_F(NotesLeftMenuTest, ASubscribersListOffersOnlyLeavingAndTheRailStillSelects) {
  NotesLeftMenu& menu = start();
  const std::string own = notes_->createList("Own")->id;
  notes_->shareList(own, "ana@example.com");
  // The subscriber's side is produced by writing the sharing fields directly, while the own list
  // goes through shareList. The role decides between the chip and the owner badge, and no list
  // shows both.
  const std::string theirs = edit(notes_->createList("Theirs")->id, [](TaskList& l) {
                               l.isShared = true;
                               l.sharingRole = "subscriber";
                               l.sharedByEmail = "bob@example.com";
                             })->id;
  pumpEvents();
  EXPECT_TRUE(menu.showsOwnerBadge(own));
  EXPECT_FALSE(menu.showsSharedChip(own));
  EXPECT_TRUE(menu.showsSharedChip(theirs));
  EXPECT_FALSE(menu.showsOwnerBadge(theirs));

  menu.listMoreButton(own)->clicked();
  // The order is compared too. An owner gets all five options, a subscriber only the one that
  // leaves the list.
  EXPECT_EQ(modalChoices(),
            (std::vector<std::string>{"Rename List", "Share List", "List background",
                                      "Archive list", "Delete List"}));
  dismiss();
  ASSERT_TRUE(modalGone());
  menu.listMoreButton(theirs)->clicked();
  EXPECT_EQ(modalChoices(), std::vector<std::string>{"Remove share"});
  press("Remove share");
  // Choosing the option only opens a confirmation, so cancelling must leave the list undeleted.
  press(l10n().dialogCancel());
  ASSERT_TRUE(modalGone());
  EXPECT_FALSE(list(theirs)->deletedAt);
  // The same confirmation, reached directly this time and accepted, takes the list out of the
  // visible ones.
  menu.leaveSharedList(theirs);
  press(l10n().dialogOk());
  ASSERT_TRUE(modalGone());
  EXPECT_THAT(listNames(), ElementsAre("Inbox", "Own"));

  // Closed: icons only, no more buttons or chip; a tap on a list icon still selects it.
  menu.setOpen(false);
  EXPECT_FALSE(menu.labelShown(NotesLeftMenu::kSearch));
  // With the menu closed the more button is not there at all, whereas the All Notes entry still
  // exists and is merely hidden. The two are therefore checked differently.
  EXPECT_EQ(menu.listMoreButton(own), nullptr);
  EXPECT_FALSE(menu.entry(NotesLeftMenu::kAllNotes)->get_visible());
  EXPECT_FALSE(menu.showsOwnerBadge(own));
  menu.listButton(own)->clicked();
  EXPECT_EQ(notes_->selectedListId(), own);
}

TEST_F(NotesLeftMenuTest, ArchivingTheSelectedListMovesTheSelectionAndTheSnackBringsItBack) {
  NotesLeftMenu& menu = start();
  const std::string inbox = notes_->lists().front()->id;
  const std::string trip = notes_->createList("Trip")->id;
  // The list has to be selected before it is archived, otherwise there would be no selection to
  // move.
  notes_->selectList(trip);
  menu.applyListOption(trip, NoteListMenuOption::archive);
  EXPECT_THAT(listNames(), ElementsAre("Inbox"));
  EXPECT_EQ(notes_->selectedListId(), inbox);
  EXPECT_THAT(menu.archivedSection().headerText(), ::testing::Not(::testing::IsEmpty()));
  const SnackBar* bar = overlay_.snackBars().current();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->text, "“Trip” archived. Nothing inside it was deleted.");
  EXPECT_TRUE(bar->persist);
  // The action puts Trip back after Inbox, where it was. It does not select it again, because the
  // selection had already moved to Inbox.
  overlay_.snackBars().actionButton()->clicked();
  EXPECT_THAT(listNames(), ElementsAre("Inbox", "Trip"));
  EXPECT_EQ(notes_->selectedListId(), inbox) << "the selection stays";
}

TEST_F(NotesLeftMenuTest, RenamingToTheSameNameOrBlanksStoresNothing) {
  NotesLeftMenu& menu = start();
  const std::string id = notes_->createList("Ideas")->id;
  for (const char* typed : {"Ideas", "   "}) {
    SCOPED_TRACE(typed);
    // The version is taken anew for each name and must not move. An equal name alone would not
    // reveal a needless write of the same value.
    const int64_t version = list(id)->version;
    menu.renameList(id);
    answerPrompt(typed);
    ASSERT_TRUE(modalGone());
    EXPECT_EQ(list(id)->name, "Ideas");
    EXPECT_EQ(list(id)->version, version);
  }
}

}  // namespace
}  // namespace quorvel::testing
