/*
 * Drives the search panel in an overlay window and checks its rows, its messages, what a hit does
 * and its sync line. The fixture wires fake holders into the link sources; a test fills them,
 * opens the panel, sets the query and reads back what is shown. A holder that changes later
 * reaches the open panel through its notification. The sync tests add a provider with one scripted
 * module on a fake clock, so a pass ends when the test advances time. The wording of the time
 * since a pass is checked without a window.
 */
#include <gmock/gmock.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/sync_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/views/overview/global_search_view.h"
#include "tests/providers/sync_provider_fakes.h"
#include "tests/support/await_task.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing::global_search_view_test {
namespace {

using ::testing::ElementsAre;
using ui::DialogHandle;
using ui::GlobalSearchView;
using ui::UiTheme;

// Searches depth first and tests the root itself before its children, so it also works when the
// modal is the view. Null means that no view was found.
GlobalSearchView* searchViewIn(Gtk::Widget& root) {
  if (auto* view = dynamic_cast<GlobalSearchView*>(&root)) return view;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (auto* view = searchViewIn(*child)) return view;
    }
  }
  return nullptr;
}

// A module holder as the search sees it: a list of items that notifies when it changes.
class FakeHolder : public ChangeNotifier {
 public:
  void set(std::vector<LinkableItem> items) {
    // The items are replaced before the notification, because a listener may read items() while it
    // is being notified.
    items_ = std::move(items);
    notifyListeners();
  }
  const std::vector<LinkableItem>& items() const { return items_; }

 private:
  std::vector<LinkableItem> items_;
};

// The title is also the first searchable text, and the extra texts follow it. An empty title stays
// in the list: "p1" below gets {"", "passport photo"}.
LinkableItem item(std::string id, std::string title, std::vector<std::string> more = {}) {
  LinkableItem made{id, title};
  made.texts = {title};
  made.texts.insert(made.texts.end(), more.begin(), more.end());
  return made;
}

class GlobalSearchViewTest : public OverlayWindowTest {
 protected:
  void SetUp() override {
    OverlayWindowTest::SetUp();
    // Only these three modules get a holder; the entries of the others in sources_ stay as they
    // were default-built.
    for (AppModule module : {AppModule::tasks, AppModule::notes, AppModule::scratchpad}) {
      FakeHolder* holder = &holders_[appModuleIndex(module)];
      sources_.holders[appModuleIndex(module)] = holder;
      // Captures the pointer by value, since the local variable ends with the loop turn. The items
      // are read at each call, so a later set() is seen.
      sources_.items[appModuleIndex(module)] = [holder] { return holder->items(); };
    }
  }

  FakeHolder& holder(AppModule module) { return holders_[appModuleIndex(module)]; }

  // Without a sync provider the panel gets a null pointer, as in the tests that look only at
  // results.
  GlobalSearchView& open(AppModule module, SyncProvider* sync = nullptr) {
    closed_ = std::make_shared<bool>(false);
    handle_ = GlobalSearchView::show(pageButton_, {catalog_, navigation_, sources_, sync}, module,
                                     [closed = closed_] { *closed = true; });
    auto* view = searchViewIn(*overlay_.topModal());
    EXPECT_NE(view, nullptr);
    return *view;
  }

  CatalogHolder catalog_{"en"};
  NavigationProvider navigation_;
  // sources_ keeps raw pointers into this array. It has a fixed size, so its elements do not move,
  // and it is declared first so that it is destroyed after sources_.
  std::array<FakeHolder, kAppModules.size()> holders_;
  LinkSources sources_;
  std::shared_ptr<DialogHandle<bool>> handle_;
  std::shared_ptr<bool> closed_;
};

