/*
 * Opens the trash page over a real store and provider and checks rows, filter chips, dialogs and
 * snack bars against what the provider holds. Tests put deleted records into the store first, then
 * call open(), then press buttons and compare both sides. Clock and time zone are fixed because
 * the row texts contain times and days left. The signed-in flag decides whether an unsynced
 * deletion may be erased yet.
 */
#include "app/ui/views/trash/trash_view.h"

#include <gmock/gmock.h>
#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/common/retention.h"
#include "app/providers/trash/trash_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/shell/window_chrome.h"
#include "app/ui/shell/window_title_strip.h"
#include "tests/support/trash_store.h"
#include "tests/support/ui/overlay_window.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing::trash_view_test {
namespace {

using namespace std::chrono_literals;
using namespace quorvel::ui;
using ::testing::ElementsAre;

class TrashViewTest : public OverlayWindowTest {
 protected:
  void SetUp() override {
    OverlayWindowTest::SetUp();
    window_.resize(900, 700);
    data_ = std::make_unique<TrashStore>(tempPath(), "http://127.0.0.1:9/", time_);
    // The sign-in state is read through a lambda, so a test can flip signedIn_ halfway and the
    // provider sees the new value.
    trash_ = std::make_unique<TrashProvider>(
        data_->sources([](AppModule) {}, [this] { return signedIn_; }));
  }
  void TearDown() override {
    // The base class tears down first, then the provider goes, and last the store that supplied
    // its sources.
    OverlayWindowTest::TearDown();
    trash_.reset();
    data_.reset();
  }

  TrashView& open() {
    TrashView::show(pageButton_, *trash_, catalog_, chrome_);
    pumpEvents();
    auto* view = dynamic_cast<TrashView*>(overlay_.currentRoute()->content());
    // Throws instead of asserting: the fatal gtest macros need a function that returns void, and
    // this one returns a reference.
    if (view == nullptr) throw std::logic_error("no trash page");
    if (!waitUntil([view] { return view->list().get_visible() || view->emptyState().get_visible(); }))
      throw std::logic_error("the trash did not load");
    return *view;
  }
  // Gives each shown chip's label in order, with " *" added to the active one, so a single
  // comparison covers counts, order and selection.
  std::vector<std::string> chips(TrashView& view) {
    std::vector<std::string> labels;
    for (Gtk::ToggleButton* chip : view.shownChips())
      labels.push_back(chip->get_label() + (chip->get_active() ? " *" : ""));
    return labels;
  }
  // Walks the provider's items, not the widgets, so the order is the provider's. An item for which
  // the view has no row comes out as "?".
  std::vector<std::string> rows(TrashView& view) {
    std::vector<std::string> titles;
    for (const TrashedItem& item : trash_->items()) {
      TrashRow* row = view.rowOf(item);
      titles.push_back(row ? row->title() : "?");
    }
    return titles;
  }
  TrashRow& row(TrashView& view, const std::string& title) {
    for (const TrashedItem& item : trash_->items()) {
      if (TrashRow* row = view.rowOf(item); row && row->title() == title) return *row;
    }
    throw std::logic_error("no row " + title);
  }
  // Answers the dialog on top with its button of that name.
  void answer(const std::string& button) {
    // The dialog may open some time after the click, hence the wait. A failed assertion here
    // leaves only this helper; the calling test runs on.
    ASSERT_TRUE(waitUntil([this] { return overlay_.topOpenModal() != nullptr; }));
    Gtk::Button* found = findButtonNamed(*overlay_.topOpenModal(), button);
    ASSERT_NE(found, nullptr) << button;
    found->clicked();
    pumpEvents();
  }
  // Compares the whole text of a label, not a part of it, and searches containers recursively.
  static bool shows(Gtk::Widget& root, const std::string& text) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == text)
      return true;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
      for (Gtk::Widget* child : container->get_children())
        if (shows(*child, text)) return true;
    }
    return false;
  }
  // Reads the bar that is up at this moment without waiting, so call it after the action has
  // finished.
  std::string snack() {
    const SnackBar* bar = overlay_.snackBars().current();
    return bar ? bar->text : "";
  }

  ZoneGuard zone_{"Europe/Berlin"};
  ScopedFakeTime time_;
  CatalogHolder catalog_{"en"};
  WindowChrome chrome_{false};
  std::unique_ptr<TrashStore> data_;
  std::unique_ptr<TrashProvider> trash_;
  bool signedIn_ = false;
};

