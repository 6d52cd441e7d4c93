/*
 * Drives the left menu of the tasks page through real GTK widgets and checks what reaches the task
 * and project providers behind it. The fixture puts both providers over one store in a temporary
 * directory, lets a scripted backend answer the sync calls, and counts the menu's callbacks. A
 * test calls start(), seeds lists, clicks entries or calls the menu's methods, answers the dialog
 * on top of the overlay, then compares provider state with what the menu shows. Dialogs and layout
 * need main loop turns, hence the pumpEvents() and waitUntil() calls between an action and its
 * check.
 */
#include <gtkmm.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "app/common/async/fake_timer_service.h"
#include "app/common/async/spawn.h"
#include "app/l10n/catalog_holder.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/ai/ai_pending_change_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/ai/task_ai_tools_dialog.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/sheets/list_background_picker.h"
#include "app/ui/components/sheets/project_picker_dialog.h"
#include "app/ui/components/sheets/tag_picker_dialog.h"
#include "app/ui/components/sheets/task_extraction_flow.h"
#include "app/ui/components/tasks/list_sharing_dialog.h"
#include "app/ui/views/tasks/tasks_left_menu.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing::tasks_left_menu_test {
namespace {

using namespace quorvel::ui;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using json = nlohmann::json;

// Depth-first search that tests the root before its children, so the first match in child order
// wins. An empty match accepts the first widget of type T. Only children that a container reports
// through get_children() are reached; the result is null if none fits and stays owned by the
// widget tree.
template <typename T>
T* findWidget(Gtk::Widget& root, const std::function<bool(T&)>& match = {}) {
  if (auto* w = dynamic_cast<T*>(&root); w && (!match || match(*w))) return w;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (T* found = findWidget<T>(*child, match)) return found;
  return nullptr;
}

// Appends button names in child order, which lets tests compare a dialog's choices as an ordered
// list. get_visible() reads the button's own flag only, so a button inside a hidden parent is
// still listed.
void collectNames(Gtk::Widget& root, std::vector<std::string>& names) {
  if (auto* b = dynamic_cast<Gtk::Button*>(&root); b && b->get_visible()) {
    names.push_back(accessibleName(*b));
  }
  // A Gtk::Button is itself a container, so the walk goes on into buttons as well.
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children()) collectNames(*child, names);
}

