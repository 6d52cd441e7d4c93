/*
 * Runs the AI card, the result dialog and the tools dialog inside the test window's overlay and
 * checks what a user would see and click. The tests use one fixture: a provider that holds the
 * pending change, a target with a single task, and an English catalog that supplies the expected
 * texts. A change goes through claim(), then showPendingChange(), then Accept or Undo, and the
 * provider counts as taken until that is over. Coroutines and layout finish later than the call
 * that starts them, so the tests poll with waitUntil() before they look.
 */
#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/delay.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/ai/ai_pending_change_overlay.h"
#include "app/ui/components/ai/ai_result_dialog.h"
#include "app/ui/components/ai/task_ai_tools_dialog.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;

// Depth-first search that tests root itself before its children and returns the first hit, so with
// several candidates the earliest in child order wins. An empty match accepts any widget of type
// T. Only get_children() is followed, so the internal children of a composite widget are not
// found.
template <typename T>
T* findWidget(Gtk::Widget& root, const std::function<bool(T&)>& match = {}) {
  if (auto* w = dynamic_cast<T*>(&root); w && (!match || match(*w))) return w;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (T* found = findWidget<T>(*child, match)) return found;
  return nullptr;
}

// One list with one task; nothing due. The writes are never reached in these tests.
class OneListTarget : public TaskAiTarget {
 public:
  OneListTarget() {
    auto item = std::make_shared<TaskList>();
    item->id = "l1";
    item->name = "Inbox";
    list = item;
    auto task = std::make_shared<TaskItem>();
    task->id = "t1";
    task->listId = "l1";
    task->text = "Write report";
    tasks = {task};
  }
  std::vector<TaskPtr> dueToday() const override { return {}; }
  TaskListPtr selectedList() const override { return list; }
  // Ignores the id: there is one list, so every request gets the same tasks.
  std::vector<TaskPtr> tasksForList(const std::string&) const override { return tasks; }
  Task<void> applyAiRewrite(std::vector<TaskPtr>, std::vector<AiRewrittenTask>) override {
    co_return;
  }
  Task<void> restoreTasksSnapshot(std::vector<TaskPtr>) override { co_return; }
  Task<std::vector<TaskPtr>> createTasksFromAiDrafts(std::vector<AiGeneratedTaskDraft>,
                                                     TaskListPtr) override {
    co_return std::vector<TaskPtr>{};
  }
  void deleteTasksBatch(const std::vector<std::string>&) override {}

  TaskListPtr list;
  std::vector<TaskPtr> tasks;
};

class AiToolsUiTest : public OverlayWindowTest {
 protected:
  // Null both when no modal is open and when the topmost one holds no AppDialog, so it can be
  // polled while dialogs open and close.
  AppDialog* topDialog() {
    Gtk::Widget* top = overlay_.topModal();
    return top ? findWidget<AppDialog>(*top) : nullptr;
  }

  CatalogHolder catalog_{"en"};
  AiPendingChangeProvider pending_;
  OneListTarget target_;
};

TEST_F(AiToolsUiTest, TheCardShowsThePendingChangeAndResolvesItOnce) {
  AiPendingChangeOverlay overlay(overlay_, pending_, catalog_);
  EXPECT_EQ(overlay.card(), nullptr);
  int undos = 0;
  bool release = false;
  ASSERT_TRUE(pending_.claim());
  ASSERT_TRUE(pending_.showPendingChange(
      "AI added 3 tasks.", []() -> Task<void> { co_return; },
      [&]() -> Task<void> {
        // The count goes up before the first suspension, then the undo stays unfinished until
        // release is set. That holds the provider in its resolving state long enough to look at
        // the buttons and the progress.
        ++undos;
        while (!release) co_await delay(std::chrono::milliseconds(5));
      }));
  ASSERT_NE(overlay.card(), nullptr);
  EXPECT_EQ(overlay.card()->messageLabel().get_text(), "AI added 3 tasks.");
  pumpEvents();
  // 900 wide: bottom right.
  EXPECT_EQ(overlay_.card()->get_halign(), Gtk::ALIGN_END);
  // Clicks beside the card still reach the page.
  int pageClicks = 0;
  pageButton_.signal_clicked().connect([&] { ++pageClicks; });
  pageButton_.clicked();
  EXPECT_EQ(pageClicks, 1);

  overlay.card()->undoButton().clicked();
  EXPECT_TRUE(pending_.isResolving());
  EXPECT_FALSE(overlay.card()->undoButton().get_sensitive());
  EXPECT_FALSE(overlay.card()->acceptButton().get_sensitive());
  EXPECT_TRUE(overlay.card()->progress().get_visible());
  // A second click while the first undo still waits; undos must stay at 1.
  overlay.card()->undoButton().clicked();
  release = true;
  // The undo refers to locals of this test, so it has to end before the test returns.
  ASSERT_TRUE(waitUntil([&] { return !pending_.isTaken(); }));
  EXPECT_EQ(undos, 1);
  ASSERT_TRUE(waitUntil([&] { return overlay.card() == nullptr; }));
  EXPECT_EQ(overlay_.card(), nullptr);

  window_.resize(700, 600);
  // The new size arrives with a later allocation. At 700 the overlay is under 720 and the next
  // card is centred, where 900 put it at the end.
  ASSERT_TRUE(waitUntil([&] { return overlay_.get_allocated_width() < 720; }));
  ASSERT_TRUE(pending_.claim());
  ASSERT_TRUE(pending_.showPendingChange("Narrow", nullptr, nullptr));
  EXPECT_EQ(overlay_.card()->get_halign(), Gtk::ALIGN_CENTER);
}

