// The Today panel: the day's rows, the week with its numbers, Join, the way to an item, and the
// rebuild when a holder changes.
#include <gmock/gmock.h>

#include <memory>

#include "app/common/async/fake_timer_service.h"
#include "app/providers/invitations/invitations_provider.h"
#include "app/repositories/invitations_repository.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/views/overview/today_view.h"
#include "tests/support/main_loop.h"
#include "tests/ui/overview/overview_fixture.h"
#include "toolkit/facades/url_opener_facade.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records the addresses it is asked to open and answers with the failure it is given.
class RecordingOpener : public UrlOpenerFacade {
 public:
  void openUrl(const std::string& url, Done done) override {
    opened.push_back(url);
    // The answer comes from an idle callback, after openUrl() has returned, so a test must run the
    // main loop to see it. The failure is copied at the time of the call; changing the member
    // later does not affect an answer on its way.
    Glib::signal_idle().connect_once([done, failure = failure] { done(failure); });
  }
  void openFile(const std::string&, Done done) override { done(Failure{}); }

  std::vector<std::string> opened;
  // Empty means the address was opened.
  std::optional<Failure> failure;
};

// Reads the Pango attributes set on the label. A label without any has a null list, which counts
// as not struck through.
bool struckThrough(Gtk::Label& label) {
  PangoAttrList* attributes = gtk_label_get_attributes(label.gobj());
  if (!attributes) return false;
  GSList* all = pango_attr_list_get_attributes(attributes);
  bool struck = false;
  for (GSList* item = all; item; item = item->next) {
    const auto* attribute = static_cast<const PangoAttribute*>(item->data);
    // The attribute can also be present with the value 0, which turns the line off, so its value
    // is checked as well as its type.
    if (attribute->klass->type == PANGO_ATTR_STRIKETHROUGH)
      struck = struck || reinterpret_cast<const PangoAttrInt*>(attribute)->value != 0;
  }
  // The list and the attributes in it are copies owned by the caller, which is why the loop runs
  // to its end and does not return early.
  g_slist_free_full(all, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  return struck;
}

bool hasClass(Gtk::Widget& widget, const char* name) {
  return widget.get_style_context()->has_class(name);
}

// The clock stands at a fixed morning, so "overdue", "today" and "this week" mean the same in each
// run. Tests add their entries and then call open(), or keep the panel open and change a holder
// under it.
class TodayViewTest : public OverviewUiTest {
 protected:
  void SetUp() override {
    OverviewUiTest::SetUp();
    // Wednesday 10 December 2025, 08:30 here.
    startHolders(DateTime::local(2025, 12, 10, 8, 30));
    opener_ = std::make_shared<RecordingOpener>();
  }

  void TearDown() override {
    // The panel is closed while the holders it reads still exist; the base class destroys them
    // next.
    if (handle_) handle_->close(std::nullopt);
    OverviewUiTest::TearDown();
  }

  // Without notes the panel gets a null notes holder, which leaves its numbers card empty.
  ui::TodayView& open(ui::TodayTab tab = ui::TodayTab::today, bool withNotes = true) {
    closed_ = false;
    handle_ = ui::TodayView::show(
        pageButton_,
        {*tasks_, *events_, navigation_, catalog_, withNotes ? notes_.get() : nullptr, opener_},
        tab, [this] { closed_ = true; });
    pumpEvents();
    // show() returns a handle to the dialog, so the view itself is searched for in the overlay.
    auto* view = findInTree<ui::TodayView>(overlay_);
    EXPECT_NE(view, nullptr);
    return *view;
  }

  // The rows of `keys` (all of the list by default), which must have widgets.
  static std::vector<ui::TodayAgendaRow*> rowsOf(ui::VirtualKeyedList& list) {
    // Positions match list.keys(). An entry is null where the key's widget is not an agenda row,
    // as with the day headings of the week.
    std::vector<ui::TodayAgendaRow*> rows;
    for (const std::string& key : list.keys())
      rows.push_back(dynamic_cast<ui::TodayAgendaRow*>(list.widgetFor(key)));
    return rows;
  }
  // A key without a row yields a marker text in place of a name, so a row that was not built shows
  // up in the comparison and is not dereferenced.
  static std::vector<std::string> namesOf(ui::VirtualKeyedList& list,
                                          const std::vector<std::string>* keys = nullptr) {
    std::vector<std::string> names;
    for (const std::string& key : keys ? *keys : list.keys()) {
      Gtk::ListBoxRow* row = list.list().rowFor(key);
      names.push_back(row ? ui::accessibleName(*row) : "<not realised>");
    }
    return names;
  }

  std::shared_ptr<RecordingOpener> opener_;
  std::shared_ptr<ui::DialogHandle<bool>> handle_;
  bool closed_ = false;
};

TEST_F(TodayViewTest, TheDayListsOverdueFirstThenByTimeWithJoinOnlyForWebLinks) {
  // The entries are added out of order on purpose: at 08:30 on the 10th the bank call of the 9th
  // is overdue and must come first, then the timed entries from 09:00 to 14:00, and the all-day
  // event last.
  addTask("Dentist", DateTime::local(2025, 12, 10, 9));
  addTask("Call the bank", DateTime::local(2025, 12, 9));
  addEvent("Standup", DateTime::local(2025, 12, 10, 10), DateTime::local(2025, 12, 10, 10, 15),
           "https://meet.example.com/standup");
  // A link whose scheme is not a web one, and below it an address with no scheme: neither may
  // offer Join.
  addEvent("Upload", DateTime::local(2025, 12, 10, 11), DateTime::local(2025, 12, 10, 12),
           "ftp://files.example.com/drop");
  addEvent("Review", DateTime::local(2025, 12, 10, 14), DateTime::local(2025, 12, 10, 15),
           "meet.example.com/review");
  // An all-day event runs from midnight to the next midnight; it has no time in its name.
  addEvent("Holiday", DateTime::local(2025, 12, 10), DateTime::local(2025, 12, 11), {}, true);

  ui::TodayView& view = open();
  EXPECT_EQ(view.currentTab(), ui::TodayTab::today);
  EXPECT_FALSE(view.todayEmpty().get_visible());
  ui::VirtualKeyedList& list = view.todayList();
  EXPECT_THAT(namesOf(list), ElementsAre("Call the bank", "09:00 Dentist", "10:00 Standup",
                                         "11:00 Upload", "14:00 Review", "Holiday"));
  // The indexes below follow the names just checked: 0 is the overdue task, 1 Dentist, 2 Standup,
  // 3 Upload.
  const auto rows = rowsOf(list);
  // The overdue task: a dash in the error colour and the overdue line.
  EXPECT_EQ(rows[0]->timeLabel().get_text(), "—");
  EXPECT_TRUE(hasClass(rows[0]->timeLabel(), "app-error-text"));
  EXPECT_EQ(rows[0]->subtitleLabel().get_text(), "Overdue");
  EXPECT_TRUE(rows[0]->subtitleLabel().get_visible());
  EXPECT_EQ(rows[1]->timeLabel().get_text(), "09:00");
  EXPECT_FALSE(hasClass(rows[1]->timeLabel(), "app-error-text"));
  EXPECT_FALSE(rows[1]->subtitleLabel().get_visible());
  EXPECT_EQ(rows[1]->moduleIcon().iconName(), "add_task");
  // Join only for the https address with a host.
  const std::vector<bool> joins = {false, false, true, false, false, false};
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i]->joinButton().get_visible(), joins[i]);
    // Join takes the place of the module icon, so a row shows exactly one of the two.
    EXPECT_EQ(rows[i]->moduleIcon().get_visible(), !joins[i]);
  }
  EXPECT_EQ(ui::accessibleName(rows[2]->joinButton()), "Join");
  EXPECT_EQ(rows[3]->moduleIcon().iconName(), "event");
  // A divider between two rows, none above the first.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]->divider(), i > 0) << i;
}

