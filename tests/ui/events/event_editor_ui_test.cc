// The event editor: its values and their rules, the sheet's saves, deletes and refusals, the
// events tag picker and the events left menu.
#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/projects_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/task_color_picker.h"
#include "app/ui/components/events/event_editor_sheet.h"
#include "app/ui/components/events/event_editor_state.h"
#include "app/ui/components/events/events_tag_picker_dialog.h"
#include "app/ui/components/sheets/tag_picker_dialog.h"
#include "app/ui/views/events/events_module_page.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/google_calendar_fakes.h"
#include "tests/support/main_loop.h"
#include "tests/support/ui/overlay_window.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing::event_editor_test {
namespace {

using namespace quorvel::ui;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Depth-first search that tests the root before its children, so with several matches the first in
// child order wins. An empty match accepts the first widget of type T. Hidden widgets are found
// too, and null means nothing matched.
template <typename T>
T* findWidget(Gtk::Widget& root, const std::function<bool(T&)>& match = {}) {
  // The !match test must come first: calling an empty std::function throws.
  if (auto* w = dynamic_cast<T*>(&root); w && (!match || match(*w))) return w;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (T* found = findWidget<T>(*child, match)) return found;
  return nullptr;
}

// Compares the whole label exactly, in the language of the catalog in use. Returns null when no
// button carries it, so a reworded label has to be changed in the tests as well.
Gtk::Button* buttonNamed(Gtk::Widget& root, const std::string& label) {
  return findWidget<Gtk::Button>(root, [&](Gtk::Button& b) { return b.get_label() == label; });
}

// Builds local time, so the instant depends on the zone in force when it is called. The fixtures
// hold a ZoneGuard for that reason. Without a time it gives midnight, the form in which all-day
// starts and ends are kept.
DateTime at(int month, int day, int hour = 0, int minute = 0) {
  return DateTime::local(2025, month, day, hour, minute);
}

// ---- The editor's values -------------------------------------------------------------------

class EventEditorFieldsTest : public ::testing::Test {
 protected:
  // With this zone 30 March has only 23 hours, so code that adds 24 hours to its midnight lands on
  // 31 March at 01:00 and fails the all-day cases.
  ZoneGuard zone_{"Europe/Berlin"};  // summer time starts on 30 March 2025
};

// With no seed the start is the given now and the end one hour later: 16:20 gives 17:20.
TEST_F(EventEditorFieldsTest, NewEventsStartFromTheSeedOrNow) {
  const DateTime now = at(3, 5, 16, 20);
  auto plain = EventEditorFields::forNew(std::nullopt, std::nullopt, false, std::nullopt, now);
  EXPECT_EQ(plain.startAt, now);
  EXPECT_EQ(plain.endAt, at(3, 5, 17, 20));
  EXPECT_FALSE(plain.isAllDay);
  // The internal calendar's id, which is also what the sheet's calendar list shows as active for a
  // new event.
  EXPECT_EQ(plain.targetId, "quorvel");

  // All-day without an end: the midnight after the start's day, also on the short DST day.
  auto allDay = EventEditorFields::forNew(at(3, 30), std::nullopt, true, "p1", now);
  EXPECT_EQ(allDay.endAt, at(3, 31));
  EXPECT_EQ(allDay.projectId, "p1");
}

// An all-day end is exclusive, the midnight after the last day. Switching to all-day moves the
// start back to its midnight and the end on to the next one, unless it already is a midnight.
// Switching to timed gives 09:00 on the first day and 10:00 on the last: 3 May to 6 May becomes 3
// May 09:00 to 5 May 10:00.
TEST_F(EventEditorFieldsTest, AllDaySwitchKeepsMidnightsAndReturnsToTheSameDays) {
  struct Case {
    const char* name;
    DateTime start, end;
    bool allDay;
    DateTime wantStart, wantEnd;
  };
  const Case cases[] = {
      {"timed afternoon to one day", at(5, 3, 14), at(5, 3, 15), false, at(5, 3), at(5, 4)},
      {"timed ending at midnight keeps it", at(5, 3, 14), at(5, 4), false, at(5, 3), at(5, 4)},
      {"three days to timed", at(5, 3), at(5, 6), true, at(5, 3, 9), at(5, 5, 10)},
      {"one day to timed", at(5, 3), at(5, 4), true, at(5, 3, 9), at(5, 3, 10)},
      {"across the DST change", at(3, 29, 22), at(3, 30, 12), false, at(3, 29), at(3, 31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventEditorFields fields;
    fields.startAt = c.start;
    fields.endAt = c.end;
    fields.isAllDay = c.allDay;
    // The table's allDay is the state before the switch, so the opposite value is passed here.
    fields.setAllDay(!c.allDay);
    EXPECT_EQ(fields.startAt, c.wantStart);
    EXPECT_EQ(fields.endAt, c.wantEnd);
  }
  // Off and on again: 3 to 5 May all-day comes back as it was.
  EventEditorFields fields;
  // Traced: 3 May 00:00 to 6 May 00:00 turns into 3 May 09:00 to 5 May 10:00, and then back into
  // the same two midnights. A last day read from the exclusive end without stepping back would
  // make the event grow by a day on each round trip.
  fields.startAt = at(5, 3);
  fields.endAt = at(5, 6);
  fields.isAllDay = true;
  fields.setAllDay(false);
  fields.setAllDay(true);
  EXPECT_EQ(fields.startAt, at(5, 3));
  EXPECT_EQ(fields.endAt, at(5, 6));
}

// pickEnd answers whether the end was taken and leaves the old one in place when it was not.
// pickStart has no such answer: it takes the start and moves the end if that would no longer lie
// after it.
TEST_F(EventEditorFieldsTest, PickedDaysAndTimesKeepTheEndAfterTheStart) {
  EventEditorFields day;
  day.isAllDay = true;
  day.startAt = at(5, 3);
  day.endAt = at(5, 4);
  // The stored end, 4 May at midnight, is shown as 3 May, the last day the event covers.
  EXPECT_EQ(day.displayAllDayEnd().day(), 3);
  EXPECT_TRUE(day.pickEnd(at(5, 5)));  // the last day picked: stored as the midnight after
  EXPECT_EQ(day.endAt, at(5, 6));
  // 2 May lies before the start on 3 May, so the pick is refused and the end stays at 6 May.
  EXPECT_FALSE(day.pickEnd(at(5, 2)));
  EXPECT_EQ(day.endAt, at(5, 6));
  // The picked 13:00 is dropped as well, since an all-day start has to be a midnight.
  day.pickStart(at(5, 9, 13));  // past the end: the end follows to the next midnight
  EXPECT_EQ(day.startAt, at(5, 9));
  EXPECT_EQ(day.endAt, at(5, 10));
  // Across the spring change the last day still ends at a midnight.
  day.pickStart(at(3, 29));
  // 30 March is picked as the last day and 31 March 00:00 is stored, only 23 hours after that day
  // began.
  EXPECT_TRUE(day.pickEnd(at(3, 30)));
  EXPECT_EQ(day.endAt, at(3, 31));

  EventEditorFields timed;
  timed.startAt = at(5, 3, 14);
  timed.endAt = at(5, 3, 15);
  // An end equal to the start is refused too; a timed event must have some length.
  EXPECT_FALSE(timed.pickEnd(at(5, 3, 14)));
  // The new start, 16:30, is past the old end of 15:00. The end moves to 17:30, which leaves the
  // event one hour long as before.
  timed.pickStart(at(5, 3, 16, 30));
  EXPECT_EQ(timed.endAt, at(5, 3, 17, 30));
}

// Covers the list rules behind the chips and the participant input: reminders stay sorted however
// they are toggled, and each result of addParticipant decides what happens to the typed text.
TEST_F(EventEditorFieldsTest, RemindersAndParticipants) {
  EventEditorFields fields;
  fields.reminderMinutes = {15};
  // 60 is added before 5, yet the list reads 5, 15, 60, so the order comes from the values and not
  // from the toggling.
  fields.toggleReminder(60);
  fields.toggleReminder(5);
  EXPECT_THAT(fields.reminderMinutes, ElementsAre(5, 15, 60));
  fields.toggleReminder(15);
  EXPECT_THAT(fields.reminderMinutes, ElementsAre(5, 60));

  using Add = EventEditorFields::ParticipantAdd;
  // Surrounding spaces are cut off, but the capitals stay as typed.
  fields.participantInput = "  Ana@Example.com ";
  EXPECT_EQ(fields.addParticipant(), Add::added);
  EXPECT_TRUE(fields.participantInput.empty());
  fields.participantInput = "ana@example.com";
  EXPECT_EQ(fields.addParticipant(), Add::added);
  fields.participantInput = "ana@example.com";
  EXPECT_EQ(fields.addParticipant(), Add::duplicate);
  EXPECT_TRUE(fields.participantInput.empty());
  // A duplicate empties the input because nothing is left to do with it. An invalid address stays
  // there so that it can be corrected, and the list is not touched.
  fields.participantInput = "bob@localhost";
  EXPECT_EQ(fields.addParticipant(), Add::invalid);
  EXPECT_EQ(fields.participantInput, "bob@localhost");
  EXPECT_THAT(fields.participantEmails, ElementsAre("Ana@Example.com", "ana@example.com"));

  for (const char* good : {"a@b.c", "first.last@mail.example.org", "x+y@d.co"})
    EXPECT_TRUE(isValidParticipantEmail(good)) << good;
  for (const char* bad : {"", "a@b", "@b.c", "a@.c", "a@b.", "a@@b.c", "a b@c.d", "a@b@c.d"})
    EXPECT_FALSE(isValidParticipantEmail(bad)) << bad;

  // Checks the wording and also the order of the choices, so adding or moving one means changing
  // this list. Whole hours and days get their own units: 120 minutes reads "2 h before".
  CatalogHolder catalog("en");
  std::vector<std::string> labels;
  for (int64_t minutes : kEventReminderChoices)
    labels.push_back(reminderLabel(catalog.l10n(), minutes));
  EXPECT_THAT(labels, ElementsAre("At start", "5 min before", "15 min before", "30 min before",
                                  "1 h before", "2 h before", "1 d before", "2 d before"));
}

// ---- The sheet -----------------------------------------------------------------------------

class EventEditorSheetTest : public OverlayWindowTest {
 protected:
  // The order matters: the store is opened before the providers are built on it, and projects_
  // exists before events_ is given its pointer. Awaiting init means that a test body starts with a
  // loaded provider.
  void SetUp() override {
    OverlayWindowTest::SetUp();
    registerVurnAdapters(store_);
    store_.init((tempPath() / "vurn").string());
    projects_ = std::make_unique<ProjectsProvider>(std::make_unique<ProjectsRepository>(store_));
    projects_->init();
    // Called from SetUp and not from a constructor, so the override in a derived fixture is
    // reached, at a time when that fixture's own members already exist.
    events_ = makeHolder();
    awaitTask(events_->init());
    events_->bindProjectsProvider(projects_.get());
  }
  // The handle goes first and the main loop is drained while the providers are still alive, so
  // that callbacks still queued find them. events_ is reset before projects_ because it was bound
  // to a raw pointer to it.
  void TearDown() override {
    handle_.reset();
    drainMainLoop();
    pumpEvents();
    OverlayWindowTest::TearDown();
    events_.reset();
    projects_.reset();
  }

  // The hook for fixtures that need another kind of provider. This one works on the local store
  // alone. The provider gets the address of preferences_, which therefore has to outlive it.
  virtual std::unique_ptr<EventsProvider> makeHolder() {
    return std::make_unique<EventsProvider>(std::make_unique<EventsRepository>(store_),
                                            &preferences_);
  }

  // Shows the sheet and returns it once the overlay holds it. A null event means a new one, filled
  // from the seed. The reference is good only while that sheet exists; opening another replaces
  // handle_ and closed_, so finish with the first sheet before that.
  EventEditorSheet& open(StoredEvent event = nullptr, EventEditorSeed seed = {}) {
    // A new flag for each sheet: a late callback from an earlier one then sets its own flag and
    // cannot make the next sheet look closed.
    closed_ = std::make_shared<bool>(false);
    EventEditorServices services{*events_, catalog_, projects_.get()};
    services.projectClearers = clearers_;
    // The callback holds a copy of the shared pointer instead of this, so the flag lives as long
    // as the callback does.
    handle_ = EventEditorSheet::show(pageButton_, std::move(services), event, seed,
                                     [closed = closed_] { *closed = true; });
    pumpEvents();
    EventEditorSheet* sheet = findWidget<EventEditorSheet>(*overlay_.topModal());
    EXPECT_NE(sheet, nullptr);
    return *sheet;
  }
  // Also false before the first open(), when there is no handle yet.
  bool isOpen() const { return handle_ && handle_->isOpen(); }
  const SnackBar* snack() { return overlay_.snackBars().current(); }
  StoredEvent add(const std::string& name, DateTime start, DateTime end) {
    return events_->createEvent({.name = name, .startAt = start, .endAt = end});
  }
  // Looks the event up again on each call, because a StoredEvent fetched earlier may show the
  // state before a save. Null means the event is gone, which the delete tests rely on.
  StoredEvent stored(const std::string& id) {
    for (const auto& event : events_->allEvents())
      if (event->id == id) return event;
    return nullptr;
  }

  ZoneGuard zone_{"Europe/Berlin"};
  // That is 17:00 in Berlin. The clock is fixed so that "today" and "this week" do not depend on
  // the day the tests run.
  ScopedFakeTime time_{1'741'190'400'000'000};  // 2025-03-05T16:00Z
  vurn::VurnImpl store_;
  MemoryPreferenceStore preferences_;
  CatalogHolder catalog_{"en"};
  std::unique_ptr<ProjectsProvider> projects_;
  std::unique_ptr<EventsProvider> events_;
  std::shared_ptr<DialogHandle<bool>> handle_;
  std::shared_ptr<bool> closed_ = std::make_shared<bool>(false);
  // What a project's deletion runs to drop the events' references to it. It finishes within the
  // call, including done(), so tests can check the events right after confirming.
  std::vector<ProjectReferenceClearer> clearers_ = {
      [this](const std::string& id, std::function<void()> done) {
        events_->clearProjectReferences(id);
        done();
      }};
};

// The sheet has no separate save button in use here: tapping the close button saves and then
// closes. The save finishes later, hence the wait on closed_ before the provider is read.
TEST_F(EventEditorSheetTest, ANewEventIsSavedWithEverythingTypedIncludingAPendingParticipant) {
  auto project = projects_->createProject("Launch");
  // The seed gives only times; the event's project comes from the one selected here.
  projects_->selectProject(project->id);
  EventEditorSheet& sheet = open(nullptr, {at(3, 7, 10), at(3, 7, 11), false});
  EXPECT_EQ(sheet.heading().get_text(), "New Event");
  // Only the internal calendar: a line, no list.
  EXPECT_EQ(sheet.calendarLine().get_text(), "Calendar: Quorvel");
  // The list widget exists even when it is not used, so being absent shows as having no parent.
  EXPECT_FALSE(sheet.targetChoice().get_parent());
  EXPECT_EQ(sheet.startButton().get_label(), "Start: Mar 7, 2025 10:00 AM");
  EXPECT_EQ(sheet.projectButton().get_label(), "Launch");
  // Seeded times and the preset project are the starting point, not edits.
  EXPECT_FALSE(sheet.hasUnsavedChanges());

  // The spaces are there to be trimmed: the saved name is "Kickoff".
  sheet.nameField().set_text("  Kickoff ");
  sheet.summaryField().set_text("First meeting");
  // Switched on as 60 and then 5, saved as 5 and then 60.
  sheet.reminderChip(60).set_active(true);
  sheet.reminderChip(5).set_active(true);
  sheet.participantField().set_text("ana@example.com");  // typed, add not pressed
  sheet.chooseColor(3);
  sheet.closeButton()->tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));

  ASSERT_EQ(events_->allEvents().size(), 1u);
  const StoredEvent event = events_->allEvents().front();
  EXPECT_EQ(event->name, "Kickoff");
  EXPECT_EQ(event->summary, "First meeting");
  EXPECT_EQ(event->startAt, at(3, 7, 10));
  EXPECT_EQ(event->endAt, at(3, 7, 11));
  EXPECT_THAT(event->reminderMinutes, ElementsAre(5, 60));
  EXPECT_THAT(event->participantEmails, ElementsAre("ana@example.com"));
  EXPECT_EQ(event->backgroundColorKey, 3);
  EXPECT_EQ(event->projectId, project->id);
}

TEST_F(EventEditorSheetTest, TheColourRowAndEverySwatchSayTheColoursName) {
  EventEditorSheet& sheet = open(nullptr, {at(3, 7, 10), at(3, 7, 11), false});
  EXPECT_EQ(sheet.colorLabel().get_text(), "No color");
  static_cast<Gtk::Button&>(sheet.colorRow()).clicked();
  pumpEvents();
  std::vector<std::string> names;
  // A lambda cannot name itself, so the recursion goes through a std::function captured by
  // reference. It walks the whole dialog in child order, which the indexes below depend on.
  std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& widget) {
    if (dynamic_cast<TaskColorSwatch*>(&widget)) names.push_back(accessibleName(widget));
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
      for (Gtk::Widget* child : container->get_children()) collect(*child);
  };
  collect(*overlay_.topModal());
  // One "No color" entry and 24 colours. It is an ASSERT because the lines below index into the
  // list.
  ASSERT_EQ(names.size(), 25u);
  EXPECT_EQ(names[0], "No color");
  EXPECT_EQ(names[1], "Blue");
  EXPECT_EQ(names[13], "Bright blue");
  // The set drops repeats, so an equal size means that no two swatches sound alike to a screen
  // reader.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 25u);
  findWidget<TaskColorSwatch>(*overlay_.topModal(), [](TaskColorSwatch& s) {
    return accessibleName(s) == "Teal";
  })->clicked();
  pumpEvents();
  EXPECT_EQ(sheet.colorLabel().get_text(), "Teal");
}

TEST_F(EventEditorSheetTest, AnAllDayEventAcrossTheClockChangeIsStoredAsMidnights) {
  EventEditorSheet& sheet = open(nullptr, {at(3, 29), std::nullopt, true});
  sheet.nameField().set_text("Weekend away");
  // No end was seeded, so the event covers one day. The stored end is 30 March 00:00, and the
  // label shows the last day instead.
  EXPECT_EQ(sheet.endButton().get_label(), "End: Mar 29, 2025");
  // Takes the last day as the user sees it; the midnight after it is what gets stored.
  sheet.pickEnd(at(3, 30));
  EXPECT_EQ(sheet.startButton().get_label(), "Start: Mar 29, 2025");
  EXPECT_EQ(sheet.endButton().get_label(), "End: Mar 30, 2025");
  sheet.closeButton()->tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  const StoredEvent event = events_->allEvents().at(0);
  EXPECT_TRUE(event->isAllDay);
  EXPECT_EQ(event->startAt, at(3, 29));
  EXPECT_EQ(event->endAt, at(3, 31));  // 47 hours: midnights, not 48 hours
  EXPECT_EQ(event->endAt.hour(), 0);
}

TEST_F(EventEditorSheetTest, EditingWritesTheChangesAndAnUnchangedSheetWritesNothing) {
  auto project = projects_->createProject("Launch");
  const StoredEvent original = events_->createEvent({.name = "Review",
                                                     .startAt = at(3, 7, 10),
                                                     .endAt = at(3, 7, 11),
                                                     .reminderMinutes = {10},
                                                     .backgroundColorKey = 4,
                                                     .projectId = project->id});

  // Nothing is edited before the close. An unchanged version on the stored event is the sign that
  // no write took place.
  EventEditorSheet& untouched = open(original);
  EXPECT_EQ(untouched.heading().get_text(), "Edit Event");
  EXPECT_TRUE(untouched.deleteButton().get_parent());
  untouched.closeButton()->tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  EXPECT_EQ(stored(original->id)->version, original->version);

  // Opened again from the stored event; the first sheet is closed and its reference must not be
  // used any more.
  EventEditorSheet& sheet = open(stored(original->id));
  sheet.nameField().set_text("Design review");
  // No project is a choice of its own here, and it has to clear the saved one instead of leaving
  // it alone.
  sheet.chooseProject(std::nullopt);
  // Zero picks no colour, so the saved event ends up without a colour key.
  sheet.chooseColor(0);
  sheet.reminderChip(15).set_active(true);
  // Activating the name field, as Enter does, saves and closes just like the close button.
  sheet.nameField().activate();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  const StoredEvent edited = stored(original->id);
  EXPECT_EQ(edited->name, "Design review");
  EXPECT_FALSE(edited->projectId);
  EXPECT_FALSE(edited->backgroundColorKey);
  // A reminder without a chip (10) is kept.
  EXPECT_THAT(edited->reminderMinutes, ElementsAre(10, 15));
}

TEST_F(EventEditorSheetTest, RefusedSavesSayWhyAndKeepEveryEdit) {
  // The end before the start.
  EventEditorSheet& sheet = open(nullptr, {at(3, 7, 12), at(3, 7, 11), false});
  // The seed runs from 12:00 back to 11:00. The sheet opens with it all the same; the order is
  // checked when saving.
  sheet.nameField().set_text("Backwards");
  sheet.closeButton()->tap();
  pumpEvents();
  EXPECT_TRUE(isOpen());
  ASSERT_TRUE(snack());
  EXPECT_EQ(snack()->text, "The end must be after the start.");
  // 09:00 is before the 12:00 start as well, so picking it is refused with the same message.
  sheet.pickEnd(at(3, 7, 9));
  EXPECT_EQ(snack()->text, "The end must be after the start.");

  // An invalid participant left in the input.
  sheet.pickEnd(at(3, 7, 13));
  // The end is 13:00 by now, which leaves the participant as the one thing that can stop the save.
  sheet.participantField().set_text("not-an-address");
  sheet.closeButton()->tap();
  pumpEvents();
  EXPECT_TRUE(isOpen());
  EXPECT_EQ(snack()->text, "Enter a valid participant email address");
  EXPECT_EQ(sheet.participantField().get_text(), "not-an-address");

  // Cleared, the same sheet saves.
  sheet.participantField().set_text("");
  sheet.closeButton()->tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  // One event in total: the refused attempts left nothing behind.
  EXPECT_EQ(events_->allEvents().size(), 1u);
}

// The question opens as a modal on top of the sheet. Cancel returns to the sheet with the event in
// place; OK deletes the event and closes the sheet too.
TEST_F(EventEditorSheetTest, DeleteAsksAndRemovesTheEvent) {
  const StoredEvent keep = add("Keep", at(3, 8, 9), at(3, 8, 10));
  const StoredEvent gone = add("Gone", at(3, 9, 9), at(3, 9, 10));
  EventEditorSheet& sheet = open(gone);
  sheet.deleteButton().clicked();
  pumpEvents();
  Gtk::Widget* confirm = overlay_.topModal();
  ASSERT_NE(findWidget<Gtk::Label>(
                *confirm, [](Gtk::Label& l) { return l.get_text() == "Delete this event?"; }),
            nullptr);
  buttonNamed(*confirm, "Cancel")->clicked();
  pumpEvents();
  EXPECT_TRUE(stored(gone->id));

  sheet.deleteButton().clicked();
  pumpEvents();
  // Looked up afresh, since the first question went away with Cancel and this is a new one.
  buttonNamed(*overlay_.topModal(), "OK")->clicked();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  EXPECT_FALSE(stored(gone->id));
  EXPECT_TRUE(stored(keep->id));
}

TEST_F(EventEditorSheetTest, AnEventOfAReadOnlyCalendarCanOnlyBeLookedAt) {
  // Built by hand and handed straight to the sheet; it is never put into the provider. No calendar
  // account is linked in this fixture, so there is nowhere to write the event.
  auto imported = std::make_shared<EventItem>();
  imported->id = "calendar_feed_1";
  imported->name = "Holiday";
  imported->startAt = at(3, 10);
  imported->endAt = at(3, 11);
  imported->isAllDay = true;
  imported->reminderMinutes = {10};
  imported->sourceType = kEventSourceCalendar;
  imported->sourceProvider = "feed-account";
  imported->sourceCalendarId = "holidays";

  EventEditorSheet& sheet = open(imported);
  EXPECT_TRUE(sheet.isReadOnly());
  EXPECT_EQ(sheet.heading().get_text(), "Calendar Event");
  EXPECT_FALSE(sheet.nameField().get_editable());
  EXPECT_FALSE(sheet.allDaySwitch().get_sensitive());
  EXPECT_FALSE(sheet.tagButton().get_sensitive());
  EXPECT_FALSE(sheet.deleteButton().get_parent());
  EXPECT_FALSE(sheet.colorRow().get_visible());
  // A read-only sheet has no saving close button at all, so callers must expect null; the plain
  // one takes its place.
  EXPECT_EQ(sheet.closeButton(), nullptr);
  // set_text also works on an entry that the user cannot edit. This way the test reaches the
  // sheet's own rule that a read-only event has no changes.
  sheet.nameField().set_text("Changed anyway");
  EXPECT_FALSE(sheet.hasUnsavedChanges());
  sheet.plainCloseButton().clicked();
  // closed_ tells that the callback ran, not that the modal has left the overlay, so both are
  // awaited.
  ASSERT_TRUE(waitUntil([&] { return *closed_ && overlay_.modalCount() == 0; }));
}

// Two things happen at different times: a new tag is stored in the events provider at once and
// selected in the picker, while the sheet takes over the selection only after confirm().
TEST_F(EventEditorSheetTest, TheEventsTagPickerWorksOnTheEventsTags) {
  EventEditorSheet& sheet = open(nullptr, {at(3, 7, 10), at(3, 7, 11), false});
  sheet.tagButton().clicked();
  pumpEvents();
  auto* picker = findWidget<TagPickerDialog>(*overlay_.topModal());
  ASSERT_NE(picker, nullptr);
  // Typed with spaces around it; the stored name is trimmed.
  picker->newTagField().set_text("  Travel ");
  picker->addTag();
  ASSERT_EQ(events_->tags().size(), 1u);
  EXPECT_EQ(events_->tags().front()->name, "Travel");
  EXPECT_THAT(picker->selected(), ElementsAre(events_->tags().front()->id));
  // The edit dialog's name hint is the events picker's.
  picker->editTag(events_->tags().front()->id);
  pumpEvents();
  // The edit dialog is now the top modal, and its name field is the first entry in it.
  auto* nameField = findWidget<Gtk::Entry>(*overlay_.topModal());
  ASSERT_NE(nameField, nullptr);
  EXPECT_EQ(nameField->get_placeholder_text(), "New tag");
  // Closes just the edit dialog. The picker underneath is still there, so the pointer to it stays
  // usable.
  buttonNamed(*overlay_.topModal(), "Cancel")->clicked();
  pumpEvents();
  picker->confirm();
  pumpEvents();
  EXPECT_THAT(sheet.fields().tagIds, ElementsAre(events_->tags().front()->id));
  // A chip is a box whose accessible name is the tag's name, so that is what the search goes by.
  ASSERT_NE(findWidget<Gtk::Box>(sheet.tagChips(),
                                 [](Gtk::Box& b) { return accessibleName(b) == "Travel"; }),
            nullptr);
}

// ---- The sheet on a linked Google calendar (fake backend) ------------------------------------

constexpr const char* kGoogleAccount = "google:me@example.org";
// Made up of "calendar", the account and the calendar's id, joined by "::". The address appears
// twice because the primary calendar has the same id as the account's address.
constexpr const char* kGoogleTarget = "calendar::google:me@example.org::me@example.org";
constexpr const char* kGoogleEvents = "/calendar/v3/calendars/me@example.org/events";

// Each event runs from 09:00 to 10:00 Berlin time on 6 March, sent as 08:00 to 09:00 UTC.
// Expectations tell these events apart by id and title, not by time.
nlohmann::json googleEvent(const std::string& id, const std::string& title) {
  return {{"id", id},
          {"summary", title},
          {"start", {{"dateTime", at(3, 6, 9).toUtc().toIso8601String()}}},
          {"end", {{"dateTime", at(3, 6, 10).toUtc().toIso8601String()}}}};
}

// Long enough that a loaded machine still checks the sheet while the reply is on its way.
ScriptedResponse slowly(ScriptedResponse response) {
  response.delayBeforeReply = 1500ms;
  return response;
}

// A linked account with a writable primary calendar ("Me", event "Standup") and a read-only one
// ("Holidays", event "Easter").
class EventEditorGoogleTest : public EventEditorSheetTest {
 protected:
  // The replies are registered before the account is linked, because linking brings in the
  // calendars and their events. The base SetUp has to come in between, as it creates the provider
  // that does the linking.
  void SetUp() override {
    backend_.on("GET", "/calendar/v3/users/me/calendarList",
                ScriptedResponse::json(
                    {{"items",
                      {{{"id", "me@example.org"},
                        {"summary", "Me"},
                        {"primary", true},
                        {"accessRole", "owner"}},
                       {{"id", "holidays"}, {"summary", "Holidays"}, {"accessRole", "reader"}}}}}));
    backend_.on("GET", kGoogleEvents,
                ScriptedResponse::json({{"items", {googleEvent("standup", "Standup")}}}));
    backend_.on("GET", "/calendar/v3/calendars/holidays/events",
                ScriptedResponse::json({{"items", {googleEvent("easter", "Easter")}}}));
    EventEditorSheetTest::SetUp();
    ASSERT_EQ(awaitTask(events_->linkGoogleCalendar()).status, CalendarLinkStatus::success);
  }