// Holds the providers, the store and the menu for one test. The menu refers to *tasks_ and
// *projects_, and tasks_ keeps a raw pointer to projects_, so the menu has to go before the
// providers, and the providers before the store.
class TasksLeftMenuTest : public OverlayWindowTest {
 protected:
  void SetUp() override {
    OverlayWindowTest::SetUp();
    ManagedFileLocations locations;
    locations.supportDirectory = [this] { return tempPath() / "support"; };
    // No documents directory is offered, which leaves the support folder under tempPath() as the
    // place for files.
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
      std::filesystem::rename(from, to);
    };
    files_ = std::make_unique<ManagedFileService>(locations);
    store_ = std::make_unique<vurn::VurnImpl>();
    registerVurnAdapters(*store_);
    store_->init((tempPath() / "vurn").string());
    projects_ = std::make_unique<ProjectsProvider>(std::make_unique<ProjectsRepository>(*store_));
    projects_->init();
    // The scripted answer brings no lists, tags or tasks, so after a sync the local data is still
    // what the test itself created.
    backend_.on("POST", "/api/sync/tasks",
                ScriptedResponse::json({{"cursor", "2024-01-01T00:00:00.000Z"},
                                        {"lists", json::array()},
                                        {"tags", json::array()},
                                        {"tasks", json::array()}}));
  }
  // The menu goes first because it refers to the providers. The loop is then drained while those
  // are still alive, so that work already queued does not run against destroyed objects. files_
  // outlives this method and falls with the fixture.
  void TearDown() override {
    dropMenu();
    drainMainLoop();
    pumpEvents();
    OverlayWindowTest::TearDown();
    tasks_.reset();
    projects_.reset();
    store_.reset();
  }

  // The tasks holder over the fixture's store; a second call is a restart.
  void startTasks(bool withInbox = true) {
    // The old holder is destroyed before a new one is built over the same store, so two of them
    // never work on it at once. A menu still on the page would be left with a dangling reference:
    // call dropMenu() before a restart.
    tasks_.reset();
    auto repository = std::make_unique<TasksRepository>(
        std::make_unique<BackendApiService>(backend_.url("")),
        std::make_unique<SyncFilesRepository>(std::make_unique<BackendApiService>(backend_.url("")),
                                              *files_),
        *store_, *files_);
    // The repository has to be loaded before the provider takes it over; the provider's own init()
    // follows once the projects and the account address are bound.
    awaitTask(repository->init());
    tasks_ = std::make_unique<TasksProvider>(
        std::move(repository), &preferences_,
        std::make_unique<SyncedFileAccess>(
            *files_, std::make_unique<SyncFilesRepository>(
                         std::make_unique<BackendApiService>(backend_.url("")), *files_)));
    tasks_->bindProjectsProvider(projects_.get());
    tasks_->bindAccountEmail("me@example.com");
    // With withInbox false an empty store stays without lists; with true, tests find an \"Inbox\"
    // as the first list.
    awaitTask(tasks_->init(withInbox));
  }
  // Builds providers and menu and packs the menu into the page. The returned reference is valid
  // until dropMenu(); the hooks capture the fixture and count calls, so tests compare counters
  // rather than watch for navigation.
  TasksLeftMenu& start(bool withInbox = true) {
    startTasks(withInbox);
    TasksLeftMenuHooks hooks;
    hooks.itemChosen = [this] { ++chosen_; };
    hooks.showToday = [this] { ++today_; };
    hooks.showSearch = [this] { ++search_; };
    hooks.aiPending = &aiPending_;
    menu_ = std::make_unique<TasksLeftMenu>(*tasks_, *projects_, catalog_, std::move(hooks));
    page_.pack_start(*menu_, true, true);
    pumpEvents();
    return *menu_;
  }
  // The menu belongs to menu_, not to the page, so it is taken out of its container before it is
  // destroyed. Calling it without a menu does nothing, which lets TearDown() call it after a test
  // already has.
  void dropMenu() {
    if (!menu_) return;
    page_.remove(*menu_);
    menu_.reset();
  }

  TaskListPtr list(const std::string& id) { return tasks_->repository().getList(id); }
  std::vector<std::string> listNames() {
    std::vector<std::string> names;
    for (const auto& l : tasks_->lists()) names.push_back(l->name);
    return names;
  }
  // Changes a copy and hands it to updateList(), so the edit takes the provider's normal path
  // instead of altering the stored object behind its back. The list must exist; the result is read
  // afresh after the update.
  TaskListPtr edit(const std::string& id, const std::function<void(TaskList&)>& change) {
    TaskList copy = *list(id);
    change(copy);
    tasks_->updateList(copy);
    return list(id);
  }

  Gtk::Widget* modal() { return overlay_.topModal(); }
  // Waits rather than checks once, because a dialog may close only after the main loop has turned.
  // A dialog left open would also catch the next press() of the test.
  bool modalGone() {
    return waitUntil([&] { return overlay_.topModal() == nullptr; });
  }
  // A button of the dialog on top, by its accessible name.
  void press(const std::string& name) {
    // ASSERT_* needs a function returning void and leaves only this helper, so the calling test
    // carries on after a failure here; the name is streamed to tell which press failed.
    ASSERT_NE(modal(), nullptr) << name;
    auto* button = findWidget<Gtk::Button>(*modal(), [&](Gtk::Button& b) {
      return accessibleName(b) == name || b.get_label() == name;
    });
    ASSERT_NE(button, nullptr) << name;
    button->clicked();
  }
  std::vector<std::string> modalChoices() {
    std::vector<std::string> names;
    if (modal()) collectNames(*modal(), names);
    return names;
  }
  // Acts like a click beside the dialog. A dialog must be open, and the cast to a reference throws
  // if the top modal is not a ModalRoute.
  void dismiss() { dynamic_cast<ModalRoute&>(*modal()).barrierTapped(); }
  // Types into the prompt on top and presses Enter.
  void answerPrompt(const std::string& text) {
    ASSERT_NE(modal(), nullptr);
    auto* entry = findWidget<Gtk::Entry>(*modal());
    ASSERT_NE(entry, nullptr);
    entry->set_text(text);
    entry->activate();
  }
  const AppLocalizations& l10n() { return catalog_.l10n(); }
  void sync() { awaitTask(tasks_->synchronize("tok", std::nullopt, false, nullptr)); }
  // Looks only at the most recent sync request. The result is a null json if nothing was sent or
  // that request did not carry the list, so call sync() right before.
  json lastPushedList(const std::string& id) {
    auto sent = backend_.requestsTo("/api/sync/tasks");
    if (sent.empty()) return nullptr;
    const json body = sent.back().json();
    for (const auto& row : body["lists"]) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }

  // Members are destroyed in reverse order. Keep catalog_, preferences_, aiPending_ and files_
  // above tasks_ and menu_, which are handed references or pointers to them.
  ScopedFakeTime time_;
  CatalogHolder catalog_{"en"};
  FakeBackend backend_;
  MemoryPreferenceStore preferences_;
  AiPendingChangeProvider aiPending_;
  std::unique_ptr<ManagedFileService> files_;
  std::unique_ptr<vurn::VurnImpl> store_;
  std::unique_ptr<ProjectsProvider> projects_;
  std::unique_ptr<TasksProvider> tasks_;
  std::unique_ptr<TasksLeftMenu> menu_;
  int chosen_ = 0, today_ = 0, search_ = 0;
};

