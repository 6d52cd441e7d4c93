// The quick capture sheet: where it opens, what a line becomes in each module, adding several
// lines in a row, and the saves that find nowhere to go or fail.
#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/providers/app_settings_provider.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/repositories/sync_files_repository.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/sheets/quick_capture_sheet.h"
#include "tests/support/google_calendar_fakes.h"
#include "tests/support/zone_guard.h"
#include "tests/ui/notes/notes_view_fixture.h"

namespace quorvel::testing {
namespace {

using ui::CaptureTarget;
using ui::QuickCaptureSheet;

// 2024-01-01 is a Monday: "tomorrow" is Tuesday the 2nd, "friday" the 5th.
DateTime day(int dayOfMonth, int hour = 0) { return DateTime::local(2024, 1, dayOfMonth, hour); }

// Runs the sheet against actual providers with a scripted backend and settings kept in memory. The
// sheet receives plain pointers to the providers, so it has to be gone before they are reset;
// TearDown() keeps that order.
class QuickCaptureTest : public NotesUiTest {
 protected:
  // withLists_ is read here, so a derived fixture must set it before calling this. The inits are
  // awaited, which means a test starts with providers that are ready.
  void SetUp() override {
    NotesUiTest::SetUp();
    settings_ = std::make_unique<AppSettingsProvider>(settingsStore_);
    settings_->loadSettings();
    startNotes(withLists_);
    startTasks(withLists_);
    events_ = makeGoogleEventsHolder(*store_, preferences_, *secrets_, backend_);
    awaitTask(events_->init());
  }
  void TearDown() override {
    // The sheet goes before the holders it was given, and they before the store.
    if (modal()) {
      dismiss();
      modalGone();
    }
    // Work still queued in the main loop may refer to the providers, so it runs before they are
    // destroyed.
    drainMainLoop();
    events_.reset();
    tasks_.reset();
    NotesUiTest::TearDown();
  }

  // The old provider goes first, so two never work on the same store. api() makes a new service
  // per call, because the tasks repository and the two sync file repositories each own theirs.
  void startTasks(bool withList) {
    tasks_.reset();
    auto api = [this] { return std::make_unique<BackendApiService>(backend_.url("")); };
    auto repository = std::make_unique<TasksRepository>(
        api(), std::make_unique<SyncFilesRepository>(api(), *files_), *store_, *files_);
    // Initialised while it is still held here; afterwards the provider owns it.
    awaitTask(repository->init());
    tasks_ = std::make_unique<TasksProvider>(
        std::move(repository), &preferences_,
        std::make_unique<SyncedFileAccess>(*files_,
                                           std::make_unique<SyncFilesRepository>(api(), *files_)));
    awaitTask(tasks_->init(withList));
  }

  // A given lastModule is stored before the sheet is shown, since the sheet picks its target from
  // it while opening; without one the stored value stays. The reference is good only until the
  // sheet closes.
  QuickCaptureSheet& open(std::optional<int> lastModule = std::nullopt) {
    if (lastModule) settings_->setLastSelectedModule(*lastModule);
    ui::QuickCaptureServices services{catalog_, *settings_};
    services.tasks = tasks_.get();
    services.notes = notes_.get();
    services.events = events_.get();
    // The function is copied into the services, so a test must set scratchpad_ before open(). An
    // empty one leaves the scratchpad choice out of the sheet.
    services.addToScratchpad = scratchpad_;
    // Cleared before showing, or closes() would be satisfied by the sheet before this one.
    closed_ = false;
    QuickCaptureSheet::show(pageButton_, std::move(services), [this] { closed_ = true; });
    pumpEvents();
    auto* sheet = modal() ? findInTree<QuickCaptureSheet>(*modal()) : nullptr;
    EXPECT_NE(sheet, nullptr);
    return *sheet;
  }
  // Gives false when the wait runs out, so callers wrap it in an ASSERT.
  bool closes() {
    return waitUntil([this] { return closed_; });
  }
  const ui::SnackBar* snack() { return overlay_.snackBars().current(); }
  std::vector<TaskPtr> tasks() { return tasks_->allTasks(); }
  // The one record of `after` that `before` did not hold.
  template <typename Ptr>
  static Ptr added(const std::vector<Ptr>& before, const std::vector<Ptr>& after) {
    // Compares ids rather than positions, so the order in which a provider lists its records does
    // not matter. Null means nothing was added.
    for (const Ptr& record : after) {
      if (std::none_of(before.begin(), before.end(),
                       [&](const Ptr& old) { return old->id == record->id; }))
        return record;
    }
    return nullptr;
  }
  // Returns null instead of reading the front of an empty list, so the caller's ASSERT can report
  // the failure.
  StoredEvent onlyEvent() {
    const auto& all = events_->allEvents();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? nullptr : all.front();
  }