  std::unique_ptr<EventsProvider> makeHolder() override {
    return makeGoogleEventsHolder(store_, preferences_, *secrets_, backend_);
  }

  // Searches by title, which the tests know from the replies they scripted. Null means that no
  // stored event has the title, so a pair of calls shows whether a rename has been stored.
  StoredEvent named(const std::string& name) {
    for (const auto& event : events_->allEvents())
      if (event->name == name) return event;
    return nullptr;
  }

  // Goes away before the members of the base class. That works because the base TearDown has
  // already reset the provider that was made with it.
  FakeBackend backend_;
  std::shared_ptr<PlatformSecureStore> secrets_ =
      std::make_shared<PlatformSecureStore>(nullptr, true);
};

// The order of the edits is part of the test: the colour is picked while the internal calendar is
// the target, and then the switch to Google hides the colour row.
TEST_F(EventEditorGoogleTest, ANewEventGoesToTheChosenCalendarWithTheValuesOfTheSave) {
  EventEditorSheet& sheet = open(nullptr, {at(3, 6, 9), at(3, 6, 10), false});
  ASSERT_TRUE(sheet.targetChoice().get_parent());  // "Save to", preset without being a change
  EXPECT_EQ(sheet.targetChoice().get_active_id(), "quorvel");
  EXPECT_FALSE(sheet.hasUnsavedChanges());
  sheet.nameField().set_text("Review");
  sheet.chooseColor(3);
  sheet.targetChoice().set_active_id(kGoogleTarget);
  EXPECT_FALSE(sheet.colorRow().get_visible());

  backend_.on("POST", kGoogleEvents,
              slowly(ScriptedResponse::json(googleEvent("new-1", "Review"))));
  sheet.closeButton()->tap();
  pumpEvents();
  // Busy until Google answers; what is typed meanwhile is not written.
  EXPECT_TRUE(sheet.saving());
  EXPECT_TRUE(sheet.closeButton()->showsSpinner());
  EXPECT_FALSE(sheet.targetChoice().get_sensitive());
  // The event is stored only after the server has answered, so it must not be found yet.
  EXPECT_FALSE(named("Review"));
  // The values are taken when the button is tapped. Text entered while the save is running stays
  // out of the request, which still says "Review".
  sheet.nameField().set_text("Typed later");
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));

  // Listing the events uses the same path, so the last request is the one to look at.
  EXPECT_EQ(backend_.requestsTo(kGoogleEvents).back().json()["summary"], "Review");
  const StoredEvent created = named("Review");
  ASSERT_TRUE(created);
  // The id comes from the server's reply and ties the stored event to the one at Google.
  EXPECT_EQ(created->sourceEventId, "new-1");
  EXPECT_FALSE(created->backgroundColorKey);  // the calendar's colour, not the one picked before

  // The next new event starts on the calendar used last.
  EventEditorSheet& next = open();
  EXPECT_EQ(next.targetChoice().get_active_id(), kGoogleTarget);
  EXPECT_FALSE(next.hasUnsavedChanges());
  // Nothing was entered, so the sheet closes even though it has no name.
  next.closeButton()->tap();
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
}