TEST_F(GlobalSearchViewTest, TheLineUnderTheFieldIsSeenOnThePanel) {
  GlobalSearchView& view = open(AppModule::tasks);
  auto* divider = findDescendant<Gtk::Separator>(view);
  ASSERT_NE(divider, nullptr);
  EXPECT_TRUE(waitUntil([&] { return standsOut(*divider) >= 16; }))
      << "stands out by " << standsOut(*divider);
}

TEST_F(GlobalSearchViewTest, ResultsFollowTheQueryAndTheHolders) {
  holder(AppModule::tasks).set({item("t1", "Renew passport")});
  holder(AppModule::notes).set({item("n1", "Trip", {"bring the passport renewal form"})});
  holder(AppModule::scratchpad).set({item("p1", "", {"passport photo"})});
  // Opened for notes, so the notes group is expected first in the rows below, ahead of tasks and
  // the scratchpad.
  GlobalSearchView& view = open(AppModule::notes);
  EXPECT_TRUE(waitUntil([&] { return view.queryField().is_focus(); })) << "the query is focused";
  EXPECT_EQ(view.message(), "Type to search tasks, notes, documents, events and scratchpads.");
  EXPECT_FALSE(view.clearButton().get_visible());

  // One character does not search yet: "p" occurs in all three items, but the prompt stays.
  view.queryField().set_text("p");
  EXPECT_EQ(view.message(), "Type to search tasks, notes, documents, events and scratchpads.");
  // The clear button goes by the raw text, the search by the trimmed text. Two spaces therefore
  // show the button and still leave the prompt, while " zq " counts as the two characters "zq" and
  // is quoted without its spaces.
  view.queryField().set_text("  ");
  EXPECT_TRUE(view.clearButton().get_visible()) << "two spaces are not empty";
  EXPECT_EQ(view.message(), "Type to search tasks, notes, documents, events and scratchpads.");
  view.queryField().set_text(" zq ");
  EXPECT_EQ(view.message(), "Nothing matches \"zq\".");

  view.queryField().set_text("passport");
  EXPECT_EQ(view.message(), "");
  // Headings and hits come as one flat list. A hit found in its title stands alone, as "Renew
  // passport" does; one found in another text adds that text after a bar. The scratchpad has no
  // title, so nothing precedes its bar.
  EXPECT_THAT(view.shownRows(),
              ElementsAre("NOTES", "Trip | bring the passport renewal form", "TASKS",
                          "Renew passport", "SCRATCHPAD", " | passport photo"));
  auto* untitled = view.hitRow(AppModule::scratchpad, "p1");
  ASSERT_NE(untitled, nullptr);
  // The row itself reports an empty title, but assistive tools need a name, so a fallback is
  // exposed.
  EXPECT_EQ(untitled->get_accessible()->get_name(), "Untitled");
  // The small texts (excerpt, heading, sync line) are drawn smaller than the hits' titles.
  const int title = lineHeight(findLabelShowing(view, "Trip"));
  // Stops here if the title has no height, since the comparisons below would then say nothing
  // about the sizes.
  ASSERT_GT(title, 0);
  EXPECT_LT(lineHeight(findLabelShowing(view, "bring the passport renewal form")), title);
  EXPECT_LT(lineHeight(findLabelShowing(view, "NOTES")), title);
  EXPECT_LT(lineHeight(const_cast<Gtk::Label*>(&view.syncText())), title);

  // A holder that changes searches again with the query as it is.
  holder(AppModule::notes).set({item("n1", "Trip", {"bring the form"})});
  EXPECT_THAT(view.shownRows(),
              ElementsAre("TASKS", "Renew passport", "SCRATCHPAD", " | passport photo"));

  view.clearButton().clicked();
  EXPECT_EQ(view.queryField().get_text(), "");
  EXPECT_FALSE(view.clearButton().get_visible());
  EXPECT_EQ(view.message(), "Type to search tasks, notes, documents, events and scratchpads.");
}