TEST_F(TodayViewTest, ARowClosesThePanelAndAsksForTheItem) {
  const TaskPtr dentist = addTask("Dentist", DateTime::local(2025, 12, 10, 9));
  ui::TodayView& view = open();
  // Row keys carry the kind of entry before its id.
  Gtk::ListBoxRow* row = view.todayList().list().rowFor("task:" + dentist->id);
  ASSERT_NE(row, nullptr);
  row->activate();
  pumpEvents();
  EXPECT_TRUE(waitUntil([&] { return closed_; }));
  // The panel does not open the item itself. It leaves a request in the navigation holder, and
  // consuming it here also shows which item was asked for.
  const auto asked = navigation_.consumePendingItem();
  ASSERT_TRUE(asked.has_value());
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(*asked, (AppItemRef{AppModule::tasks, dentist->id}));
}

TEST_F(TodayViewTest, JoinOpensTheLinkAndAFailureIsToldWhileThePanelStays) {
  // The stored link has spaces around it; the opener must receive it without them.
  addEvent("Standup", DateTime::local(2025, 12, 10, 10), DateTime::local(2025, 12, 10, 10, 15),
           "  https://meet.example.com/standup ");
  ui::TodayView& view = open();
  ui::TodayAgendaRow* row = rowsOf(view.todayList()).at(0);
  row->joinButton().clicked();
  // The opener answers from the idle queue, so the loop has to run first. Otherwise the check for
  // no message would pass before the answer arrived.
  drainMainLoop();
  pumpEvents();
  EXPECT_THAT(opener_->opened, ElementsAre("https://meet.example.com/standup"));
  EXPECT_EQ(overlay_.snackBars().current(), nullptr);

  // The same button is used again, this time with a failure as the answer.
  opener_->failure = UrlOpenerFacade::Failure{UrlOpenerFacade::FailureKind::noApplication, ""};
  row->joinButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return overlay_.snackBars().current() != nullptr; }));
  EXPECT_EQ(overlay_.snackBars().current()->text, "The meeting link could not be opened.");
  EXPECT_FALSE(closed_);
  EXPECT_TRUE(handle_->isOpen());
}