TEST_F(TrashViewTest, RowsChipsAndRestoreFollowTheFilter) {
  // The order of deletion matters: the list shows the newest first, so the task deleted first ends
  // up last.
  data_->deletedTask("Old task");
  data_->deletedNote("Draft");
  data_->deletedDocument("", "scan.pdf");
  data_->deletedNote("");
  TrashView& view = open();

  EXPECT_EQ(view.appBar().title().get_text(), "Trash");
  EXPECT_TRUE(view.emptyButton().get_visible());
  EXPECT_TRUE(view.filterRow().get_visible());
  EXPECT_THAT(chips(view), ElementsAre("All *", "Notes 2", "Documents 1", "Tasks 1"));
  EXPECT_THAT(rows(view), ElementsAre("Untitled", "scan.pdf", "Draft", "Old task"));
  TrashRow& task = row(view, "Old task");
  EXPECT_EQ(accessibleName(task.restoreButton()), "Restore");
  EXPECT_EQ(accessibleName(task.eraseButton()), "Delete forever");
  // Deleted at 01:01 today, purged at 01:01 on 1 July, which summer time brings an hour sooner.
  EXPECT_EQ(task.detail(), "Tasks · 01:01 · 181 days left");

  view.shownChips()[1]->clicked();
  EXPECT_EQ(trash_->filter(), AppModule::notes);
  EXPECT_THAT(rows(view), ElementsAre("Untitled", "Draft"));
  // The chosen chip chosen again stays chosen.
  view.shownChips()[1]->clicked();
  EXPECT_THAT(chips(view), ElementsAre("All", "Notes 2 *", "Documents 1", "Tasks 1"));

  // One note is left after this restore, so the filter stays on notes. Restoring the second
  // empties that module, and the filter falls back to everything since its chip is gone.
  row(view, "Draft").restoreButton().clicked();
  EXPECT_EQ(snack(), "\"Draft\" is back.");
  EXPECT_EQ(trash_->filter(), AppModule::notes);
  row(view, "Untitled").restoreButton().clicked();
  EXPECT_EQ(snack(), "\"Untitled\" is back.");
  EXPECT_EQ(trash_->filter(), std::nullopt);
  EXPECT_THAT(chips(view), ElementsAre("All *", "Documents 1", "Tasks 1"));
  EXPECT_THAT(rows(view), ElementsAre("scan.pdf", "Old task"));

  // A restore the module refuses (the record went meanwhile) tells so.
  ASSERT_TRUE(data_->tasks->purgeDeleted(trash_->items().back().id()));
  // The record was purged behind the provider's back, so its row is still there to press. The
  // refusal leaves the list as it was.
  row(view, "Old task").restoreButton().clicked();
  EXPECT_EQ(snack(), "That could not be restored.");
  EXPECT_THAT(rows(view), ElementsAre("scan.pdf", "Old task"));
}