// Goes through both outcomes of an edit. The server decides first: a refusal leaves the stored
// event and the typed text as they were, and an acceptance is stored even if nobody is looking at
// the sheet any more.
TEST_F(EventEditorGoogleTest, AnEditReachesGoogleFirstAndARefusalKeepsTheSheet) {
  EventEditorSheet& sheet = open(named("Standup"));
  EXPECT_EQ(sheet.heading().get_text(), "Edit Event");
  EXPECT_EQ(sheet.calendarLine().get_text(), "Calendar: Google / Me");
  EXPECT_FALSE(sheet.colorRow().get_visible());
  sheet.nameField().set_text("Daily standup");

  backend_.enqueue("PATCH", std::string(kGoogleEvents) + "/standup",
                   ScriptedResponse::json({{"error", {{"message", "Conflict"}}}}, 409));
  sheet.closeButton()->tap();
  // A refused save never closes the sheet, so the end of saving() is awaited instead of closed_.
  ASSERT_TRUE(waitUntil([&] { return !sheet.saving(); }));
  EXPECT_TRUE(isOpen());
  ASSERT_TRUE(snack());
  // The last word is the message out of the server's error reply.
  EXPECT_EQ(snack()->text, "The calendar server refused the request: Conflict");
  EXPECT_EQ(sheet.nameField().get_text(), "Daily standup");
  EXPECT_TRUE(named("Standup"));

  // Accepted while the sheet has gone meanwhile: the answer is still stored.
  backend_.on("PATCH", std::string(kGoogleEvents) + "/standup",
              slowly(ScriptedResponse::json(googleEvent("standup", "Daily standup"))));
  sheet.closeButton()->tap();
  pumpEvents();
  EXPECT_TRUE(sheet.saving());
  // Closes the sheet while the reply is still pending. From here on the test reads the provider
  // and the overlay only, since the sheet may be gone.
  handle_->close(false);
  ASSERT_TRUE(waitUntil([&] { return named("Daily standup") != nullptr; }));
  EXPECT_FALSE(named("Standup"));
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
}