TEST_F(TodayViewTest, TheShownPagesTabIsMarkedAndReportedSelected) {
  auto selected = [](Gtk::Widget& tab) {
    // This call returns a new reference, which is released once the state has been read.
    AtkStateSet* states = atk_object_ref_state_set(gtk_widget_get_accessible(tab.gobj()));
    const bool on = atk_state_set_contains_state(states, ATK_STATE_SELECTED);
    g_object_unref(states);
    // Both signs must agree: the state a screen reader gets and the style class that is drawn.
    return on && hasClass(tab, "selected");
  };
  ui::TodayView& view = open(ui::TodayTab::week);
  Gtk::Widget& today = view.tabButton(ui::TodayTab::today);
  Gtk::Widget& week = view.tabButton(ui::TodayTab::week);
  EXPECT_EQ(ui::accessibleRole(today), ATK_ROLE_PAGE_TAB);
  EXPECT_EQ(ui::accessibleName(week), "Week");
  EXPECT_TRUE(selected(week));
  EXPECT_FALSE(selected(today));

  static_cast<Gtk::Button&>(today).clicked();
  pumpEvents();
  EXPECT_EQ(view.currentTab(), ui::TodayTab::today);
  EXPECT_TRUE(selected(today));
  EXPECT_FALSE(selected(week));
}

TEST_F(TodayViewTest, WithNothingBothPagesSaySoAndTheCardHasItsLine) {
  ui::TodayView& view = open(ui::TodayTab::week);
  EXPECT_EQ(view.currentTab(), ui::TodayTab::week);
  EXPECT_TRUE(view.tabButton(ui::TodayTab::today).get_visible());
  EXPECT_EQ(ui::accessibleRole(view.tabButton(ui::TodayTab::today)), ATK_ROLE_PAGE_TAB);
  EXPECT_TRUE(view.weekEmpty().get_visible());
  EXPECT_EQ(view.weekEmpty().get_text(), "Nothing scheduled this week.");
  EXPECT_THAT(view.weekDays(), IsEmpty());
  // The card has its holders but nothing to count, so it shows its line and no blocks. Without the
  // notes holder it shows neither.
  EXPECT_TRUE(view.statsCard().nothingLine().get_visible());
  EXPECT_THAT(view.statsCard().blocks(), IsEmpty());

  view.selectTab(ui::TodayTab::today);
  EXPECT_TRUE(view.todayEmpty().get_visible());
  EXPECT_FALSE(view.todayList().get_visible());
}