TEST_F(AiToolsUiTest, TheResultDialogCopiesItsText) {
  showAiResultDialog(pageButton_, TabThemes::green, "Three things today.", catalog_);
  ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }));
  AppDialog* dialog = topDialog();
  EXPECT_EQ(dialog->params().title, catalog_.l10n().aiToolsResult());
  // The result text is found as the selectable label, which tells it apart from the title and the
  // buttons.
  auto* text = findWidget<Gtk::Label>(*dialog, [](Gtk::Label& l) { return l.get_selectable(); });
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->get_text(), "Three things today.");
  // It opens on Copy: focused, the text would show all selected and be read out as a name.
  focusWindow();
  ASSERT_TRUE(waitUntil([&] {
    Gtk::Widget* focus = window_.get_focus();
    return focus && focus->is_ancestor(*dialog);
  }));
  // The test relies on the order of the actions: 0 copies, 1 closes.
  EXPECT_EQ(window_.get_focus(), dialog->params().actions[0]);
  AtkStateSet* states = atk_object_ref_state_set(text->get_accessible()->gobj());
  EXPECT_FALSE(atk_state_set_contains_state(states, ATK_STATE_FOCUSED));
  g_object_unref(states);
  static_cast<Gtk::Button*>(dialog->params().actions[0])->clicked();
  ASSERT_NE(overlay_.snackBars().current(), nullptr);
  EXPECT_EQ(overlay_.snackBars().current()->text, catalog_.l10n().aiResultCopied());
  EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text(), "Three things today.");
  static_cast<Gtk::Button*>(dialog->params().actions[1])->clicked();
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
}

TEST_F(AiToolsUiTest, ToolsRefuseWhileAChangeIsPendingAndCloseAfterARun) {
  TaskAiToolsContext tools;
  tools.tasks = &target_;
  tools.pending = &pending_;
  tools.catalog = &catalog_;
  // No request context stands for a signed-out user.
  tools.requestContext = [] { return std::optional<AiRequestContext>(); };
  showTaskAiToolsDialog(pageButton_, tools);
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  auto* panel = findWidget<TaskAiToolsPanel>(*overlay_.topModal());
  ASSERT_NE(panel, nullptr);

  // The claim alone, with no change shown, is enough to make the rewrite refuse.
  ASSERT_TRUE(pending_.claim());
  panel->toolButton(TaskAiTool::rewriteList).clicked();
  ASSERT_NE(overlay_.snackBars().current(), nullptr);
  EXPECT_EQ(overlay_.snackBars().current()->text, catalog_.l10n().aiTaskChangesResolveFirst());
  EXPECT_FALSE(panel->isBusy());
  EXPECT_EQ(overlay_.modalCount(), 1);

  // The summaries still run; signed out, the result dialog says that an account is needed (not
  // that the server is out of reach) and replaces the tools dialog.
  panel->toolButton(TaskAiTool::summarizeList).clicked();
  // The title is compared because a dialog is already open when the wait starts.
  ASSERT_TRUE(waitUntil([&] {
    AppDialog* top = topDialog();
    return top && top->params().title == catalog_.l10n().aiToolsResult();
  }));
  auto* text =
      findWidget<Gtk::Label>(*topDialog(), [](Gtk::Label& l) { return l.get_selectable(); });
  EXPECT_EQ(text->get_text(), catalog_.l10n().accountSubscriptionSignInRequired());
  // Both dialogs can be open for a moment; back at one, the panel must no longer be found in it.
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  EXPECT_EQ(findWidget<TaskAiToolsPanel>(*overlay_.topModal()), nullptr);
  // The test took this claim itself, with no card to resolve it.
  pending_.releaseClaim();
}

TEST_F(AiToolsUiTest, TabGoesThroughEveryToolAndStaysInTheDialog) {
  TaskAiToolsContext tools;
  tools.tasks = &target_;
  tools.pending = &pending_;
  // requestContext stays unset: the test only moves the focus and starts no tool.
  tools.catalog = &catalog_;
  showTaskAiToolsDialog(pageButton_, tools);
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  auto* panel = findWidget<TaskAiToolsPanel>(*overlay_.topModal());
  ASSERT_TRUE(waitUntil([&] { return panel->get_mapped(); }));
  // The stops visited on the way round come back, so each tool button can be looked up by its
  // address.
  const std::vector<Gtk::Widget*> stops = expectTabCyclesIn(*overlay_.topModal());
  for (TaskAiTool tool : {TaskAiTool::rewriteList, TaskAiTool::summarizeList}) {
    EXPECT_NE(std::find(stops.begin(), stops.end(), &panel->toolButton(tool)), stops.end());
  }
}

}  // namespace
}  // namespace quorvel::testing