TEST_F(EventEditorGoogleTest, DeletesReachGoogleAndReadOnlyCalendarsOnlyShow) {
  // The read-only calendar has to be selected first; its event is needed for the sheet opened
  // next.
  awaitTask(events_->setLinkedCalendarSelected(kGoogleAccount, "holidays", true));
  EventEditorSheet& holiday = open(named("Easter"));
  EXPECT_TRUE(holiday.isReadOnly());
  EXPECT_EQ(holiday.heading().get_text(), "Calendar Event");
  EXPECT_FALSE(holiday.deleteButton().get_parent());
  holiday.plainCloseButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return *closed_ && overlay_.modalCount() == 0; }));

  EventEditorSheet& sheet = open(named("Standup"));
  backend_.on("DELETE", std::string(kGoogleEvents) + "/standup",
              slowly(ScriptedResponse::text("", 204)));
  sheet.deleteButton().clicked();
  pumpEvents();
  buttonNamed(*overlay_.topModal(), "OK")->clicked();
  pumpEvents();
  EXPECT_TRUE(sheet.saving());
  // Blocked during the request so that a second delete cannot be started.
  EXPECT_FALSE(sheet.deleteButton().get_sensitive());
  EXPECT_TRUE(named("Standup"));  // not before Google accepted
  ASSERT_TRUE(waitUntil([&] { return *closed_; }));
  EXPECT_FALSE(named("Standup"));
  // The other calendar's event must survive the delete.
  EXPECT_TRUE(named("Easter"));
}