TEST_F(TodayViewTest, TheWeekShowsDaysWithEntriesAndOverdueOnlyToday) {
  // Due the day before today, so it belongs under today's heading as overdue and Tuesday gets no
  // heading.
  addTask("Call the bank", DateTime::local(2025, 12, 9));
  addTask("Dentist", DateTime::local(2025, 12, 12, 9));
  // Crosses midnight and therefore appears under both Saturday and Sunday.
  addEvent("Night shift", DateTime::local(2025, 12, 13, 22), DateTime::local(2025, 12, 14, 2));
  // Lies beyond the week shown and must add no day.
  addTask("Next year", DateTime::local(2026, 1, 5));
  ui::TodayView& view = open(ui::TodayTab::week);
  const auto days = view.weekDays();
  // Wednesday, Friday, Saturday and Sunday. Thursday has no entries and so no heading.
  ASSERT_EQ(days.size(), 4u);
  ui::VirtualKeyedList& list = view.weekList();
  EXPECT_EQ(days[0].heading, "Wed, Dec 10");
  EXPECT_THAT(namesOf(list, &days[0].keys), ElementsAre("Call the bank"));
  EXPECT_EQ(days[1].heading, "Fri, Dec 12");
  EXPECT_THAT(namesOf(list, &days[1].keys), ElementsAre("09:00 Dentist"));
  EXPECT_EQ(days[2].heading, "Sat, Dec 13");
  EXPECT_EQ(days[3].heading, "Sun, Dec 14");
  // The second day's row keeps the event's own start time, 22:00, although that was on Saturday.
  EXPECT_THAT(namesOf(list, &days[3].keys), ElementsAre("22:00 Night shift"));
  // The headings are rows of the one list, read by their text, before their days' rows.
  EXPECT_THAT(namesOf(list),
              ElementsAre("Wed, Dec 10", "Call the bank", "Fri, Dec 12", "09:00 Dentist",
                          "Sat, Dec 13", "22:00 Night shift", "Sun, Dec 14", "22:00 Night shift"));
  EXPECT_FALSE(view.weekEmpty().get_visible());

  // One overdue task and nothing else: tasks done 0, overdue 1 in the error colour.
  ui::GentleStatsCard& card = view.statsCard();
  // Asserted before shown() is dereferenced.
  ASSERT_TRUE(card.shown().has_value());
  EXPECT_EQ(card.shown()->tasksOverdue, 1);
  EXPECT_FALSE(card.nothingLine().get_visible());
  const auto blocks = card.blocks();
  ASSERT_EQ(blocks.size(), 2u);
  std::vector<std::string> texts;
  // A block is a box with the number first and its caption second. The marker "(red)" is added
  // when the number has the error class, so one comparison covers text and colour.
  for (Gtk::Widget* block : blocks) {
    auto children = dynamic_cast<Gtk::Box*>(block)->get_children();
    auto* number = dynamic_cast<Gtk::Label*>(children.at(0));
    texts.push_back(number->get_text() + " " +
                    dynamic_cast<Gtk::Label*>(children.at(1))->get_text() +
                    (hasClass(*number, "app-error-text") ? " (red)" : ""));
  }
  EXPECT_THAT(texts, ElementsAre("0 tasks done", "1 overdue (red)"));
  // A row of blocks, 24 px apart, not one per line; laid out once the window's frame comes, which
  // a busy machine can hold back.
  ASSERT_TRUE(waitUntil([&] { return blocks[1]->get_allocated_width() > 1; }));
  const Gtk::Allocation first = blocks[0]->get_allocation();
  const Gtk::Allocation second = blocks[1]->get_allocation();
  EXPECT_EQ(second.get_y(), first.get_y());
  // The second block starts where the first ends plus the gap: x + width + 24.
  EXPECT_EQ(second.get_x(), first.get_x() + first.get_width() + 24);
}

