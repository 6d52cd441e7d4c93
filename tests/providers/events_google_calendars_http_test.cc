/*
 * Drives an EventsProvider against a scripted Google Calendar backend and checks linking, calendar
 * selection and the create, change and delete paths. SetUp scripts the HTTP answers, opens a store
 * in a temp directory and initialises the holder; linked() then links the account, which reads the
 * selected calendar into the holder. The tests compare what the backend answered, what the holder
 * lists afterwards and which requests went out. An edit that cannot be carried out surfaces as a
 * CalendarFailure thrown from the awaited task, and the event list must then be unchanged.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/events/events_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/google_calendar_fakes.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Times hang on the current clock, so the event lies a day ahead and lasts one hour whenever the
// tests run. The payload has no project, which lets the write test tell local fields from
// Google's.
nlohmann::json googleEvent(const std::string& id, const std::string& title) {
  return {{"id", id},
          {"summary", title},
          {"start", {{"dateTime", DateTime::now().add(24h).toUtc().toIso8601String()}}},
          {"end", {{"dateTime", DateTime::now().add(25h).toUtc().toIso8601String()}}}};
}

class EventsGoogleCalendarsTest : public MainLoopTest {
 protected:
  void SetUp() override {
    registerVurnAdapters(store_);
    store_.init((dir_ / "vurn").string());
    // The access role decides what can be written: "owner" gives an event target, "reader" does
    // not. The primary flag decides which calendar is selected right after linking.
    backend_.on("GET", "/calendar/v3/users/me/calendarList",
                ScriptedResponse::json(
                    {{"items",
                      {{{"id", "me@example.org"},
                        {"summary", "Me"},
                        {"primary", true},
                        {"accessRole", "owner"}},
                       {{"id", "holidays"}, {"summary", "Holidays"}, {"accessRole", "reader"}}}}}));
    backend_.on("GET", "/calendar/v3/calendars/me@example.org/events",
                ScriptedResponse::json(
                    {{"items", {googleEvent("standup", "Standup")}}, {"nextSyncToken", "s1"}}));
    backend_.on("GET", "/calendar/v3/calendars/holidays/events",
                ScriptedResponse::json({{"items", {googleEvent("easter", "Easter")}}}));
    holder_ = makeGoogleEventsHolder(store_, preferences_, *secrets_, backend_);
    awaitTask(holder_->init());
  }

  EventsProvider& linked() {
    const CalendarLinkResult result = awaitTask(holder_->linkGoogleCalendar());
    EXPECT_EQ(result.status, CalendarLinkStatus::success);
    return *holder_;
  }

  // ADD_FAILURE records the miss without ending the test, so the caller gets null and must be sure
  // the name is listed before dereferencing.
  StoredEvent eventNamed(const std::string& name) {
    for (const auto& event : holder_->allEvents()) {
      if (event->name == name) return event;
    }
    ADD_FAILURE() << "no event " << name;
    return nullptr;
  }

  std::vector<std::string> names() {
    std::vector<std::string> found;
    for (const auto& event : holder_->allEvents()) found.push_back(event->name);
    return found;
  }

  FakeBackend backend_;
  TempDir dir_;
  vurn::VurnImpl store_;
  MemoryPreferenceStore preferences_;
  std::shared_ptr<PlatformSecureStore> secrets_ =
      std::make_shared<PlatformSecureStore>(nullptr, true);
  // Members are destroyed in reverse order, so the holder goes first, while the store, preferences
  // and backend it was built on still exist. Keep it declared last.
  std::unique_ptr<EventsProvider> holder_;
};

TEST_F(EventsGoogleCalendarsTest, ALinkedAccountIsReadAndOffersItsWritableCalendars) {
  EventsProvider& holder = linked();
  ASSERT_EQ(holder.linkedCalendarAccounts().size(), 1U);
  const LinkedCalendarAccount& account = *holder.linkedCalendarAccounts()[0];
  EXPECT_EQ(account.calendars[0].syncToken, "s1");  // the pass's cursor was stored
  EXPECT_THAT(names(), ElementsAre("Standup"));     // only the primary calendar is selected
  const StoredEvent standup = eventNamed("Standup");
  EXPECT_TRUE(holder.canEditEvent(*standup));
  EXPECT_EQ(holder.providerKindForEvent(*standup), "google");

  std::vector<std::string> targets;
  for (const EventTarget& target : holder.availableEventTargets()) targets.push_back(target.id);
  EXPECT_THAT(targets, ElementsAre("quorvel", "calendar::google:me@example.org::me@example.org"));

  // Shown, the read-only calendar is read but offers nothing to write to.
  awaitTask(holder.setLinkedCalendarSelected(account.id, "holidays", true));
  EXPECT_THAT(names(), ::testing::UnorderedElementsAre("Standup", "Easter"));
  EXPECT_FALSE(holder.canEditEvent(*eventNamed("Easter")));
  EXPECT_EQ(holder.availableEventTargets().size(), 2U);
  try {
    awaitTask(holder.deleteEventInCalendar(eventNamed("Easter")->id));
    // Reached only when nothing was thrown; without it, a delete that went through would skip the
    // catch block unnoticed.
    ADD_FAILURE() << "a read-only event was deleted";
  } catch (const CalendarFailure& failure) {
    EXPECT_EQ(failure.kind(), CalendarFailureKind::readOnly);
  }
  EXPECT_THAT(names(), ::testing::UnorderedElementsAre("Standup", "Easter"));
}

TEST_F(EventsGoogleCalendarsTest, WritesReachGoogleBeforeTheStore) {
  EventsProvider& holder = linked();
  const std::string target = "calendar::google:me@example.org::me@example.org";
  const std::string events = "/calendar/v3/calendars/me@example.org/events";
  backend_.on("POST", events, ScriptedResponse::json(googleEvent("new-1", "Review")));
  NewEvent fields;
  fields.name = "Review";
  fields.startAt = DateTime::now().add(24h);
  fields.endAt = DateTime::now().add(25h);
  fields.projectId = "project-1";
  const StoredEvent created = awaitTask(holder.createEventInTarget(fields, target));
  EXPECT_EQ(created->sourceEventId, "new-1");
  // Google's answer carries no project, so this value can only come from the fields passed in.
  EXPECT_EQ(created->projectId, "project-1");
  // Creating in a target also makes it the default for the next event.
  EXPECT_EQ(holder.defaultEventTargetId(), target);
  EXPECT_EQ(backend_.requestsTo(events).back().json()["summary"], "Review");

  // A refused change leaves the event as it was.
  auto edited = created->copyWith({.name = std::string("Renamed")});
  // The project is cleared on the copy only; the check after the refusal relies on the stored
  // event still having "project-1".
  edited->projectId.reset();
  backend_.enqueue("PATCH", events.substr(0) + "/new-1",
                   ScriptedResponse::json({{"error", {{"message", "Conflict"}}}}, 409));
  try {
    awaitTask(holder.updateEventInCalendar(edited));
    ADD_FAILURE() << "a refused change was stored";
  } catch (const CalendarFailure& failure) {
    EXPECT_EQ(failure.kind(), CalendarFailureKind::refused);
    EXPECT_EQ(failure.message(), "Conflict");
  }
  EXPECT_EQ(eventNamed("Review")->projectId, "project-1");

  // Accepted, Google's answer is stored, and removing the project sticks.
  backend_.on("PATCH", events + "/new-1", ScriptedResponse::json(googleEvent("new-1", "Renamed")));
  awaitTask(holder.updateEventInCalendar(edited));
  EXPECT_FALSE(eventNamed("Renamed")->projectId);

  backend_.on("DELETE", events + "/new-1", ScriptedResponse::text("", 204));
  // The 204 answer has no body to parse and still counts as a completed delete.
  awaitTask(holder.deleteEventInCalendar(created->id));
  EXPECT_THAT(names(), ElementsAre("Standup"));

  // A target whose calendar was hidden meanwhile takes the event into the app's own calendar.
  awaitTask(holder.setLinkedCalendarSelected("google:me@example.org", "me@example.org", false));
  EXPECT_EQ(holder.defaultEventTargetId(), "quorvel");
  // Counted after the calendar was hidden, so only a request made by the next create could change
  // the number.
  const size_t posts = backend_.requestsTo(events).size();
  const StoredEvent local = awaitTask(holder.createEventInTarget(fields, target));
  EXPECT_EQ(local->sourceType, kEventSourceApp);
  EXPECT_EQ(backend_.requestsTo(events).size(), posts);
}

}  // namespace
}  // namespace quorvel::testing