// ---- The page: its editor hooks and left menu ----------------------------------------------

class EventsMenuTest : public EventEditorSheetTest {
 protected:
  // Builds a new page beside its left menu and puts both into the window. It drops the previous
  // page first, so a test may call it repeatedly; references to the earlier page are then dead.
  // Search is offered only if a callback is passed.
  EventsModulePage& page(std::function<void()> showSearch = {}) {
    dropPage();
    EventsModuleServices services{*events_, catalog_, projects_.get(), &pending_};
    services.showSearch = std::move(showSearch);
    services.projectClearers = clearers_;
    module_ = std::make_unique<EventsModulePage>(std::move(services));
    row_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    row_->pack_start(module_->leftMenu(), false, false);
    row_->pack_start(module_->page(), true, true);
    // Gives the menu and the view real room, which the checks on the menu's width need.
    row_->set_size_request(900, 600);
    page_.pack_start(*row_, true, true);
    row_->show_all();
    pumpEvents();
    return *module_;
  }
  // Names the menu rows that carry the "selected" style, in menu order. It reads accessible names
  // because the visible labels are hidden when the menu is narrowed to the rail. Only direct
  // children of the menu are looked at.
  std::vector<std::string> selectedRows() {
    std::vector<std::string> names;
    for (Gtk::Widget* child : static_cast<Gtk::Box&>(module_->leftMenu()).get_children()) {
      if (child->get_style_context()->has_class("selected"))
        names.push_back(accessibleName(*child));
    }
    return names;
  }
  // The menu and the page belong to module_, so they are taken out of the row before module_ is
  // destroyed. The managed row goes when page_ lets go of it, and clearing row_ makes a repeated
  // call, or one before any page was built, do nothing there.
  void dropPage() {
    if (row_) {
      row_->remove(module_->leftMenu());
      row_->remove(module_->page());
      page_.remove(*row_);
      row_ = nullptr;
    }
    module_.reset();
  }
  // The page works on events_ and projects_, which the base TearDown destroys, so it has to go
  // first.
  void TearDown() override {
    dropPage();
    EventEditorSheetTest::TearDown();
  }