// Walks through the menu entries as one sequence. The cases share state and depend on their order:
// the blank-name case, for example, counts the list added just before it.
TEST_F(TasksLeftMenuTest, EveryEntryReachesItsHolder) {
  TasksLeftMenu& menu = start();
  const std::string inbox = tasks_->lists().front()->id;
  const std::string work = tasks_->createList("Work")->id;
  const std::string tag = tasks_->createTag(0xFF2196F3, "home")->id;
  const std::string project = projects_->createProject("Garden")->id;
  bool aiToolsShown = false;
  // act performs the click and answers the dialog, reached tells whether the provider or hook saw
  // it, and chosen is how often itemChosen must fire during the case.
  struct Case {
    const char* what;
    std::function<void()> act;
    std::function<bool()> reached;
    int chosen;
  };
  const std::vector<Case> cases = {
      {"All Tasks", [&] { menu.entry(TasksLeftMenu::kAllTasks)->clicked(); },
       [&] { return !tasks_->selectedListId(); }, 1},
      {"a list", [&] { menu.listButton(work)->clicked(); },
       [&] { return tasks_->selectedListId() == work; }, 1},
      {"due range",
       [&] {
         menu.entry(TasksLeftMenu::kDueFilter)->clicked();
         press(taskDueDateFilterRangeLabel(l10n(), TaskDueDateFilter::thisWeek));
       },
       [&] { return tasks_->dueDateFilter() == TaskDueDateFilter::thisWeek; }, 1},
      {"due range dismissed",
       [&] {
         // The previous case left the thisWeek range set. Choosing the inbox first gives a known
         // scope, and dismissing the range dialog must leave exactly that scope and report no
         // choice.
         tasks_->selectList(inbox);
         menu.entry(TasksLeftMenu::kDueFilter)->clicked();
         dismiss();
       },
       [&] { return !tasks_->dueDateFilter() && tasks_->selectedListId() == inbox; }, 0},
      {"tag view",
       [&] {
         menu.entry(TasksLeftMenu::kTagView)->clicked();
         auto* picker = findWidget<TagPickerDialog>(*modal());
         // The assertion leaves this lambda only; the loop then goes on to report that the filter
         // was not reached.
         ASSERT_NE(picker, nullptr);
         picker->toggle(tag);
         picker->confirm();
       },
       [&] { return tasks_->tagFilter() == std::vector<std::string>{tag}; }, 1},
      {"project view",
       [&] {
         menu.entry(TasksLeftMenu::kProjectView)->clicked();
         auto* picker = findWidget<ProjectPickerView>(*modal());
         ASSERT_NE(picker, nullptr);
         picker->select(project);
         press(l10n().dialogOk());
       },
       [&] { return projects_->selectedProjectId() == project; }, 1},
      {"add list",
       [&] {
         menu.entry(TasksLeftMenu::kAddList)->clicked();
         // The surrounding spaces are typed on purpose: the new list must be called \"Errands\".
         answerPrompt("  Errands ");
       },
       [&] { return listNames().back() == "Errands"; }, 1},
      {"add list, blank name",
       [&] {
         menu.entry(TasksLeftMenu::kAddList)->clicked();
         // A name of spaces creates nothing, so the count stays at three: Inbox, Work and Errands.
         // The entry still counts as chosen, unlike the dismissed range above.
         answerPrompt("   ");
       },
       [&] { return tasks_->lists().size() == 3u; }, 1},
      {"today", [&] { menu.entry(TasksLeftMenu::kToday)->clicked(); }, [&] { return today_ == 1; },
       1},
      {"search", [&] { menu.entry(TasksLeftMenu::kSearch)->clicked(); },
       [&] { return search_ == 1; }, 1},
      {"AI tools", [&] { menu.entry(TasksLeftMenu::kAiTools)->clicked(); },
       [&] {
         // Remembers that the panel was seen. The loop asks reached() again after it has closed
         // the dialog, when the panel can no longer be found.
         aiToolsShown = aiToolsShown || (modal() && findWidget<TaskAiToolsPanel>(*modal()));
         return aiToolsShown;
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter runs on through the cases, so each one is judged by the difference from its own
    // start.
    const int before = chosen_;
    c.act();
    EXPECT_TRUE(waitUntil(c.reached));
    if (modal()) dismiss();
    ASSERT_TRUE(modalGone());
    // Asked a second time because closing the dialog must not undo what the entry did.
    EXPECT_TRUE(c.reached());
    EXPECT_EQ(chosen_ - before, c.chosen);
  }
}

// Builds up three layers of scope, a list, then a due range, then a project, and checks at each
// step that the newest takes the highlight from the one below. Choosing another range at the end
// drops the project again.
TEST_F(TasksLeftMenuTest, HighlightFollowsTheScopeAndAProjectOutranksTheFilters) {
  TasksLeftMenu& menu = start(/*withInbox=*/false);
  EXPECT_THAT(menu.listRows().keys(), IsEmpty());
  EXPECT_TRUE(menu.isHighlighted(TasksLeftMenu::kAllTasks));
  EXPECT_EQ(menu.entryText(TasksLeftMenu::kDueFilter), "Due");
  EXPECT_EQ(menu.entryText(TasksLeftMenu::kProjectView), "Project view");

  const std::string a = tasks_->createList("A")->id;
  tasks_->selectList(a);
  EXPECT_TRUE(menu.isHighlighted(a));
  EXPECT_FALSE(menu.isHighlighted(TasksLeftMenu::kAllTasks));

  tasks_->selectDueDateFilter(TaskDueDateFilter::today);
  EXPECT_TRUE(menu.isHighlighted(TasksLeftMenu::kDueFilter));
  EXPECT_EQ(menu.entryText(TasksLeftMenu::kDueFilter),
            taskDueDateFilterDisplayLabel(l10n(), TaskDueDateFilter::today));
  EXPECT_FALSE(menu.isHighlighted(a));

  const std::string garden = projects_->createProject("Garden")->id;
  projects_->selectProject(garden);
  pumpEvents();
  EXPECT_TRUE(menu.isHighlighted(TasksLeftMenu::kProjectView));
  EXPECT_EQ(menu.entryText(TasksLeftMenu::kProjectView), "Garden");
  EXPECT_FALSE(menu.isHighlighted(TasksLeftMenu::kDueFilter));
  EXPECT_EQ(tasks_->dueDateFilter(), TaskDueDateFilter::today);  // still set underneath

  // A range chosen while a project is selected ends the project view.
  tasks_->selectDueDateFilter(TaskDueDateFilter::tomorrow);
  pumpEvents();
  EXPECT_FALSE(projects_->selectedProjectId());
  EXPECT_TRUE(menu.isHighlighted(TasksLeftMenu::kDueFilter));
  EXPECT_FALSE(menu.isHighlighted(TasksLeftMenu::kProjectView));
  // These entries stand for no scope, so they are not highlighted whatever is selected.
  for (auto key : {TasksLeftMenu::kToday, TasksLeftMenu::kSearch, TasksLeftMenu::kAiTools}) {
    EXPECT_FALSE(menu.isHighlighted(key));
  }
}

// Covers the closed menu, where entries shrink to icons, and its return to the open form. One list
// is shared by the account and one is shared with it, since the two carry different marks.
TEST_F(TasksLeftMenuTest, TheRailShowsOnlyIconsAndStillSelectsLists) {
  TasksLeftMenu& menu = start();
  const std::string own = tasks_->createList("Own")->id;
  tasks_->shareList(own, "ana@example.com");
  // The subscriber role is written straight into the list, because sharing through the provider
  // makes the account the owner.
  const std::string theirs = edit(tasks_->createList("Theirs")->id, [](TaskList& l) {
                               l.isShared = true;
                               l.sharingRole = "subscriber";
                               l.sharedByEmail = "bob@example.com";
                             })->id;
  tasks_->setListArchived(tasks_->createList("Old")->id, true);
  pumpEvents();
  EXPECT_TRUE(menu.showsOwnerBadge(own));
  EXPECT_FALSE(menu.showsOwnerBadge(theirs));
  EXPECT_TRUE(menu.showsSharedChip(theirs));
  EXPECT_FALSE(menu.showsSharedChip(own));
  EXPECT_NE(menu.listMoreButton(own), nullptr);
  EXPECT_THAT(menu.archivedSection().headerText(), ::testing::Not(IsEmpty()));

  menu.setOpen(false);
  pumpEvents();
  // All Tasks disappears from the rail altogether, while Add list stays and loses only its label.
  EXPECT_FALSE(menu.entry(TasksLeftMenu::kAllTasks)->get_visible());
  EXPECT_TRUE(menu.entry(TasksLeftMenu::kAddList)->get_visible());
  EXPECT_FALSE(menu.labelShown(TasksLeftMenu::kAddList));
  EXPECT_FALSE(menu.labelShown(TasksLeftMenu::kDueFilter));
  for (const auto& id : {own, theirs}) {
    // The \"more\" button is absent on the rail, not merely hidden, so it cannot be used there to
    // open a list's options.
    EXPECT_EQ(menu.listMoreButton(id), nullptr);
    EXPECT_FALSE(menu.showsOwnerBadge(id));
    EXPECT_FALSE(menu.showsSharedChip(id));
  }
  EXPECT_FALSE(menu.archivedSection().get_visible());
  menu.listButton(theirs)->clicked();
  EXPECT_EQ(tasks_->selectedListId(), theirs);

  // Reopening is checked without pumping events: labels, badges and the archived section have to
  // be back as soon as setOpen() returns.
  menu.setOpen(true);
  EXPECT_TRUE(menu.labelShown(TasksLeftMenu::kAddList));
  EXPECT_TRUE(menu.archivedSection().get_visible());
  EXPECT_TRUE(menu.showsOwnerBadge(own));
  EXPECT_TRUE(menu.showsSharedChip(theirs));
}

// An owner is offered the full set of options, a subscriber only the way out of the share. Leaving
// asks again, and Cancel must keep the list.
TEST_F(TasksLeftMenuTest, TheListMenuFollowsTheRoleAndLeavingNeedsAnExplicitOk) {
  TasksLeftMenu& menu = start();
  const std::string own = tasks_->createList("Own")->id;
  tasks_->shareList(own, "ana@example.com");
  const std::string theirs = edit(tasks_->createList("Theirs")->id, [](TaskList& l) {
                               l.isShared = true;
                               l.sharingRole = "subscriber";
                             })->id;
  pumpEvents();

  const int before = chosen_;
  menu.listMoreButton(own)->clicked();
  EXPECT_EQ(chosen_, before + 1);  // not awaited
  EXPECT_EQ(modalChoices(),
            (std::vector<std::string>{"Rename List", "Share List", "List background",
                                      "Archive list", "Delete List"}));
  dismiss();
  ASSERT_TRUE(modalGone());

  menu.listMoreButton(theirs)->clicked();
  EXPECT_EQ(modalChoices(), std::vector<std::string>{"Remove share"});
  press("Remove share");
  EXPECT_THAT(modalChoices(), ElementsAre(l10n().dialogCancel(), l10n().dialogOk()));
  press(l10n().dialogCancel());
  ASSERT_TRUE(modalGone());
  EXPECT_NE(list(theirs), nullptr);
  EXPECT_FALSE(list(theirs)->deletedAt);

  // Starts the same question without going through the options dialog; this time OK is pressed and
  // the list leaves the menu.
  menu.leaveSharedList(theirs);
  press(l10n().dialogOk());
  ASSERT_TRUE(modalGone());
  EXPECT_THAT(listNames(), ElementsAre("Inbox", "Own"));
}

// A rename counts as a change only if the trimmed name is not blank and differs from the present
// one. The version shows whether something was written: it must stay the same or rise by exactly
// one.
TEST_F(TasksLeftMenuTest, RenameWritesOnlyARealChange) {
  TasksLeftMenu& menu = start();
  const std::string id = tasks_->createList("Groceries")->id;
  struct Case {
    std::optional<std::string> typed;  // none: dismissed
    std::string name;
  };
  // The cases run on one list and build on each other. \"  Food \" is stored as \"Food\" with one
  // version step, and \"food\" after it is another step, because a change of case alone is a real
  // change.
  const std::vector<Case> cases = {
      {"Groceries", "Groceries"}, {"   ", "Groceries"}, {std::nullopt, "Groceries"},
      {"  Food ", "Food"},        {"food", "food"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.value_or("(dismissed)"));
    const int64_t version = list(id)->version;
    const std::string before = list(id)->name;
    menu.renameList(id);
    if (c.typed) {
      answerPrompt(*c.typed);
    } else {
      dismiss();
    }
    ASSERT_TRUE(modalGone());
    EXPECT_EQ(list(id)->name, c.name);
    EXPECT_EQ(list(id)->version, c.name == before ? version : version + 1);
  }
}

// The prompt lives in the overlay, so it outlasts the menu that opened it. Its answer then arrives
// with the menu gone and must neither touch the destroyed object nor rename the list.
TEST_F(TasksLeftMenuTest, AnAnswerAfterTheMenuWentChangesNothing) {
  TasksLeftMenu& menu = start();
  const std::string id = tasks_->lists().front()->id;
  menu.renameList(id);
  auto* entry = findWidget<Gtk::Entry>(*modal());
  ASSERT_NE(entry, nullptr);
  dropMenu();
  entry->set_text("Renamed");
  entry->activate();
  ASSERT_TRUE(modalGone());
  EXPECT_EQ(list(id)->name, "Inbox");
}

TEST_F(TasksLeftMenuTest, ArchivingShowsAPersistentSnackThatBringsTheListBack) {
  TasksLeftMenu& menu = start();
  const std::string inbox = tasks_->lists().front()->id;
  const std::string trip = tasks_->createList("Trip")->id;
  tasks_->selectList(trip);
  menu.applyListOption(trip, ListMenuOption::archive);
  EXPECT_THAT(listNames(), ElementsAre("Inbox"));
  // The archived list was the selected one, so the selection has to move to a list that is still
  // shown.
  EXPECT_EQ(tasks_->selectedListId(), inbox);
  const SnackBar* bar = overlay_.snackBars().current();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->text, "“Trip” archived. Nothing inside it was deleted.");
  EXPECT_TRUE(bar->persist);
  ASSERT_NE(overlay_.snackBars().actionButton(), nullptr);
  // The bar's action restores the list at its old place after the Inbox.
  overlay_.snackBars().actionButton()->clicked();
  EXPECT_THAT(listNames(), ElementsAre("Inbox", "Trip"));

  // Archived meanwhile (by sync): the bar is shown all the same and brings it back.
  tasks_->setListArchived(trip, true);
  menu.archiveList(trip);
  ASSERT_NE(overlay_.snackBars().actionButton(), nullptr);
  overlay_.snackBars().actionButton()->clicked();
  EXPECT_THAT(listNames(), ElementsAre("Inbox", "Trip"));
}

// Tries the three ways out of the question in turn on the same list. Cancel (0) and a click beside
// the dialog (1) leave two lists; only OK (2) brings the count down to one.
TEST_F(TasksLeftMenuTest, DeletingNeedsAnExplicitOk) {
  TasksLeftMenu& menu = start();
  const std::string id = tasks_->createList("Trip")->id;
  for (int way = 0; way < 3; ++way) {
    menu.applyListOption(id, ListMenuOption::remove);
    EXPECT_THAT(modalChoices(), ElementsAre(l10n().dialogCancel(), l10n().dialogOk()));
    if (way == 0) press(l10n().dialogCancel());
    if (way == 1) dismiss();
    if (way == 2) press(l10n().dialogOk());
    ASSERT_TRUE(modalGone());
    EXPECT_EQ(listNames().size(), way == 2 ? 1u : 2u) << way;
  }
  // Deletion leaves a marked record: the list is gone from lists() but the repository still finds
  // it by id.
  EXPECT_TRUE(list(id)->deletedAt);
}

TEST_F(TasksLeftMenuTest, DraggedRowsLandWhereTheyAreDropped) {
  TasksLeftMenu& menu = start();
  tasks_->createList("B");
  tasks_->createList("C");
  pumpEvents();
  ReorderableList& rows = menu.listRows();
  // Drop positions are computed from allocated sizes, so the rows must have been laid out before
  // the first drag.
  ASSERT_TRUE(waitUntil([&] { return rows.get_allocated_height() > 100; }));
  auto dragTo = [&](int from, int to) {
    // Copied before the drag, since moving rows changes the order that the indexes refer to.
    const std::string key = rows.keys()[static_cast<size_t>(from)];
    Gtk::Widget* target = rows.rowFor(rows.keys()[static_cast<size_t>(to)]);
    int x = 0, top = 0;
    ASSERT_TRUE(target->translate_coordinates(rows, 0, 0, x, top));
    rows.beginDrag(key);
    // Aims two pixels inside the far edge of the target, seen from the direction of travel. With a
    // target at 80 and 40 high, a drag down goes to 118 and a drag up to 82, so the row passes the
    // target instead of stopping before it.
    rows.dragTo(top + (to > from ? target->get_allocated_height() - 2 : 2));
    rows.endDrag();
    pumpEvents();
  };
  dragTo(0, 2);  // down: the first row ends last
  EXPECT_THAT(listNames(), ElementsAre("B", "C", "Inbox"));
  dragTo(2, 0);  // up: the last row ends first
  EXPECT_THAT(listNames(), ElementsAre("Inbox", "B", "C"));
  dragTo(0, 1);
  EXPECT_THAT(listNames(), ElementsAre("B", "Inbox", "C"));
  // Reordering is not a choice, so the hook must not have fired.
  EXPECT_EQ(chosen_, 0);
}

// Addresses are compared trimmed and without regard to case. Bob goes as the sharer, ME as the
// account, blanks are dropped, and the second ana is a repeat that keeps the first spelling. The
// two sources are merged and sorted, which puts zed last although it came first.
TEST_F(TasksLeftMenuTest, MembersShownLeaveOutTheAccountAndTheSharerAndRepeats) {
  TaskList list;
  list.sharedByEmail = "  Bob@Example.com ";
  list.sharedWith = {" zed@example.com", "ME@example.com", "", "Ana@example.com",
                     "bob@example.com"};
  list.sharedMemberEmails = {"ana@EXAMPLE.com", "carl@example.com ", "   "};
  EXPECT_THAT(sharedListEmails(list, " me@example.COM"),
              ElementsAre("Ana@example.com", "carl@example.com", "zed@example.com"));
  EXPECT_THAT(sharedListEmails(TaskList{}, ""), IsEmpty());
}

// Follows one member from the dialog into the list and on into the next sync request, then back
// out. The request is checked too, because a removal has to be sent as an empty array and not just
// left out.
TEST_F(TasksLeftMenuTest, SharingAddsAndRemovesMembersAndTheNextExchangeCarriesThem) {
  TasksLeftMenu& menu = start();
  const std::string id = tasks_->createList("Trip")->id;
  pumpEvents();
  EXPECT_FALSE(menu.showsOwnerBadge(id));

  // Not shared yet: only the field. Blanks keep the dialog open.
  menu.applyListOption(id, ListMenuOption::share);
  auto* view = findWidget<ListSharingView>(*modal());
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->showsMembers());
  view->emailField().set_text("   ");
  press(l10n().dialogOk());
  // Gives a wrongly accepted blank address the chance to close the dialog before the check that it
  // is still open.
  pumpEvents();
  ASSERT_NE(modal(), nullptr);
  view->emailField().set_text("  ana@example.com ");
  view->emailField().activate();
  ASSERT_TRUE(modalGone());
  EXPECT_TRUE(list(id)->isSharedOwner());
  EXPECT_THAT(list(id)->sharedWith, ElementsAre("ana@example.com"));
  EXPECT_TRUE(menu.showsOwnerBadge(id));
  sync();
  EXPECT_EQ(lastPushedList(id)["shared_with"], json::array({"ana@example.com"}));

  // Removing asks first; Cancel there keeps the member.
  for (bool ok : {false, true}) {
    menu.shareList(id);
    view = findWidget<ListSharingView>(*modal());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->showsMembers());
    EXPECT_THAT(view->members(), ElementsAre("ana@example.com"));
    // The question about removal comes up as a modal without the sharing view, which is how the
    // wait below recognizes it.
    view->removeButton("ana@example.com")->clicked();
    ASSERT_TRUE(waitUntil([&] { return modal() && !findWidget<ListSharingView>(*modal()); }));
    EXPECT_THAT(modalChoices(), ElementsAre(l10n().dialogCancel(), l10n().dialogOk()));
    press(ok ? l10n().dialogOk() : l10n().dialogCancel());
    ASSERT_TRUE(modalGone());
    // The first round cancels and the member stays; the second confirms and the list of members
    // becomes empty. Either answer leaves no dialog open.
    EXPECT_EQ(list(id)->sharedWith.empty(), ok);
  }
  // Removing the last member also ends the shared state of the list.
  EXPECT_FALSE(list(id)->isShared);
  sync();
  EXPECT_EQ(lastPushedList(id)["shared_with"], json::array());
}