TEST_F(TrashViewTest, TheTimeLeftCountsWholeDays) {
  const DateTime now = DateTime::now();  // 2024-01-01 01:00 in Berlin
  // The latest deletion time whose retention has just run out at `now`; the cases below sit around
  // that edge.
  const DateTime retention = subtractCalendarMonths(now, kDeletedDataRetentionMonths);
  struct Case {
    DateTime deletedAt;
    const char* left;
  };
  // A record deleted on 31 December at 01:00 is due on 30 June at 01:00, 181 calendar days from
  // now less the hour lost to summer time, so 180 whole days. With 25 hours left one whole day
  // remains; with 23 hours, or already overdue, none does and the text changes.
  const Case cases[] = {
      {now.subtract(24h), "180 days left"},
      {retention.add(25h), "1 day left"},
      {retention.add(23h), "deleted today"},
      {retention.subtract(24h), "deleted today"},
  };
  const AppLocalizations& l10n = catalog_.l10n();
  for (const Case& c : cases) {
    const std::string detail =
        trashRowDetail(l10n, "en", TrashedItem(AppModule::notes, "n", "", c.deletedAt, {}));
    // The time left is the part after the last separator. The separator is four bytes in UTF-8, as
    // the middle dot takes two, hence the 4.
    EXPECT_EQ(detail.substr(detail.rfind(" · ") + 4), c.left) << detail;
  }
}

TEST_F(TrashViewTest, EraseAndEmptyConfirmFirstAndTellWhatWaitsForSync) {
  signedIn_ = true;
  const std::string synced = data_->deletedNote("Synced");
  data_->deletedNote("Waiting");
  data_->deletedTask("Task");
  // Only this note's deletion counts as synced; the other note and the task must wait while signed
  // in.
  data_->syncedAt<Note>("notes", synced, DateTime::now());
  TrashView& view = open();

  row(view, "Waiting").eraseButton().clicked();
  answer("Cancel");
  EXPECT_EQ(trash_->items().size(), 3u);
  row(view, "Waiting").eraseButton().clicked();
  answer("Delete forever");
  EXPECT_EQ(snack(), "Not erased yet: it goes once its deletion has synced.");
  EXPECT_EQ(trash_->items().size(), 3u);

  // The dialog counts the shown items only.
  view.shownChips()[2]->clicked();
  // Notes is at index 2 here but at 1 in the first test: the chips follow the newest deletion of
  // each module, and here the task was deleted last.
  ASSERT_EQ(trash_->filter(), AppModule::notes);
  view.emptyButton().clicked();
  ASSERT_TRUE(waitUntil([this] { return overlay_.topOpenModal() != nullptr; }));
  EXPECT_TRUE(shows(*overlay_.topOpenModal(),
                    "2 deleted items will be erased for good. This cannot be undone."));
  answer("Delete forever");
  // Of the two notes "Synced" is erased and "Waiting" stays. The task was hidden by the filter and
  // so was not part of the batch.
  EXPECT_EQ(snack(), "1 item stays until its deletion has synced");
  EXPECT_THAT(rows(view), ElementsAre("Waiting"));

  // Signed out, there is no sync to wait for, so with the filter back on all both the waiting note
  // and the task go.
  signedIn_ = false;
  view.shownChips()[0]->clicked();
  view.emptyButton().clicked();
  answer("Delete forever");
  EXPECT_TRUE(trash_->isEmpty());
  EXPECT_TRUE(view.emptyState().get_visible());
  EXPECT_FALSE(view.list().get_visible());
  EXPECT_FALSE(view.emptyButton().get_visible());
  EXPECT_FALSE(view.filterRow().get_visible());
}

TEST_F(TrashViewTest, ManyItemsRealiseOnlyTheRowsInView) {
  for (int i = 0; i < 400; ++i) data_->deletedNote("Note " + std::to_string(i));
  TrashView& view = open();
  EXPECT_EQ(view.list().keys().size(), 400u);
  // The list knows all 400 keys but builds widgets for a small part only. The bound of 40 is
  // loose, so the exact window height does not matter.
  EXPECT_LT(view.list().realizedCount(), 40u);
  EXPECT_EQ(rows(view).front(), "Note 399");
  // One module and no filter: no filter row.
  EXPECT_FALSE(view.filterRow().get_visible());
}

}  // namespace
}  // namespace quorvel::testing::trash_view_test