  // The page gets a pointer to this, so it is declared before module_ and outlives it.
  AiPendingChangeProvider pending_;
  std::unique_ptr<EventsModulePage> module_;
  Gtk::Box* row_ = nullptr;
};

// One row is marked at a time. A project or tag filter takes the mark from the view's row, and
// choosing a view clears the filter and takes the mark back.
TEST_F(EventsMenuTest, RowsFollowTheProjectAndTagFiltersAndViewsClearThem) {
  EventsModulePage& events = page();
  EXPECT_THAT(selectedRows(), ElementsAre("Month view"));
  EXPECT_TRUE(events.menuRow("AI Tools"));

  auto project = projects_->createProject("Launch");
  projects_->selectProject(project->id);
  pumpEvents();
  EXPECT_THAT(selectedRows(), ElementsAre("Launch"));

  events.menuRow("Today's events")->clicked();
  // Choosing the view has cleared the project in the provider itself, not just the mark in the
  // menu.
  EXPECT_FALSE(projects_->selectedProjectId());
  EXPECT_THAT(selectedRows(), ElementsAre("Today's events"));

  const StoredTag tag = events_->createTag(0xFF4CAF50, "Work");
  events_->selectTagFilter({tag->id});
  pumpEvents();
  EXPECT_THAT(selectedRows(), ElementsAre("Tag View"));

  events.menuRow("Month view")->clicked();
  EXPECT_TRUE(events_->tagFilter().empty());
  EXPECT_THAT(selectedRows(), ElementsAre("Month view"));

  // The tag view dialog only selects; its answer becomes the filter.
  events.menuRow("Tag View")->clicked();
  pumpEvents();
  auto* picker = findWidget<TagPickerDialog>(*overlay_.topModal());
  ASSERT_NE(picker, nullptr);
  // Without an entry no new tag can be typed, unlike in the picker opened from the editor.
  EXPECT_EQ(findWidget<Gtk::Entry>(*picker), nullptr);
  picker->toggle(tag->id);
  picker->confirm();
  pumpEvents();
  EXPECT_THAT(events_->tagFilter(), ElementsAre(tag->id));
}