  // Fixes the local zone, so day() and the typed phrases mean the same moments on every machine.
  ZoneGuard zone_{"Europe/Berlin"};
  std::shared_ptr<MemoryPreferenceStore> settingsStore_ = std::make_shared<MemoryPreferenceStore>();
  std::unique_ptr<AppSettingsProvider> settings_;
  std::shared_ptr<PlatformSecureStore> secrets_ =
      std::make_shared<PlatformSecureStore>(nullptr, true);
  std::unique_ptr<TasksProvider> tasks_;
  std::unique_ptr<EventsProvider> events_;
  // Its result says whether the line found a page; false makes the sheet report a failed capture.
  std::function<Task<bool>(std::string)> scratchpad_;
  bool closed_ = false;
  bool withLists_ = true;
};

// A first start that made no task or note list.
class QuickCaptureWithoutListsTest : public QuickCaptureTest {
 protected:
  // The flag comes first because the base SetUp() passes it on to the notes and tasks setup.
  void SetUp() override {
    withLists_ = false;
    QuickCaptureTest::SetUp();
  }
};

// Modules 1 and 3 lead to notes and events. Module 4 leads to the scratchpad only when one is
// offered and otherwise falls back to tasks, as 2 and 7 do.
TEST_F(QuickCaptureTest, TheTargetAtOpeningFollowsTheLastSelectedModule) {
  struct Case {
    int lastModule;
    bool scratchpad;
    CaptureTarget expected;
  };
  for (const Case& c :
       {Case{0, false, CaptureTarget::task}, Case{1, false, CaptureTarget::note},
        Case{2, false, CaptureTarget::task}, Case{3, false, CaptureTarget::event},
        Case{4, false, CaptureTarget::task}, Case{4, true, CaptureTarget::scratchpad},
        Case{7, false, CaptureTarget::task}}) {
    SCOPED_TRACE(c.lastModule);
    // Emptied on each pass, so the function from the case with a scratchpad does not carry over to
    // the next.
    scratchpad_ = {};
    if (c.scratchpad) scratchpad_ = [](std::string) -> Task<bool> { co_return true; };
    QuickCaptureSheet& sheet = open(c.lastModule);
    EXPECT_EQ(sheet.target(), c.expected);
    // targetChoice() gives null for a target the sheet does not offer.
    EXPECT_EQ(sheet.targetChoice(CaptureTarget::scratchpad) != nullptr, c.scratchpad);
    EXPECT_FALSE(sheet.multipleAdd().get_active());
    EXPECT_FALSE(sheet.saveButton().get_sensitive());
    dismiss();
    // Waits for the close, so the next open() does not meet this sheet still up.
    ASSERT_TRUE(closes());
  }
}

TEST_F(QuickCaptureTest, OpensInItsFieldAndTabReachesEveryChoice) {
  focusWindow();
  QuickCaptureSheet& sheet = open(0);
  // The focus is settled only once the sheet is on screen, hence the wait and the pump before
  // asking for it.
  ASSERT_TRUE(waitUntil([&] { return sheet.get_mapped(); }));
  pumpEvents();
  // is_focus() asks for the focus widget within its window, and holds even if the window itself
  // lacks the keyboard focus.
  EXPECT_TRUE(sheet.field().is_focus());
  // The date phrase makes the event choice sensitive; Tab passes over insensitive widgets, so
  // without it that choice could not be among the stops.
  sheet.field().set_text("Call Ana tomorrow");
  const std::vector<Gtk::Widget*> stops = expectTabCyclesIn(*modal());
  for (CaptureTarget target : {CaptureTarget::task, CaptureTarget::note, CaptureTarget::event}) {
    EXPECT_NE(std::find(stops.begin(), stops.end(), sheet.targetChoice(target)), stops.end());
  }
}

TEST_F(QuickCaptureTest, TheDateLineAndTheEventChoiceFollowTheTypedPhrase) {
  QuickCaptureSheet& sheet = open(0);
  sheet.field().set_text("   ");
  EXPECT_FALSE(sheet.saveAllowed());  // whitespace alone
  EXPECT_FALSE(sheet.targetChoice(CaptureTarget::event)->get_sensitive());

  sheet.field().set_text("Call Ana tomorrow at 5pm");
  EXPECT_TRUE(sheet.dateLine().get_visible());
  // The label repeats the phrase as typed, not a formatted date.
  EXPECT_EQ(sheet.dateLabel().get_text(), "tomorrow at 5pm");
  EXPECT_TRUE(sheet.targetChoice(CaptureTarget::event)->get_sensitive());
  // A note takes no date from the line, so the date line hides although the phrase is still in the
  // field.
  sheet.targetChoice(CaptureTarget::note)->set_active(true);
  EXPECT_EQ(sheet.target(), CaptureTarget::note);
  EXPECT_FALSE(sheet.dateLine().get_visible());
  sheet.targetChoice(CaptureTarget::event)->set_active(true);
  EXPECT_TRUE(sheet.dateLine().get_visible());
  EXPECT_TRUE(sheet.saveButton().get_sensitive());

  // The phrase goes: the event target stays chosen, but nothing can save it.
  sheet.field().set_text("Call Ana");
  EXPECT_EQ(sheet.target(), CaptureTarget::event);
  EXPECT_TRUE(sheet.targetChoice(CaptureTarget::event)->get_active());
  EXPECT_FALSE(sheet.targetChoice(CaptureTarget::event)->get_sensitive());
  EXPECT_FALSE(sheet.dateLine().get_visible());
  EXPECT_TRUE(sheet.eventNeedsTime().get_visible());
  EXPECT_FALSE(sheet.saveButton().get_sensitive());
  // Enter reaches the save without the button, so the insensitive button alone would not stop it;
  // the sheet must refuse here as well.
  sheet.field().activate();  // Enter
  pumpEvents();
  EXPECT_FALSE(closed_);
  EXPECT_TRUE(events_->allEvents().empty());
}

// One sheet per case, saved with the button. The providers live on between cases, so each check
// has to single out the record its own case made.
TEST_F(QuickCaptureTest, EachTargetStoresTheLineAsThePartsRulesSay) {
  struct Case {
    CaptureTarget target;
    std::string typed;
    std::string title;
    // Empty where no date is stored: a task without a phrase, or a note.
    std::optional<DateTime> at;  // due date, or start of the event
    std::string saved;
  };
  const std::vector<Case> cases{
      {CaptureTarget::task, "Call Ana tomorrow at 5pm", "Call Ana", day(2, 17), "Saved to Tasks."},
      // A line that is only a date phrase keeps the whole line as title, due at 0:00.
      {CaptureTarget::task, "tomorrow", "tomorrow", day(2), "Saved to Tasks."},
      {CaptureTarget::task, "  Buy milk ", "Buy milk", std::nullopt, "Saved to Tasks."},
      // The note keeps the phrase in its title.
      {CaptureTarget::note, "Lunch friday", "Lunch friday", std::nullopt, "Saved to Notes."},
      // Without a time the event starts at 09:00, for an hour.
      {CaptureTarget::event, "Lunch friday", "Lunch", day(5, 9), "Saved to Events."},
      {CaptureTarget::event, "Dentist tomorrow at 3pm", "Dentist", day(2, 15), "Saved to Events."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Taken before the sheet opens; added() later finds the new record by comparing against this.
    const std::vector<TaskPtr> tasksBefore = tasks();
    const std::vector<NotePtr> notesBefore = notes_->allNotes();
    QuickCaptureSheet& sheet = open(0);
    sheet.field().set_text(c.typed);
    // Chosen after typing, because the event choice is insensitive until the line holds a date
    // phrase.
    sheet.targetChoice(c.target)->set_active(true);
    sheet.saveButton().clicked();
    ASSERT_TRUE(closes());
    ASSERT_NE(snack(), nullptr);
    EXPECT_EQ(snack()->text, c.saved);
    if (c.target == CaptureTarget::task) {
      TaskPtr task = added(tasksBefore, tasks());
      ASSERT_TRUE(task);
      EXPECT_EQ(task->text, c.title);
      EXPECT_EQ(task->listId, tasks_->lists().front()->id);
      // Presence is compared first, so "Buy milk" must have no due date, and the moments are
      // compared only when both exist.
      EXPECT_EQ(task->dueDate.has_value(), c.at.has_value());
      if (c.at && task->dueDate) {
        // Compares the instant, so it does not matter whether the stored date is local or UTC.
        EXPECT_TRUE(task->dueDate->isAtSameMomentAs(*c.at));
      }
    } else if (c.target == CaptureTarget::note) {
      NotePtr note = added(notesBefore, notes_->allNotes());
      ASSERT_TRUE(note);
      EXPECT_EQ(note->title, c.title);
      EXPECT_EQ(note->listId, notes_->lists().front()->id);
      EXPECT_EQ(note->contentJson, noteContentJsonFromPlainText(""));
    } else {
      StoredEvent event = onlyEvent();
      ASSERT_TRUE(event);
      EXPECT_EQ(event->name, c.title);
      EXPECT_TRUE(event->startAt.isAtSameMomentAs(*c.at));
      // "Lunch friday" thus runs from 9:00 to 10:00 on the 5th, and the dentist from 15:00 to
      // 16:00 on the 2nd.
      EXPECT_TRUE(event->endAt.isAtSameMomentAs(c.at->add(std::chrono::hours(1))));
      EXPECT_FALSE(event->isAllDay);
      // Removed again, since onlyEvent() expects exactly one event in the next event case.
      events_->deleteEvent(event->id);
    }
  }
}

TEST_F(QuickCaptureTest, MultipleAddKeepsTheSheetTheTargetAndTheFocus) {
  focusWindow();
  // Module 1 opens the sheet on notes, and the loop never chooses a target, so the target check
  // below shows that a save does not reset it.
  QuickCaptureSheet& sheet = open(1);
  sheet.multipleAdd().set_active(true);
  for (const std::string line : {"First idea", "Second idea"}) {
    sheet.field().set_text(line);
    // Matters on the second pass, where the confirmation of the first save is still showing until
    // the text changes.
    EXPECT_FALSE(sheet.savedLine().get_visible());  // a key clears the confirmation
    sheet.field().activate();
    pumpEvents();
    EXPECT_FALSE(closed_);
    EXPECT_EQ(sheet.field().get_text(), "");
    // Stricter than is_focus(): the window must have the keyboard focus too, which is why the test
    // begins with focusWindow().
    EXPECT_TRUE(sheet.field().has_focus());
    EXPECT_EQ(sheet.target(), CaptureTarget::note);
    EXPECT_TRUE(sheet.savedLine().get_visible());
    EXPECT_EQ(sheet.savedLabel().get_text(), "Saved to Notes.");
    EXPECT_FALSE(sheet.dateLine().get_visible());
  }
  std::vector<std::string> titles;
  // Looks only at the first list, where captured notes go, so notes kept elsewhere do not disturb
  // the comparison.
  for (const auto& note : notes_->allNotes())
    if (note->listId == notes_->lists().front()->id) titles.push_back(note->title);
  EXPECT_THAT(titles, ::testing::UnorderedElementsAre("First idea", "Second idea"));
}

TEST_F(QuickCaptureWithoutListsTest, NowhereToPutTheLineClosesWithCaptureFailedEvenAddingSeveral) {
  ASSERT_TRUE(tasks_->lists().empty());
  ASSERT_TRUE(notes_->lists().empty());
  // The function is set, so the choice is offered, but its false answer means the line was not
  // stored.
  scratchpad_ = [](std::string) -> Task<bool> { co_return false; };  // no current page
  for (CaptureTarget target :
       {CaptureTarget::task, CaptureTarget::note, CaptureTarget::scratchpad}) {
    SCOPED_TRACE(static_cast<int>(target));
    QuickCaptureSheet& sheet = open(0);
    // Multiple add would keep the sheet open after a save; with nowhere to save to, it closes all
    // the same.
    sheet.multipleAdd().set_active(true);
    sheet.field().set_text("Something");
    sheet.targetChoice(target)->set_active(true);
    sheet.field().activate();
    ASSERT_TRUE(closes());
    ASSERT_NE(snack(), nullptr);
    EXPECT_EQ(snack()->text, l10n().captureFailed());
  }
  // The failed captures must not leave records behind that belong to no list.
  EXPECT_TRUE(tasks().empty());
  EXPECT_TRUE(notes_->allNotes().empty());
}

// Needs a linked calendar: the event is then created by a request, which can be refused. The first
// save meets a 409 and the second is accepted, both from the same sheet.
TEST_F(QuickCaptureTest, ACreateThatFailsKeepsTheSheetAndLetsItSaveAgain) {
  constexpr const char* kTarget = "calendar::google:me@example.org::me@example.org";
  constexpr const char* kEvents = "/calendar/v3/calendars/me@example.org/events";
  // The calendar list and its empty event list are scripted before linking, so both requests have
  // an answer.
  backend_.on("GET", "/calendar/v3/users/me/calendarList",
              ScriptedResponse::json({{"items",
                                       {{{"id", "me@example.org"},
                                         {"summary", "Me"},
                                         {"primary", true},
                                         {"accessRole", "owner"}}}}}));
  backend_.on("GET", kEvents, ScriptedResponse::json({{"items", nlohmann::json::array()}}));
  ASSERT_EQ(awaitTask(events_->linkGoogleCalendar()).status, CalendarLinkStatus::success);
  // Makes the linked calendar the place for new events, so the save goes out as a POST to kEvents.
  events_->setDefaultEventTargetId(kTarget);

  QuickCaptureSheet& sheet = open(3);
  sheet.field().set_text("Review friday at 10am");
  // The refusal is set up before the click, so it is waiting when the request arrives.
  backend_.enqueue("POST", kEvents,
                   ScriptedResponse::json({{"error", {{"message", "Conflict"}}}}, 409));
  sheet.saveButton().clicked();
  // Read straight after the click with no events pumped: the save is under way, and the button is
  // off so that a second click cannot send the event twice.
  EXPECT_TRUE(sheet.saving());
  EXPECT_FALSE(sheet.saveButton().get_sensitive());
  ASSERT_TRUE(waitUntil([&] { return !sheet.saving(); }));
  EXPECT_FALSE(closed_);
  ASSERT_NE(snack(), nullptr);
  // The server's own message, "Conflict", is passed on at the end of the text.
  EXPECT_EQ(snack()->text, "The calendar server refused the request: Conflict");
  // The line stays in the field, so saving again needs no retyping.
  EXPECT_EQ(sheet.field().get_text(), "Review friday at 10am");
  EXPECT_FALSE(sheet.savedLine().get_visible());
  EXPECT_TRUE(sheet.saveButton().get_sensitive());
  // A refused create must not leave a local copy, or the retry would make a second event.
  EXPECT_TRUE(events_->allEvents().empty());

  // The reply gives the times in UTC: 10:00 to 11:00 in Berlin in January is 9:00 to 10:00 UTC.
  nlohmann::json accepted = {{"id", "new-1"},
                             {"summary", "Review"},
                             {"start", {{"dateTime", day(5, 10).toUtc().toIso8601String()}}},
                             {"end", {{"dateTime", day(5, 11).toUtc().toIso8601String()}}}};
  backend_.on("POST", kEvents, ScriptedResponse::json(accepted));
  // Nothing is typed or chosen anew; the sheet still holds all it needs to save.
  sheet.saveButton().clicked();
  ASSERT_TRUE(closes());
  EXPECT_EQ(snack()->text, "Saved to Events.");
  // The last request to this path is the retry. It carries "Review", so the date phrase was taken
  // out of the title before sending.
  EXPECT_EQ(backend_.requestsTo(kEvents).back().json()["summary"], "Review");
}

}  // namespace
}  // namespace quorvel::testing