// Thirty members are more than the area may show. The area must stay within its maximum height and
// scroll, so that the address field remains on screen.
TEST_F(TasksLeftMenuTest, ALongMemberListScrollsInsideItsArea) {
  TasksLeftMenu& menu = start();
  const std::string id = tasks_->createList("Club")->id;
  edit(id, [](TaskList& l) {
    l.isShared = true;
    l.sharingRole = "owner";
    for (int i = 0; i < 30; ++i) l.sharedWith.push_back("m" + std::to_string(i) + "@example.com");
  });
  menu.shareList(id);
  auto* view = findWidget<ListSharingView>(*modal());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->members().size(), 30u);
  // GTK gives a widget a size of one pixel until it has been laid out, so a larger height means
  // the measurements below are real.
  ASSERT_TRUE(waitUntil([&] { return view->membersArea().get_allocated_height() > 1; }));
  EXPECT_LE(view->membersArea().get_allocated_height(), ListSharingView::kMembersMaxHeight);
  auto adjustment = view->membersArea().get_vadjustment();
  // An upper bound beyond the page size means there is content to scroll to.
  EXPECT_GT(adjustment->get_upper(), adjustment->get_page_size());
  EXPECT_TRUE(view->emailField().get_mapped());
}

// Color and picture exclude each other: choosing one clears the other, and the button for no
// background clears both. The last picture chosen must survive a new provider over the same store.
TEST_F(TasksLeftMenuTest, ABackgroundChosenInTheMenuIsShownBehindThePageAfterARestart) {
  TasksLeftMenu& menu = start();
  const std::string id = tasks_->lists().front()->id;
  auto pick = [&](const std::function<void(ListBackgroundPickerView&)>& choose) {
    menu.applyListOption(id, ListMenuOption::background);
    auto* picker = findWidget<ListBackgroundPickerView>(*modal());
    ASSERT_NE(picker, nullptr);
    choose(*picker);
    ASSERT_TRUE(modalGone());
  };
  pick([](ListBackgroundPickerView& p) { p.swatch(5)->clicked(); });
  EXPECT_EQ(list(id)->backgroundColorKey, 5);
  EXPECT_FALSE(list(id)->backgroundImageAsset);
  pick([](ListBackgroundPickerView& p) { p.tile("7.jpg")->clicked(); });
  EXPECT_FALSE(list(id)->backgroundColorKey);
  EXPECT_EQ(list(id)->backgroundImageAsset, "7.jpg");
  pick([](ListBackgroundPickerView& p) { p.noBackgroundButton().clicked(); });
  EXPECT_FALSE(list(id)->backgroundColorKey);
  EXPECT_FALSE(list(id)->backgroundImageAsset);
  pick([](ListBackgroundPickerView& p) { p.tile("12.jpg")->clicked(); });
  // Cancelled: unchanged.
  menu.applyListOption(id, ListMenuOption::background);
  dismiss();
  ASSERT_TRUE(modalGone());
  EXPECT_EQ(list(id)->backgroundImageAsset, "12.jpg");

  // The menu refers to the provider that startTasks() is about to replace, so it has to go first.
  dropMenu();
  startTasks();
  ListBackdrop backdrop;
  backdrop.set_size_request(400, 300);
  page_.pack_start(backdrop, true, true);
  backdrop.show();
  TaskListPtr selected = tasks_->selectedList();
  ASSERT_NE(selected, nullptr);
  backdrop.showList(selected.get());
  EXPECT_EQ(backdrop.imageAsset(), "12.jpg");
  // The name of the picture is known at once, but the picture itself may be ready only later,
  // hence the wait.
  EXPECT_TRUE(waitUntil([&] { return backdrop.pictureReady(); }));
  // The backdrop is a local object, so it leaves the page before it is destroyed at the end of the
  // test.
  page_.remove(backdrop);
}