TEST_F(EventsMenuTest, AProjectDeletedFromTheMenusOrTheEditorsPickerLeavesNoEventNamingIt) {
  // The store is kept between the two passes, so each one makes its own project and event and
  // checks them by id. page() replaces the page of the pass before.
  for (bool fromEditor : {false, true}) {
    auto project = projects_->createProject("Launch");
    const StoredEvent event = events_->createEvent({.name = "Review",
                                                    .startAt = at(3, 7, 10),
                                                    .endAt = at(3, 7, 11),
                                                    .projectId = project->id});
    EventsModulePage& events = page();
    if (fromEditor) {
      ASSERT_TRUE(events.openItem(event->id));
      pumpEvents();
      auto* sheet = findWidget<EventEditorSheet>(*overlay_.topModal());
      ASSERT_NE(sheet, nullptr);
      sheet->projectButton().clicked();
    } else {
      events.menuRow("Project view")->clicked();
    }
    pumpEvents();
    auto* picker = findWidget<ProjectPickerView>(*overlay_.topModal());
    ASSERT_NE(picker, nullptr) << fromEditor;
    // Only asks; the project is deleted when OK is pressed below.
    picker->deleteProject(project->id);
    buttonNamed(*overlay_.topModal(), "OK")->clicked();
    EXPECT_EQ(projects_->projectById(project->id), nullptr) << fromEditor;
    // Read from the provider again, and without waiting, because the clearer finishes within the
    // click.
    EXPECT_EQ(stored(event->id)->projectId, std::nullopt) << fromEditor;
    // Closes whatever is still open, from the top down: the picker and, in the second pass, the
    // editor below it. Events are pumped after each tap so that the next look at topModal() sees
    // the result.
    while (auto* top = dynamic_cast<ModalRoute*>(overlay_.topModal())) {
      top->barrierTapped();
      pumpEvents();
    }
  }
}