TEST_F(TodayViewTest, AChangeInAHolderRebuildsThePanel) {
  const TaskPtr early = addTask("Early", DateTime::local(2025, 12, 10, 9));
  addTask("Late", DateTime::local(2025, 12, 10, 17));
  ui::TodayView& view = open();
  EXPECT_THAT(namesOf(view.todayList()), ElementsAre("09:00 Early", "17:00 Late"));

  // Completed elsewhere: struck through, muted and below the open entries.
  awaitTask(tasks_->toggleTaskCompleted(early));
  // Gives the open panel a chance to rebuild before its rows are read.
  pumpEvents();
  EXPECT_THAT(namesOf(view.todayList()), ElementsAre("17:00 Late", "09:00 Early"));
  // Rows are fetched again after the rebuild and not kept from before the change.
  ui::TodayAgendaRow* row = rowsOf(view.todayList()).at(1);
  EXPECT_TRUE(hasClass(row->titleLabel(), "app-muted"));
  EXPECT_TRUE(struckThrough(row->titleLabel()));
  EXPECT_FALSE(struckThrough(rowsOf(view.todayList()).at(0)->titleLabel()));

  // A new event arrives while the panel is open.
  addEvent("Lunch", DateTime::local(2025, 12, 10, 12), DateTime::local(2025, 12, 10, 13));
  pumpEvents();
  // Lunch at 12:00 sorts in before 17:00, while the completed task stays last although its time is
  // the earliest.
  EXPECT_THAT(namesOf(view.todayList()), ElementsAre("12:00 Lunch", "17:00 Late", "09:00 Early"));
}

TEST_F(TodayViewTest, ALongDayMakesOnlyTheRowsInViewAndKeepsThePanelWithinTheWindow) {
  // One task a minute from 09:00. The last, 299, falls at 9 + 299 / 60 = 13 hours and 299 % 60 =
  // 59 minutes, the "13:59 Task 299" expected below.
  constexpr int kEntries = 300;
  for (int i = 0; i < kEntries; ++i)
    addTask("Task " + std::to_string(i), DateTime::local(2025, 12, 10, 9 + i / 60, i % 60));
  ui::TodayView& view = open();
  ui::VirtualKeyedList& list = view.todayList();
  // The page size is 0 until the list has been laid out, and the number of rows built depends on
  // it.
  ASSERT_TRUE(waitUntil([&] { return list.get_vadjustment()->get_page_size() > 0; }));
  pumpEvents();
  ASSERT_EQ(list.keys().size(), static_cast<size_t>(kEntries));
  // All 300 keys are known, but fewer than 60 rows have widgets.
  EXPECT_LT(list.realizedCount(), 60u);
  // At most 0.85 of the window's height, and filled by the list: it scrolls.
  Gtk::Widget* body = view.get_parent();
  ASSERT_NE(body, nullptr);
  // The extra pixel allows for rounding.
  EXPECT_LE(body->get_allocated_height(), 0.85 * window_.get_height() + 1);
  EXPECT_GT(body->get_allocated_height(), 0.6 * window_.get_height());
  // Every row exactly its height, whatever it shows.
  EXPECT_NEAR(list.get_vadjustment()->get_upper(), kEntries * list.rowHeight(), 2);

  // The arrows walk the rows past the first screenful; End reaches the last, named as before.
  list.list().rowFor(list.keys().front())->grab_focus();
  // Thirty steps from key 0 end on key 30. Events are pumped after each press, so the focus has
  // moved and the next row can exist before the next press.
  for (int i = 0; i < 30; ++i) {
    pressKey(GDK_KEY_Down);
    pumpEvents();
  }
  ASSERT_NE(list.list().rowFor(list.keys()[30]), nullptr);
  EXPECT_TRUE(list.list().rowFor(list.keys()[30])->is_focus());
  pressKey(GDK_KEY_End);
  pumpEvents();
  // The last row had no need to exist before End was pressed, so it is looked up only now.
  Gtk::ListBoxRow* last = list.list().rowFor(list.keys().back());
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->is_focus());
  EXPECT_EQ(ui::accessibleName(*last), "13:59 Task 299");
  // Enter on it opens its task.
  pressKey(GDK_KEY_Return);
  EXPECT_TRUE(waitUntil([&] { return closed_; }));
  const auto asked = navigation_.consumePendingItem();
  ASSERT_TRUE(asked.has_value());
  EXPECT_EQ(asked->module, AppModule::tasks);
}