TEST_F(GlobalSearchViewTest, AHitClosesThePanelThenOpensTheItem) {
  std::vector<LinkableItem> notes;
  // Equal titles make all 25 notes match, and "plan" finds "Plan" whatever the case. The list
  // stops at 20 hits, n0 to n19, so n20 is the first one left out.
  for (int i = 0; i < 25; ++i) notes.push_back(item("n" + std::to_string(i), "Plan"));
  holder(AppModule::notes).set(notes);
  GlobalSearchView& view = open(AppModule::tasks);
  view.queryField().set_text("plan");
  EXPECT_EQ(view.shownRows().size(), 21u) << "the heading and 20 notes";
  EXPECT_EQ(view.hitRow(AppModule::notes, "n20"), nullptr);

  view.hitRow(AppModule::notes, "n3")->clicked();
  // The pending item is read only after the close callback has run; the hit leaves its module and
  // id there.
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  EXPECT_EQ(navigation_.consumePendingItem(), (AppItemRef{AppModule::notes, "n3"}));
}

TEST(GlobalSearchSyncText, TimeSinceTheLastPass) {
  const CatalogHolder catalog{"en"};
  const DateTime now = DateTime::utc(2026, 5, 1, 12, 0);
  // Builds a time the given number of seconds before the fixed now. A negative number lies ahead
  // of it: ago(-600) is ten minutes in the future.
  auto ago = [&](int64_t seconds) {
    return std::optional(DateTime::fromMicrosecondsSinceEpoch(
        now.microsecondsSinceEpoch() - seconds * 1'000'000, true));
  };
  struct Case {
    std::optional<DateTime> last;
    const char* expected;
  };
  // The cases sit around the limits: 4 seconds is still "just now" and 5 is counted. Units are cut
  // off, not rounded, so 90 seconds give 1 minute and 3599 seconds give 59 minutes. A time in the
  // future reads as "just now".
  const std::vector<Case> cases = {
      {std::nullopt, "Not synced yet"},    {ago(4), "Synced just now"},
      {ago(5), "Synced 5 seconds ago"},    {ago(59), "Synced 59 seconds ago"},
      {ago(90), "Synced 1 minute ago"},    {ago(59 * 60 + 59), "Synced 59 minutes ago"},
      {ago(60 * 60), "Synced 1 hour ago"}, {ago(3 * 3600 + 1), "Synced 3 hours ago"},
      {ago(-600), "Synced just now"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlobalSearchView::describeSync(catalog.l10n(), c.last, now), c.expected)
        << c.expected;
  }
}

// A signed-in sync holder whose one module takes five seconds a pass.
class GlobalSearchSyncTest : public GlobalSearchViewTest {
 protected:
  void SetUp() override {
    GlobalSearchViewTest::SetUp();
    // The fake time is in place before the provider is built, and TearDown removes it only after
    // the provider is gone.
    time_ = std::make_unique<ScopedFakeTime>();
    preferences_ = std::make_shared<MemoryPreferenceStore>();
    settings_ = std::make_unique<AppSettingsProvider>(preferences_);
    session_->signIn("ann@example.com", "token");
    module_->duration = std::chrono::seconds(5);
    SyncProviderDependencies dependencies;
    dependencies.session = session_;
    // The provider gets a plain pointer here, so settings_ has to outlive sync_.
    dependencies.settings = settings_.get();
    dependencies.profile = module_;
    dependencies.notifications = std::make_shared<FakeNotifications>(&log_);
    dependencies.linkedCalendars = std::make_shared<FakeLinkedCalendars>();
    dependencies.preferences = preferences_;
    sync_ = std::make_unique<SyncProvider>(std::move(dependencies));
    sync_->markModulesReady(false);
  }
  void TearDown() override {
    // The window is taken down while sync_ still exists, because the panel was given a raw pointer
    // to it.
    OverlayWindowTest::TearDown();
    sync_.reset();
    time_.reset();
  }

