/*
 * Checks rules that live in the model code itself: values derived from a record, copies made by an
 * edit, the account's sync rows, and the readers that turn loose JSON into typed values. Tests
 * start from an empty record or a filled sample, change the fields that matter and compare the
 * outcome. Where a copy is stamped with the current time, a ScopedFakeTime is created before the
 * copy so that the stamp can be compared with DateTime::now(). Several cases set a value and its
 * clear flag together, and there the flag must win.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "app/common/async/fake_timer_service.h"
#include "app/models/copy_rules.h"
#include "app/models/sync_values.h"
#include "tests/models/record_samples.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;

// Fills in only the body of a default note, so the outcome depends on contentJson alone.
std::string preview(const std::string& contentJson) {
  Note note;
  note.contentJson = contentJson;
  return note.previewText();
}

TEST(NoteTest, PreviewTextJoinsTextRuns) {
  // The inner line break turns into a space and the last one is dropped.
  EXPECT_EQ(preview(R"([{"insert":"Hello\nWorld\n"}])"), "Hello World");
  // An insert that is an object, such as an image, adds nothing, not even a space between its
  // neighbours.
  EXPECT_EQ(preview(R"([{"insert":"Left"},{"insert":{"image":"a.png"}},{"insert":"Right"}])"),
            "LeftRight");
  // Entries that are not objects or have no insert are skipped, and the joined text is trimmed at
  // both ends.
  EXPECT_EQ(preview(R"([7,{"attributes":{}},{"insert":"  x  "}])"), "x");
  // Bodies that do not parse, or that hold no list of runs, must give a result rather than throw.
  // The body is streamed so that a failure names its case.
  for (const char* body : {"not json", R"({"insert":"x"})", "[]", ""}) {
    EXPECT_EQ(preview(body), "") << body;
  }
}

// Asks the same note twice with a new body in between, so a preview remembered from the first call
// without regard to the body would fail here.
TEST(NoteTest, PreviewFollowsTheBody) {
  Note note;
  note.contentJson = R"([{"insert":"one"}])";
  EXPECT_EQ(note.previewText(), "one");
  note.contentJson = R"([{"insert":"two"}])";
  EXPECT_EQ(note.previewText(), "two");
}

TEST(NoteTest, CopyKeepsTheDueDayOnlyWithADueDate) {
  ScopedFakeTime time;
  auto note = fullNote();
  auto copy = note->copyWith({});
  EXPECT_EQ(copy->dueDay, "2024-03-12");
  // The sample note has version 5, so the copy has 6.
  EXPECT_EQ(copy->version, note->version + 1);
  EXPECT_EQ(copy->updatedAt, DateTime::now());
  // Only dueDate is removed. The note's own dueDay still holds its text, so the copy has to drop
  // it by looking at dueDate.
  note->dueDate = std::nullopt;
  EXPECT_EQ(note->copyWith({})->dueDay, std::nullopt);

  NoteCopyOptions options;
  options.projectId = "other";
  // A new project and the request to clear it arrive together, and clearing wins.
  options.clearProject = true;
  options.backgroundColorKey = 9;
  auto cleared = note->copyWith(options);
  EXPECT_EQ(cleared->projectId, std::nullopt);
  EXPECT_EQ(cleared->backgroundColorKey, 9);
  // The sample is a deleted note, and editing it does not bring it back.
  EXPECT_EQ(cleared->deletedAt, note->deletedAt);
}

TEST(DocumentItemTest, CopyChangesOnlyNotesStampAndVersion) {
  ScopedFakeTime time;
  auto document = fullDocument();
  auto copy = document->copyWith("New notes", {});
  EXPECT_EQ(copy->notes, "New notes");
  EXPECT_EQ(copy->version, document->version + 1);
  EXPECT_EQ(copy->title, document->title);
  EXPECT_EQ(copy->folderId, document->folderId);
  EXPECT_EQ(copy->backgroundColorKey, document->backgroundColorKey);

  DocumentItemCopyOptions options;
  options.backgroundColorKey = 3;
  // As with a note's project, the clear flag beats the colour given beside it.
  options.clearBackgroundColor = true;
  EXPECT_EQ(document->copyWith("", options)->backgroundColorKey, std::nullopt);
}

TEST(TaskListTest, SharingRoles) {
  TaskList list;
  list.sharingRole = "owner";
  // The role text alone is not enough, because isShared must be true as well.
  EXPECT_FALSE(list.isSharedOwner());  // not shared
  list.isShared = true;
  EXPECT_TRUE(list.isSharedOwner());
  list.sharedByUserId = "u1";
  // Having a sharing user does not make the list a copy while the role is still owner. Without the
  // role it is one, and without the user it is not.
  EXPECT_FALSE(list.isSharedCopy());
  list.sharingRole = std::nullopt;
  EXPECT_TRUE(list.isSharedCopy());
  list.sharedByUserId = std::nullopt;
  EXPECT_FALSE(list.isSharedCopy());
}

TEST(TaskListTest, ShareMembersAreTrimmedUniqueAndSorted) {
  TaskList list;
  // Three sources are merged here. The second B collapses into the first, the space before A is
  // trimmed, and the blank entry is left out.
  list.sharedWith = {"B", " A"};
  list.sharedMemberEmails = {"B", " "};
  list.sharedByEmail = "C";
  EXPECT_THAT(list.shareMembers(), ElementsAre("A", "B", "C"));
  // Entries that differ only in outer spaces count as different, so both stay and come out as two
  // equal members.
  list.sharedWith = {"A", " A"};
  list.sharedMemberEmails = {};
  list.sharedByEmail = std::nullopt;
  EXPECT_THAT(list.shareMembers(), ElementsAre("A", "A"));
}

TEST(EventItemTest, OverlapsAreStrict) {
  EventItem event;
  event.startAt = DateTime::local(2024, 5, 2, 10);
  event.endAt = DateTime::local(2024, 5, 2, 11);
  // The event runs from 10:00 to 11:00. A range that merely touches either edge does not overlap,
  // while one starting at 10:59 shares a minute and does.
  EXPECT_FALSE(event.overlaps(DateTime::local(2024, 5, 2, 11), DateTime::local(2024, 5, 2, 12)));
  EXPECT_FALSE(event.overlaps(DateTime::local(2024, 5, 2, 9), DateTime::local(2024, 5, 2, 10)));
  EXPECT_TRUE(event.overlaps(DateTime::local(2024, 5, 2, 10, 59), DateTime::local(2024, 5, 2, 12)));

  event.endAt = event.startAt;  // zero length at 10:00
  // The hour of the argument does not matter, only its day. The event counts because 10:00 lies
  // strictly inside 2 May.
  EXPECT_TRUE(event.occursOnDay(DateTime::local(2024, 5, 2, 23)));
  // With strict edges a zero-length event at midnight belongs to neither day: it does not start
  // before 2 May ends, nor end after 3 May starts.
  event.startAt = event.endAt = DateTime::local(2024, 5, 3);
  EXPECT_FALSE(event.occursOnDay(DateTime::local(2024, 5, 2)));
  EXPECT_FALSE(event.occursOnDay(DateTime::local(2024, 5, 3)));
  // endAt is still midnight of 3 May from the step above, so the event fills the last two hours of
  // 2 May and only touches the next day.
  event.startAt = DateTime::local(2024, 5, 2, 22);  // ends at midnight
  EXPECT_TRUE(event.occursOnDay(DateTime::local(2024, 5, 2)));
  EXPECT_FALSE(event.occursOnDay(DateTime::local(2024, 5, 3)));
}

TEST(EventItemTest, EditCopyKeepsTheSourceAndClearsOnRequest) {
  ScopedFakeTime time;
  auto event = fullEvent();
  EventItemEdit edit;
  edit.name = "Renamed";
  edit.startAt = event->startAt;
  edit.endAt = event->endAt;
  edit.projectId = "other";
  edit.clearProject = true;
  auto copy = event->copyWith(edit);
  EXPECT_EQ(copy->name, "Renamed");
  // The edit sets neither the source fields nor the colour, so these values can only come from the
  // event being copied.
  EXPECT_EQ(copy->sourceType, "calendar");
  EXPECT_EQ(copy->sourceEventId, "evt-77");
  EXPECT_EQ(copy->projectId, std::nullopt);
  EXPECT_EQ(copy->backgroundColorKey, 7);
  EXPECT_EQ(copy->version, event->version + 1);
  EXPECT_EQ(copy->updatedAt, DateTime::now());
}

TEST(ItemLinkTest, EndsMatchExactly) {
  auto link = fullLink();  // task A -> note B
  EXPECT_TRUE(link->touches("task", "A"));
  EXPECT_TRUE(link->touches("note", "B"));
  // Module and id must match on the same end. Here the module fits one end and the id the other.
  EXPECT_FALSE(link->touches("note", "A"));
  EXPECT_FALSE(link->touches("Task", "A"));
  // ItemLinkEnd lists the id before the module, the reverse of the argument order. The outer
  // parentheses keep the macro from splitting at the comma inside the braces.
  EXPECT_EQ(link->otherEnd("note", "B"), (ItemLinkEnd{"A", "task"}));
  EXPECT_EQ(link->otherEnd("task", "A"), (ItemLinkEnd{"B", "note"}));
  EXPECT_EQ(link->otherEnd("event", "B"), std::nullopt);
}

TEST(ScratchpadTest, ActiveBlocksAndBlockCopies) {
  ScopedFakeTime time;
  ScratchpadPage page;
  page.blocks = {fullBlock()};
  // The sample block has deletedAt set, so it is filtered from the active blocks but stays in the
  // page.
  EXPECT_TRUE(page.activeBlocks().empty());
  EXPECT_EQ(page.blocks.size(), 1u);

  ScratchpadBlock block = fullBlock();
  ScratchpadBlock copy = block.copyWith("new text");
  EXPECT_EQ(copy.text, "new text");
  EXPECT_EQ(copy.strokes, block.strokes);
  EXPECT_EQ(copy.updatedAt, DateTime::now());
  // Emptying the copy's strokes must leave the source alone, which shows that the two do not share
  // the list.
  copy.strokes.clear();
  EXPECT_EQ(block.strokes.size(), 1u);
}

TEST(LinkedCalendarTest, IncrementalSyncNeedsATokenAndACoveringWindow) {
  LinkedCalendar calendar = fullCalendar();
  const DateTime start = *calendar.syncWindowStart;
  const DateTime end = *calendar.syncWindowEnd;
  // A window equal to the stored one is covered. Starting one millisecond earlier is already
  // outside it.
  EXPECT_TRUE(calendar.canSyncIncrementally(start, end));
  EXPECT_FALSE(calendar.canSyncIncrementally(start.add(-std::chrono::milliseconds(1)), end));
  EXPECT_FALSE(calendar.copyWith({.clearSyncState = true}).canSyncIncrementally(start, end));
  LinkedCalendarCopyOptions options;
  options.colorKey = 4;
  options.clearColorKey = true;
  // A new token passed along with clearSyncState is not kept, and the stored window goes too.
  options.syncToken = "t";
  options.clearSyncState = true;
  LinkedCalendar cleared = calendar.copyWith(options);
  EXPECT_EQ(cleared.colorKey, std::nullopt);
  EXPECT_EQ(cleared.syncToken, "");
  EXPECT_EQ(cleared.syncWindowEnd, std::nullopt);
}

TEST(LinkedCalendarTest, AccountCredentialsAndCopies) {
  auto account = fullAccount();
  account->providerKind = "ical";
  // A feed URL made only of spaces does not count as a credential.
  account->iCalendarUrl = "   ";
  EXPECT_FALSE(account->hasLocalCredentials());
  account->providerKind = "google";
  account->refreshToken = "r";
  EXPECT_TRUE(account->hasLocalCredentials());
  EXPECT_TRUE(account->isGoogle());

  LinkedCalendarAccountCopyOptions options;
  options.deletedAt = DateTime::local(2024, 1, 1);
  options.clearDeletedAt = true;
  auto copy = account->copyWith(options);
  EXPECT_EQ(copy->deletedAt, std::nullopt);
  // Unlike the copies of notes, documents and events, an account copy keeps its version and
  // updatedAt, so this test needs no fake clock.
  EXPECT_EQ(copy->version, account->version);
  EXPECT_EQ(copy->updatedAt, account->updatedAt);
}

TEST(LinkedCalendarTest, SyncRowLeavesDeviceStateOut) {
  auto account = fullAccount();
  account->accessToken = "secret";
  // Both texts exceed 255 characters, but only the display name is cut. The URL has to arrive
  // whole.
  account->displayName = std::string(300, 'n');
  account->iCalendarUrl = "https://example.com/" + std::string(400, 'u');
  OrderedJson row = account->toSyncJson();
  std::vector<std::string> keys;
  for (const auto& item : row.items()) keys.push_back(item.key());
  // The row keeps insertion order, so this pins the order of the keys as well as the set; an added
  // field fails here.
  EXPECT_THAT(keys, ElementsAre("id", "provider_kind", "display_name", "account_label", "ical_url",
                                "calendars", "created_at", "updated_at", "deleted_at", "version"));
  EXPECT_EQ(row["display_name"].get<std::string>().size(), 255u);
  EXPECT_EQ(row["ical_url"], account->iCalendarUrl);
  EXPECT_EQ(row["created_at"], account->createdAt.toUtc().toIso8601String());
  EXPECT_EQ(row["calendars"][0].dump(),
            R"({"id":"cal-1","name":"Family","is_selected":true,"supports_write":true,)"
            R"("color_key":12,"is_primary":true})");
  // Searching the whole text also finds a token nested inside a calendar entry.
  EXPECT_EQ(row.dump().find("secret"), std::string::npos);
  EXPECT_EQ(row.dump().find("token-123"), std::string::npos);
}

TEST(LinkedCalendarTest, SyncRowKeepsLocalSecretsUnlessItIsADeletion) {
  auto local = fullAccount();
  local->accessToken = "access";
  const DateTime marker = DateTime::local(2024, 6, 1, 12);
  // A deliberately untidy row: the id has outer spaces, one calendar is not an object, the version
  // is a fraction and both created_at and updated_at are absent.
  OrderedJson row = {{"id", " account-1 "},
                     {"provider_kind", "google"},
                     {"display_name", "Ana"},
                     {"calendars",
                      {{{"id", "cal-1"}, {"name", "Family"}, {"is_selected", "true"}},
                       {{"id", "cal-new"}, {"is_selected", true}, {"color_key", "0x10"}},
                       "not a row"}},
                     {"version", 3.9}};
  auto account = LinkedCalendarAccount::fromSyncJson(row, local.get(), marker);
  EXPECT_EQ(account->id, "account-1");
  EXPECT_EQ(account->accessToken, "access");
  EXPECT_EQ(account->oauthClientId, "client-1");
  EXPECT_EQ(account->accessTokenExpiresAt, local->accessTokenExpiresAt);
  // The plain text entry is dropped, leaving two of the three.
  ASSERT_EQ(account->calendars.size(), 2u);
  EXPECT_FALSE(account->calendars[0].isSelected);  // the text "true" is not true
  // Sync state is carried over by calendar id: cal-1 exists locally and keeps its token, while
  // cal-new has nothing to inherit.
  EXPECT_EQ(account->calendars[0].syncToken, "token-123");
  EXPECT_TRUE(account->calendars[1].isSelected);
  EXPECT_EQ(account->calendars[1].colorKey, 16);
  EXPECT_EQ(account->calendars[1].syncToken, "");
  // The absent stamps are treated differently: createdAt falls back to the local record, updatedAt
  // to the default DateTime.
  EXPECT_EQ(account->createdAt, local->createdAt);
  EXPECT_EQ(account->updatedAt, DateTime());
  EXPECT_EQ(account->version, 3);
  EXPECT_EQ(account->syncedAt, marker);

  // The same row becomes a deletion. The local record still holds its credentials, but they must
  // not pass into the result, while createdAt still does.
  row["deleted_at"] = "2024-05-01T10:00:00.000Z";
  auto deleted = LinkedCalendarAccount::fromSyncJson(row, local.get(), marker);
  EXPECT_EQ(deleted->deletedAt, DateTime::utc(2024, 5, 1, 10).toLocal());
  EXPECT_EQ(deleted->accessToken, "");
  EXPECT_EQ(deleted->oauthClientId, "");
  EXPECT_EQ(deleted->authorizationLostAt, std::nullopt);
  EXPECT_EQ(deleted->calendars[0].syncToken, "");
  EXPECT_EQ(deleted->createdAt, local->createdAt);
}

TEST(SyncStampTest, ALocalEditRaisesTheVersionUpToTheLargestOne) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const DateTime synced = DateTime::utc(2024, 1, 1);
  // Each case builds a fresh record at the given version, edits it and returns the new version, so
  // one loop covers every listed type.
  struct Case {
    const char* name;
    std::function<int64_t(int64_t)> versionAfterEdit;
  };
  const std::vector<Case> cases = {{"task",
                                    [](int64_t v) {
                                      auto t = fullTask();
                                      t->version = v;
                                      return t->copyWith()->version;
                                    }},
                                   {"note",
                                    [](int64_t v) {
                                      auto n = fullNote();
                                      n->version = v;
                                      return n->copyWith({})->version;
                                    }},
                                   {"document",
                                    [](int64_t v) {
                                      auto d = fullDocument();
                                      d->version = v;
                                      return d->copyWith("notes", {})->version;
                                    }},
                                   {"event",
                                    [](int64_t v) {
                                      auto e = fullEvent();
                                      e->version = v;
                                      return e->copyWith(EventItemEdit{})->version;
                                    }},
                                   {"tag", [](int64_t v) {
                                      TaskTag tag;
                                      tag.version = v;
                                      return touchedCopy(tag, [](TaskTag&) {})->version;
                                    }}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.versionAfterEdit(4), 5) << c.name;
    EXPECT_EQ(c.versionAfterEdit(kMax - 1), kMax) << c.name;
    // At the largest value the version stays put, since adding one would overflow a signed
    // integer.
    EXPECT_EQ(c.versionAfterEdit(kMax), kMax) << c.name;
  }

  TaskList list;
  list.syncedAt = synced;
  list.touch(DateTime::utc(2024, 2, 1));
  EXPECT_EQ(list.updatedAt, DateTime::utc(2024, 2, 1));
  EXPECT_EQ(list.syncedAt, synced);  // pending until the next exchange
}

TEST(SyncValuesTest, ReadersFallBackInsteadOfFailing) {
  // Fractions are cut toward zero, so -7.9 gives -7 and not -8.
  EXPECT_EQ(readNullableInt(7.9), 7);
  EXPECT_EQ(readNullableInt(-7.9), -7);
  EXPECT_EQ(readNullableInt(" 42 "), 42);
  // Text must be a whole number once trimmed; a fraction is accepted only from a numeric value.
  EXPECT_EQ(readNullableInt("4.2"), std::nullopt);
  EXPECT_EQ(readNullableInt(true), std::nullopt);
  // Far outside the 64-bit range, so it has to be rejected before any conversion.
  EXPECT_EQ(readNullableInt(1e300), std::nullopt);
  EXPECT_EQ(readNullableString("  "), std::nullopt);
  EXPECT_EQ(parseNullableDateTime(" 2024-01-02T03:04:05Z "),
            DateTime::utc(2024, 1, 2, 3, 4, 5).toLocal());
  EXPECT_EQ(parseNullableDateTime(5), std::nullopt);
  EXPECT_EQ(syncSafeText(std::string(300, 'x')).size(), 255u);
}

}  // namespace
}  // namespace quorvel::testing