TEST_F(TodayViewTest, TheWeekIsOneListWhoseNumbersScrollAwayWithTheDays) {
  // All on Thursday, so the list has one heading and 200 rows, 201 keys. The last task, 199, falls
  // at 9 + 199 / 60 = 12 hours and 199 % 60 = 19 minutes.
  constexpr int kEntries = 200;
  for (int i = 0; i < kEntries; ++i)
    addTask("Task " + std::to_string(i), DateTime::local(2025, 12, 11, 9 + i / 60, i % 60));
  ui::TodayView& view = open(ui::TodayTab::week);
  ui::VirtualKeyedList& list = view.weekList();
  ASSERT_TRUE(waitUntil([&] { return list.get_vadjustment()->get_page_size() > 0; }));
  pumpEvents();
  EXPECT_TRUE(view.statsCard().is_ancestor(list));
  // Above the rows, in the same scrolled space: the heading, the numbers and the divider.
  auto adjustment = list.get_vadjustment();
  // The scrolled height less all rows, the heading row included, leaves the part above them. It
  // must be more than the card alone, since the panel's heading and divider are there too.
  const double above = adjustment->get_upper() - list.keys().size() * list.rowHeight();
  EXPECT_GT(above, view.statsCard().get_allocated_height());
  EXPECT_LT(list.realizedCount(), 60u);

  // End brings the last row into view, the numbers out of it; Home the first again.
  list.list().rowFor(list.keys().front())->grab_focus();
  pressKey(GDK_KEY_End);
  pumpEvents();
  Gtk::ListBoxRow* last = list.list().rowFor(list.keys().back());
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->is_focus());
  EXPECT_EQ(ui::accessibleName(*last), "12:19 Task 199");
  // Value plus page size equals the upper end when the list is scrolled to its bottom.
  EXPECT_NEAR(adjustment->get_value() + adjustment->get_page_size(), adjustment->get_upper(), 2);
  pressKey(GDK_KEY_Home);
  pumpEvents();
  Gtk::ListBoxRow* first = list.list().rowFor(list.keys().front());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->is_focus());
  // The first key is the day's heading, so Home focuses that row and not the first task.
  EXPECT_EQ(ui::accessibleName(*first), "Thu, Dec 11");
}

TEST_F(TodayViewTest, TheCardShowsNothingWithoutItsHolders) {
  addTask("Call the bank", DateTime::local(2025, 12, 9));
  // The overdue task would give the card a number to show, but without the notes holder it has no
  // figures at all, and not even the line for an empty week.
  ui::TodayView& view = open(ui::TodayTab::week, false);
  EXPECT_FALSE(view.statsCard().shown().has_value());
  EXPECT_FALSE(view.statsCard().nothingLine().get_visible());
  EXPECT_THAT(view.statsCard().blocks(), IsEmpty());
}

TEST_F(TodayViewTest, TheInvitationsOfferCountsThemAndOpensTheirPage) {
  // Local to this test, so it is destroyed before TearDown() runs. The panel listens to it and
  // must be closed first, which the end of the test does.
  InvitationsProvider invitations(std::make_unique<InvitationsRepository>(
      std::make_unique<BackendApiService>(backend_.url(""))));
  int opened = 0;
  ui::TodayServices services{*tasks_, *events_, navigation_, catalog_};
  services.invitations = &invitations;
  services.openInvitations = [&](Gtk::Widget&) { ++opened; };
  handle_ = ui::TodayView::show(pageButton_, services);
  pumpEvents();
  auto* view = findInTree<ui::TodayView>(overlay_);
  ASSERT_NE(view, nullptr);
  // Nothing has been fetched yet, so there is nothing to offer.
  EXPECT_FALSE(view->invitationsOffer().get_visible());

  nlohmann::json list = nlohmann::json::array();
  for (const char* id : {"a", "b", "c"}) list.push_back({{"id", id}});
  // The reply is set up before the refresh asks for it. It holds three invitations, which gives
  // the 3 in the offer's name.
  backend_.on("GET", "/api/sharing/invitations", ScriptedResponse::json({{"invitations", list}}));
  awaitTask(invitations.refresh("tok", std::nullopt));
  // The panel was open all along: the offer appears because the holder changed, and disappears
  // again when its data is cleared.
  ASSERT_TRUE(view->invitationsOffer().get_visible());
  EXPECT_EQ(ui::accessibleName(view->invitationsOffer()), "3 lists shared with you");
  view->invitationsOffer().clicked();
  EXPECT_EQ(opened, 1);

  invitations.clearLocalData();
  EXPECT_FALSE(view->invitationsOffer().get_visible());
  // Closed while the holder it listens to is still there.
  handle_->close(std::nullopt);
  // Leaves TearDown() no handle to close once the invitations holder is gone.
  handle_.reset();
  pumpEvents();
}

}  // namespace
}  // namespace quorvel::testing