// With no filter the title is the view's name; a shortcut, a tag filter or a project replaces it.
// Most changes are made on the provider directly, to show that the title follows its state and not
// only the menu's clicks.
TEST_F(EventsMenuTest, TheTitleNamesTheViewOrTheScopeAndFollowsIt) {
  EventsModulePage& events = page();
  int changes = 0;
  sigc::connection counting = events.signalChanged().connect([&] { ++changes; });
  const AppLocalizations& l10n = catalog_.l10n();
  EXPECT_EQ(events.title(l10n), "Month view");
  events.menuRow("Week view")->clicked();
  EXPECT_EQ(events.title(l10n), "Week view");
  // Checks only that the page reported a change, since one click may report several.
  EXPECT_GT(changes, 0);
  events_->setViewMode(EventViewMode::year);
  EXPECT_EQ(events.title(l10n), "Year view");
  events_->setViewMode(EventViewMode::upcomingGrid);
  EXPECT_EQ(events.title(l10n), "Upcoming Events");
  events_->showTodayShortcut();
  EXPECT_EQ(events.title(l10n), "Today");
  events_->showThisWeekShortcut();
  EXPECT_EQ(events.title(l10n), "This week");

  const StoredTag tag = events_->createTag(0xFF4CAF50, "Work");
  events_->selectTagFilter({tag->id});
  EXPECT_EQ(events.title(l10n), "Tag View");
  auto project = projects_->createProject("Launch");
  projects_->selectProject(project->id);
  EXPECT_EQ(events.title(l10n), "Launch");
  // The callback refers to a local counter while the page lives on until TearDown, so it is cut
  // off before the counter goes out of scope.
  counting.disconnect();
}

TEST_F(EventsMenuTest, SearchIsOfferedWithAScreenAndTheRailKeepsEveryRow) {
  // Built without a search callback, so the row is missing. The next call to page() replaces this
  // page.
  EXPECT_FALSE(page().menuRow("Search"));

  int searches = 0;
  EventsModulePage& events = page([&] { ++searches; });
  ASSERT_TRUE(events.menuRow("Search"));
  events.menuRow("Search")->clicked();
  EXPECT_EQ(searches, 1);

  events.setMenuOpen(false);
  // The width is awaited, as the menu need not reach it within the call.
  EXPECT_TRUE(waitUntil(
      [&] { return events.leftMenu().get_allocated_width() == EventsModulePage::kRailWidth; }));
  Gtk::Button* week = events.menuRow("Week view");
  ASSERT_TRUE(week);
  // The label is still in the row, only hidden, and the search finds hidden widgets too. The same
  // pointer is used again after the menu opens, so the rows must not be rebuilt in between.
  Gtk::Label* label =
      findWidget<Gtk::Label>(*week, [](Gtk::Label& l) { return l.get_text() == "Week view"; });
  ASSERT_TRUE(label);
  EXPECT_FALSE(label->get_visible());
  week->clicked();
  EXPECT_EQ(events_->viewMode(), EventViewMode::week);
  EXPECT_THAT(selectedRows(), ElementsAre("Week view"));

  events.setMenuOpen(true);
  EXPECT_TRUE(label->get_visible());
  EXPECT_TRUE(waitUntil(
      [&] { return events.leftMenu().get_allocated_width() > EventsModulePage::kRailWidth; }));
}

TEST_F(EventsMenuTest, TapsAndTheAddButtonOpenTheEditor) {
  const StoredEvent event = add("Review", at(3, 5, 18), at(3, 5, 19));
  EventsModulePage& events = page();
  ASSERT_TRUE(events.view().addButton());
  // Calls the hook that the views use for a new event, so no pointer input has to be imitated.
  events.view().context().openNewEvent({at(3, 6, 14), at(3, 6, 15), false});
  pumpEvents();
  auto* sheet = findWidget<EventEditorSheet>(*overlay_.topModal());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->heading().get_text(), "New Event");
  EXPECT_EQ(sheet->fields().startAt, at(3, 6, 14));
  sheet->closeButton()->longPress();
  // The page opened this sheet, not open(), so closed_ knows nothing of it and the overlay's count
  // is watched instead.
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));

  EXPECT_TRUE(events.openItem(event->id));
  pumpEvents();
  // Looked up again; the old pointer belonged to the sheet that has just closed.
  sheet = findWidget<EventEditorSheet>(*overlay_.topModal());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->heading().get_text(), "Edit Event");
  EXPECT_EQ(sheet->nameField().get_text(), "Review");
}

TEST_F(EventEditorSheetTest, ANewEventStartsInItsNameAndTabGoesThroughTheWholeSheet) {
  EventEditorSheet& sheet = open(nullptr, {at(3, 7, 10), at(3, 7, 11), false});
  // The sheet has to be on screen before focus can be checked, and the pump afterwards lets
  // pending focus changes through.
  ASSERT_TRUE(waitUntil([&] { return sheet.get_mapped(); }));
  pumpEvents();
  // is_focus() asks for the focus widget within its window, so the test does not need the window
  // to be active on the desktop.
  EXPECT_TRUE(sheet.nameField().is_focus());  // typing starts there
  // Gives the widgets that Tab stopped at on its way round. The two fields checked below must be
  // among them, so that the keyboard gets past the name.
  const std::vector<Gtk::Widget*> stops = expectTabCyclesIn(*overlay_.topModal());
  EXPECT_NE(std::find(stops.begin(), stops.end(), &sheet.descriptionField()), stops.end());
  EXPECT_NE(std::find(stops.begin(), stops.end(), &sheet.participantField()), stops.end());
}

}  // namespace
}  // namespace quorvel::testing::event_editor_test