  std::unique_ptr<ScopedFakeTime> time_;
  std::shared_ptr<MemoryPreferenceStore> preferences_;
  std::unique_ptr<AppSettingsProvider> settings_;
  std::shared_ptr<FakeSession> session_ = std::make_shared<FakeSession>();
  // The module keeps the address of this log, so the log is declared before it and destroyed after
  // it.
  EventLog log_;
  std::shared_ptr<ScriptedModule> module_ = std::make_shared<ScriptedModule>("profile", &log_);
  std::unique_ptr<SyncProvider> sync_;
};

TEST_F(GlobalSearchSyncTest, TheLineFollowsTheSyncHolder) {
  GlobalSearchView& view = open(AppModule::tasks, sync_.get());
  EXPECT_EQ(view.syncText().get_text(), "Not synced yet");
  EXPECT_EQ(view.syncLine().get_tooltip_text(), "Tap to sync now");
  // The accessible name joins the state and the hint, so both are known without the tooltip.
  EXPECT_EQ(view.syncLine().get_accessible()->get_name(), "Not synced yet. Tap to sync now");
  EXPECT_TRUE(view.syncLine().get_sensitive());

  view.syncLine().clicked();
  // The click starts the pass at once; no events are pumped before the line is read.
  ASSERT_TRUE(sync_->isSyncing());
  EXPECT_EQ(view.syncText().get_text(), "Syncing\u2026");
  EXPECT_TRUE(view.syncShowsProgress());
  EXPECT_FALSE(view.syncLine().get_sensitive()) << "a running pass is not tappable";

  // Exactly the duration of the scripted module, so the pass ends within this step.
  time_->advance(std::chrono::seconds(5));
  ASSERT_FALSE(sync_->isSyncing());
  EXPECT_EQ(view.syncText().get_text(), "Synced just now");
  EXPECT_FALSE(view.syncShowsProgress());
  EXPECT_EQ(view.syncIcon().iconName(), "cloud_done");

  // Makes the next pass fail. The error then takes the place of "Synced just now", although an
  // earlier pass succeeded.
  module_->nextFailure = std::make_exception_ptr(std::runtime_error("offline"));
  auto pass = launch(sync_->syncNow());
  time_->advance(std::chrono::seconds(5));
  ASSERT_TRUE(pass.isDone());
  ASSERT_TRUE(sync_->lastErrorKey());
  EXPECT_EQ(view.syncText().get_text(), "Sync problem \u2014 will retry automatically");
  EXPECT_EQ(view.syncIcon().iconName(), "sync_problem");
  EXPECT_EQ(view.syncIcon().iconColor(), UiTheme::instance().theme().colorScheme.error);
}

TEST_F(GlobalSearchSyncTest, APullStartsAManualSyncOnlyWhenNoneRuns) {
  GlobalSearchView& view = open(AppModule::tasks, sync_.get());
  // One whole gesture: begin, drag, release. A drag of 120 is far enough for the hint to ask for
  // the release, which is what asks for a sync.
  auto pull = [&view] {
    view.pull().beginPull();
    view.pull().pullBy(120);
    EXPECT_EQ(view.pull().hintLabel(), "Release to sync");
    view.pull().releasePull();
  };
  auto pass = launch(sync_->syncNow());
  ASSERT_TRUE(sync_->isSyncing());
  pull();
  time_->advance(std::chrono::seconds(5));
  ASSERT_TRUE(pass.isDone());
  // Twice the length of a pass, so a sync queued by the pull would have reached the module by now
  // and raised the count to 2.
  time_->advance(std::chrono::seconds(10));
  EXPECT_EQ(module_->calls.size(), 1u) << "nothing was asked for while the pass ran";

  pull();
  EXPECT_TRUE(sync_->isSyncing());
  time_->advance(std::chrono::seconds(5));
  EXPECT_EQ(module_->calls.size(), 2u);
}

}  // namespace
}  // namespace quorvel::testing::global_search_view_test