// Stores the outcome of the picker where the test can poll it. The outer optional is filled once
// the picker has finished, and a null pointer inside means nothing was chosen. out is passed by
// value so the coroutine keeps the slot alive; the other arguments are references and must outlive
// it.
Task<void> pickInto(Gtk::Widget& context, TasksProvider& tasks, const CatalogHolder& catalog,
                    std::shared_ptr<std::optional<TaskListPtr>> out) {
  *out = co_await pickDestinationTaskList(context, tasks, catalog, &TabThemes::blue);
}

// Checks when the picker asks at all. With no lists, or just an Inbox, it answers without a
// dialog; otherwise it offers an Inbox row first and then the other lists in order. The Inbox is
// recognized regardless of case and outer spaces, and is created only if its row is chosen.
TEST_F(TasksLeftMenuTest, AssistantTasksGoToTheInboxOrToTheListChosen) {
  struct Case {
    const char* name;
    std::vector<std::string> lists;    // the lists before, in order
    std::vector<std::string> offered;  // the dialog's rows; empty: no dialog
    std::optional<std::string> row;    // the row chosen; none: the dialog is dismissed
    std::optional<std::string> given;  // the name of the list given; none: nothing
    std::vector<std::string> after;    // the lists after, in order
  };
  const Case cases[] = {
      // First, on the empty store.
      {"no lists: the Inbox is made", {}, {}, {}, "Inbox", {"Inbox"}},
      {"one list named \" INBOX \"", {" INBOX "}, {}, {}, " INBOX ", {" INBOX "}},
      {"one other list: its Inbox entry makes the Inbox", {"Work"}, {"Inbox", "Work"}, "Inbox",
       "Inbox", {"Work", "Inbox"}},
      {"the Inbox third of three", {"Work", "Home", "inbox"}, {"inbox", "Work", "Home"}, "Home",
       "Home", {"Work", "Home", "inbox"}},
      {"dismissed: nothing made", {"Work"}, {"Inbox", "Work"}, std::nullopt, std::nullopt,
       {"Work"}},
  };
  auto choices = [&] {
    std::vector<std::string> names;
    collectNames(*overlay_.topModal(), names);
    return names;
  };
  startTasks(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's lists first, then the earlier ones go: deleting the last list would make one.
    const std::vector<TaskListPtr> earlier = tasks_->lists();
    for (const std::string& name : c.lists) {
      // Created under a plain name and then renamed through updateList(), so that names such as \"
      // INBOX \" can be set with their spaces; the assertion below confirms they were kept.
      TaskList renamed = *tasks_->createList("x");
      renamed.name = name;
      tasks_->updateList(renamed);
    }
    for (const TaskListPtr& list : earlier) tasks_->deleteList(list->id);
    ASSERT_EQ(listNames(), c.lists);

    auto out = std::make_shared<std::optional<TaskListPtr>>();
    spawn(pickInto(pageButton_, *tasks_, catalog_, out), "choosing a list");
    // The picker must finish by itself here, without a dialog being answered.
    if (c.offered.empty()) {
      ASSERT_TRUE(waitUntil([&] { return out->has_value(); }));
      EXPECT_EQ(overlay_.modalCount(), 0);
    } else {
      ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
      EXPECT_EQ(choices(), c.offered);
      if (c.row) {
        findWidget<Gtk::Button>(*overlay_.topModal(), [&](Gtk::Button& b) {
          return accessibleName(b) == *c.row;
        })->clicked();
      } else {
        dynamic_cast<ModalRoute&>(*overlay_.topModal()).barrierTapped();
      }
      ASSERT_TRUE(waitUntil([&] { return out->has_value(); }));
      ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
    }
    // The outer optional is known to be filled at this point; the pointer inside may still be
    // null, as in the dismissed case, and then no name is expected.
    const TaskListPtr given = **out;
    EXPECT_EQ(given ? std::optional(given->name) : std::nullopt, c.given);
    EXPECT_EQ(listNames(), c.after);
  }
}

}  // namespace
}  // namespace quorvel::testing::tasks_left_menu_test
