/*
 * Checks the stored form of the model records: which type id and field indexes they are written
 * under, and what reading does with older, damaged or odd data. A parameterised suite puts each
 * listed type through the same write and read checks, using a filled and a nearly empty sample.
 * The layout tests then take a record's field table, cut or replace single fields, and read it
 * back through the same registry. The last tests cover the rules for building a table and for
 * registering the adapters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "app/models/adapters/record_fields.h"
#include "app/models/adapters/record_table.h"
#include "tests/models/record_samples.h"
#include "tests/models/record_test_util.h"

namespace quorvel::testing {
namespace {

using vurn::Value;

// One record type with its expected layout. The ids and counts are written out by hand, so a
// changed layout fails here until the number is changed on purpose.
struct RecordCase {
  const char* name;
  int typeId;
  int fieldCount;
  // Both samples are functions, so each call builds a fresh value and no test sees another's
  // changes.
  std::function<Value()> full;
  std::function<Value()> bare;
};

// For records held through a shared pointer. Everything except the id keeps its default, which
// tests how unset fields are written.
template <typename T>
std::function<Value()> bare() {
  return [] {
    auto record = std::make_shared<T>();
    record->id = "x";
    return Value::object(record);
  };
}

// For types stored by value, where even the id, if there is one, keeps its default.
template <typename T>
std::function<Value()> bareValue() {
  return [] { return Value::of(T{}); };
}

std::vector<RecordCase> recordCases() {
  // The number after the name is the type id, the next one the field count. Ids 1, 2 and 11 are
  // registered too, as the last test shows, but have no row here.
  return {
      {"TaskSubtask", 3, 7, [] { return Value::of(fullSubtask()); }, bareValue<TaskSubtask>()},
      {"TaskAttachment", 4, 8, [] { return Value::of(fullAttachment()); },
       bareValue<TaskAttachment>()},
      {"Task", 5, 28, [] { return Value::object(fullTask()); }, bare<TaskItem>()},
      {"TaskList", 6, 18, [] { return Value::object(fullTaskList()); }, bare<TaskList>()},
      {"TaskTag", 7, 8, [] { return Value::object(fullTaskTag()); }, bare<TaskTag>()},
      {"Note", 8, 20, [] { return Value::object(fullNote()); }, bare<Note>()},
      {"DocumentItem", 9, 24, [] { return Value::object(fullDocument()); }, bare<DocumentItem>()},
      {"EventItem", 10, 22, [] { return Value::object(fullEvent()); }, bare<EventItem>()},
      {"ScratchpadPoint", 12, 2,
       [] {
         return Value::of(ScratchpadPoint{0.5, 0.75});
       },
       bareValue<ScratchpadPoint>()},
      {"ScratchpadStroke", 13, 4, [] { return Value::of(fullBlock().strokes[0]); },
       bareValue<ScratchpadStroke>()},
      {"ScratchpadBlock", 14, 13, [] { return Value::of(fullBlock()); },
       bareValue<ScratchpadBlock>()},
      {"ScratchpadPage", 15, 9, [] { return Value::object(fullPage()); }, bare<ScratchpadPage>()},
      {"LinkedCalendar", 16, 9, [] { return Value::of(fullCalendar()); },
       bareValue<LinkedCalendar>()},
      {"LinkedCalendarAccount", 17, 16, [] { return Value::object(fullAccount()); },
       bare<LinkedCalendarAccount>()},
      {"ProjectItem", 18, 4, [] { return Value::object(fullProject()); }, bare<ProjectItem>()},
      {"DocumentFolder", 19, 9, [] { return Value::object(fullFolder()); }, bare<DocumentFolder>()},
      {"ItemLink", 20, 10, [] { return Value::object(fullLink()); }, bare<ItemLink>()},
      {"ItemTemplate", 21, 10, [] { return Value::object(fullTemplate()); }, bare<ItemTemplate>()},
  };
}

class RecordAdapterTest : public ::testing::TestWithParam<RecordCase> {
 protected:
  vurn::VurnImpl& registry_ = recordRegistry();
};

// Existing files find fields by index, so the table must run from 0 to n-1 without gaps or
// repeats.
TEST_P(RecordAdapterTest, WritesEveryFieldOnceInIndexOrder) {
  const RecordCase& c = GetParam();
  Bytes bytes = encodeValue(registry_, c.full());
  // The type id is stored with 32 added, so a Task with id 5 begins with byte 37.
  EXPECT_EQ(bytes[0], c.typeId + 32);
  FieldTable table = fieldsOf(registry_, c.full());
  // Stops on a wrong size, since the loop below indexes the table up to the expected count.
  ASSERT_EQ(static_cast<int>(table.size()), c.fieldCount);
  for (int i = 0; i < c.fieldCount; ++i) EXPECT_EQ(table[i].first, i);
}

// Compares the written fields of both values, so one test body serves every type without knowing
// its members.
TEST_P(RecordAdapterTest, FullAndBareRecordsReadBackFieldByField) {
  const RecordCase& c = GetParam();
  for (const Value& original : {c.full(), c.bare()}) {
    Value back = decodeValue(registry_, encodeValue(registry_, original));
    // Stops here if the kind is wrong, because the lines below treat the value as an object.
    ASSERT_EQ(back.kind(), Value::Kind::kObject);
    EXPECT_EQ(back.asObject().type, original.asObject().type);
    // A different address proves that reading built a new object, so the field comparison is not
    // the original against itself.
    EXPECT_NE(back.asObject().ptr, original.asObject().ptr);
    EXPECT_EQ(fieldsOf(registry_, back), fieldsOf(registry_, original));
  }
}

TEST_P(RecordAdapterTest, EmptyFieldTableFailsSinceFieldZeroIsRequired) {
  EXPECT_THROW(readFields(registry_, GetParam().typeId, {}), RecordFormatError);
}

// The record name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Records, RecordAdapterTest, ::testing::ValuesIn(recordCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class RecordLayoutTest : public ::testing::Test {
 protected:
  // Reads a hand-made field table as a record of the given type. The type id and T have to belong
  // together. A format error is passed on as an exception, which the tests catch with
  // EXPECT_THROW.
  template <typename T>
  std::shared_ptr<const T> read(int typeId, const FieldTable& table) {
    auto record = readFields(registry_, typeId, table).as<T>();
    EXPECT_NE(record, nullptr);
    return record;
  }

  vurn::VurnImpl& registry_ = recordRegistry();
};

TEST_F(RecordLayoutTest, DateTimesKeepMillisecondsAndTheirUtcFlag) {
  auto task = fullTask();
  // 125 milliseconds and 999 microseconds go in, but only the milliseconds come back, cut off and
  // not rounded to 126.
  task->createdAt = DateTime::local(2024, 3, 1, 9, 0, 0, 125, 999);
  auto back = read<TaskItem>(5, fieldsOf(registry_, Value::object(task)));
  EXPECT_EQ(back->createdAt, DateTime::local(2024, 3, 1, 9, 0, 0, 125));
  EXPECT_TRUE(back->updatedAt.isUtc());
  EXPECT_FALSE(back->createdAt.isUtc());
}

TEST_F(RecordLayoutTest, OlderTaskReadsWithDefaultsAndDerivedFields) {
  auto task = fullTask();
  task->dueDate = DateTime::local(2024, 3, 10);
  // Keeps the fields 0 to 16 and so acts as a record stored before the other eleven existed.
  FieldTable table = firstFields(fieldsOf(registry_, Value::object(task)), 17);
  auto back = read<TaskItem>(5, table);
  EXPECT_EQ(back->backgroundColorKey, std::nullopt);
  EXPECT_TRUE(back->tagIds.empty());
  EXPECT_EQ(back->projectId, std::nullopt);
  EXPECT_EQ(back->repeatEveryDays, std::nullopt);
  EXPECT_EQ(back->blockedByTaskId, std::nullopt);
  EXPECT_EQ(back->estimateMinutes, std::nullopt);
  EXPECT_EQ(back->completedAt, std::nullopt);
  EXPECT_EQ(back->assigneeEmail, std::nullopt);
  EXPECT_EQ(back->repeatAnchorDay, std::nullopt);
  EXPECT_EQ(back->status, TaskStatus::done);  // completed
  // The day is not in the shortened table. It is derived from the due date, which counts as a
  // whole day because it lies at midnight.
  EXPECT_EQ(back->dueDay, "2024-03-10");

  // Field 10 is the completed flag and field 4 the due date. With the flag off and a time of day
  // set, both derived values turn out differently.
  auto open = read<TaskItem>(5, with(with(table, 10, false), 4, at(10)));
  EXPECT_EQ(open->status, TaskStatus::todo);
  EXPECT_EQ(open->dueDay, std::nullopt);  // a due time, not a day
}

TEST_F(RecordLayoutTest, TaskStatusIsReadByNameAndUnknownNamesAreTodo) {
  FieldTable table = fieldsOf(registry_, Value::object(fullTask()));
  // The flag is switched off as well, so that it does not contradict "doing".
  EXPECT_EQ(read<TaskItem>(5, with(with(table, 10, false), 24, "doing"))->status,
            TaskStatus::doing);
  EXPECT_EQ(read<TaskItem>(5, with(table, 24, "later"))->status, TaskStatus::todo);
  EXPECT_EQ(read<TaskItem>(5, with(table, 24, Value()))->status, TaskStatus::todo);
  // A number is not taken as a position in the enum; only names count.
  EXPECT_EQ(read<TaskItem>(5, with(table, 24, 2))->status, TaskStatus::todo);
}

TEST_F(RecordLayoutTest, FieldTableQuirks) {
  FieldTable table = fieldsOf(registry_, Value::object(fullTask()));
  // A later pair replaces an earlier one.
  FieldTable twice = table;
  // Index 0 is now in the table twice, and the last pair wins.
  twice.emplace_back(0, "second-id");
  EXPECT_EQ(read<TaskItem>(5, twice)->id, "second-id");
  // Unknown indexes are ignored.
  FieldTable extra = table;
  // The task has fields 0 to 27, so 28 is the first index this reader does not know. Ignoring it
  // lets records with added fields still be read.
  extra.emplace_back(28, "from the future");
  EXPECT_EQ(read<TaskItem>(5, extra)->text, "Write report");
  // A missing required field, a null one, or one of the wrong kind fails.
  EXPECT_THROW(read<TaskItem>(5, without(table, 3)), RecordFormatError);
  EXPECT_THROW(read<TaskItem>(5, with(table, 2, Value())), RecordFormatError);
  EXPECT_THROW(read<TaskItem>(5, with(table, 11, "3")), RecordFormatError);
  // A default with a stored null fails.
  EXPECT_THROW(read<TaskItem>(5, with(table, 18, Value())), RecordFormatError);
}

// Enums of this kind are stored as a byte, and one without a matching value gives out_of_range,
// not the format error used for missing or mistyped fields.
TEST_F(RecordLayoutTest, EnumBytesBeyondTheirEnumFail) {
  FieldTable table = fieldsOf(registry_, Value::object(fullTask()));
  EXPECT_THROW(read<TaskItem>(5, with(table, 6, Value::of(static_cast<TaskImportance>(5)))),
               std::out_of_range);
  EXPECT_THROW(read<TaskItem>(5, with(table, 7, Value::of(static_cast<TaskRepeatInterval>(6)))),
               std::out_of_range);
  // Shows that the field itself can be replaced this way, so the failures above come from the
  // values.
  EXPECT_EQ(read<TaskItem>(5, with(table, 7, Value::of(TaskRepeatInterval::yearly)))->repeat,
            TaskRepeatInterval::yearly);
}

TEST_F(RecordLayoutTest, OlderListsAndTags) {
  FieldTable list = fieldsOf(registry_, Value::object(fullTaskList()));
  // Keeps the fields 0 to 10; the sharing and background fields must then fall back to empty.
  auto old = read<TaskList>(6, firstFields(list, 11));
  EXPECT_EQ(old->backgroundColorKey, std::nullopt);
  EXPECT_EQ(old->backgroundImageAsset, std::nullopt);
  EXPECT_EQ(old->sharingRole, std::nullopt);
  EXPECT_EQ(old->sharedByUserId, std::nullopt);
  EXPECT_EQ(old->sharedByEmail, std::nullopt);
  EXPECT_TRUE(old->sharedMemberEmails.empty());
  EXPECT_EQ(old->archivedAt, std::nullopt);
  // Here a stored null is accepted and read as an empty list, so null handling is a rule of each
  // field and not of the format.
  EXPECT_TRUE(read<TaskList>(6, with(list, 16, Value()))->sharedMemberEmails.empty());
  EXPECT_THROW(read<TaskList>(6, without(list, 3)), RecordFormatError);
  EXPECT_THROW(read<TaskList>(6, without(list, 4)), RecordFormatError);

  FieldTable tag = fieldsOf(registry_, Value::object(fullTaskTag()));
  auto oldTag = read<TaskTag>(7, firstFields(tag, 3));
  // A tag without stored times gets the epoch as a local time, not the time of reading, so
  // repeated reads give the same record.
  EXPECT_EQ(oldTag->createdAt, DateTime::fromMicrosecondsSinceEpoch(0, false));
  EXPECT_EQ(oldTag->updatedAt, DateTime::fromMicrosecondsSinceEpoch(0, false));
  EXPECT_EQ(oldTag->version, 1);
  EXPECT_EQ(oldTag->deletedAt, std::nullopt);
  EXPECT_EQ(oldTag->syncedAt, std::nullopt);
  // Missing, this field takes a default, as the shortened tag shows; stored as null, it fails.
  EXPECT_THROW(read<TaskTag>(7, with(tag, 6, Value())), RecordFormatError);
}

TEST_F(RecordLayoutTest, OlderNote) {
  auto note = fullNote();
  // Midnight again, so that the day can be derived from the date as for tasks.
  note->dueDate = DateTime::local(2024, 3, 12);
  auto old = read<Note>(8, firstFields(fieldsOf(registry_, Value::object(note)), 16));
  EXPECT_EQ(old->backgroundColorKey, std::nullopt);
  EXPECT_TRUE(old->tagIds.empty());
  EXPECT_EQ(old->projectId, std::nullopt);
  EXPECT_EQ(old->dueDay, "2024-03-12");
}

TEST_F(RecordLayoutTest, OlderAndOddDocuments) {
  FieldTable table = fieldsOf(registry_, Value::object(fullDocument()));
  auto old = read<DocumentItem>(9, firstFields(table, 16));
  // Older documents have no list, so they are gathered under this fixed id. Changing it would
  // change which list those records appear in.
  EXPECT_EQ(old->listId, "__legacy_documents__");
  EXPECT_EQ(old->sortOrder, 0);
  EXPECT_EQ(old->folderId, std::nullopt);
  EXPECT_EQ(old->projectId, std::nullopt);
  EXPECT_EQ(old->syncedAt, std::nullopt);
  EXPECT_EQ(old->storagePath, "");
  EXPECT_EQ(old->fileHash, std::nullopt);
  EXPECT_EQ(old->extractedText, "");

  // The file type is stored as a plain number, and 3 means document. A number beyond the enum
  // fails below and does not fall back to a default.
  EXPECT_EQ(read<DocumentItem>(9, with(table, 6, 3))->fileType, DocumentFileType::document);
  EXPECT_THROW(read<DocumentItem>(9, with(table, 6, 5)), std::out_of_range);
  // A negative number is caught by the same kind of range check as one that is too high.
  EXPECT_THROW(read<DocumentItem>(9, with(table, 9, -1)), std::out_of_range);
  // Null in field 23 reads as empty text, while null in field 19 on the next line fails.
  EXPECT_EQ(read<DocumentItem>(9, with(table, 23, Value()))->extractedText, "");
  EXPECT_THROW(read<DocumentItem>(9, with(table, 19, Value())), RecordFormatError);
  EXPECT_THROW(read<DocumentItem>(9, without(table, 11)), RecordFormatError);

  FieldTable folder = fieldsOf(registry_, Value::object(fullFolder()));
  EXPECT_THROW(read<DocumentFolder>(19, without(folder, 7)), RecordFormatError);
}

TEST_F(RecordLayoutTest, OlderEvent) {
  FieldTable table = fieldsOf(registry_, Value::object(fullEvent()));
  // Records stored without the source fields are treated as events made in the app itself.
  auto old = read<EventItem>(10, firstFields(table, 16));
  EXPECT_EQ(old->sourceType, "app");
  EXPECT_EQ(old->sourceProvider, "");
  EXPECT_EQ(old->sourceCalendarId, "");
  EXPECT_EQ(old->sourceEventId, "");
  EXPECT_EQ(old->syncedAt, std::nullopt);
  EXPECT_EQ(old->projectId, std::nullopt);
  EXPECT_EQ(old->reminderMinutes, (std::vector<int64_t>{10, 60}));
  EXPECT_THROW(read<EventItem>(10, without(table, 9)), RecordFormatError);
  // Field 17 may be missing, as in the shortened table above, but may not be null.
  EXPECT_THROW(read<EventItem>(10, with(table, 17, Value())), RecordFormatError);
}

TEST_F(RecordLayoutTest, OlderCalendarAccountsAndCalendars) {
  FieldTable table = fieldsOf(registry_, Value::object(fullAccount()));
  // Only the fields 0 to 2 are left, so nearly the whole account comes from defaults.
  auto old = read<LinkedCalendarAccount>(17, firstFields(table, 3));
  EXPECT_EQ(old->accountLabel, "");
  EXPECT_EQ(old->oauthClientId, "");
  EXPECT_EQ(old->accessToken, "");
  EXPECT_EQ(old->refreshToken, "");
  EXPECT_EQ(old->accessTokenExpiresAt, std::nullopt);
  EXPECT_EQ(old->iCalendarUrl, "");
  EXPECT_TRUE(old->calendars.empty());
  EXPECT_EQ(old->createdAt, DateTime());
  EXPECT_EQ(old->updatedAt, DateTime());
  EXPECT_EQ(old->version, 1);
  EXPECT_EQ(old->deletedAt, std::nullopt);
  EXPECT_EQ(old->syncedAt, std::nullopt);
  EXPECT_EQ(old->authorizationLostAt, std::nullopt);

  FieldTable calendar = fieldsOf(registry_, Value::of(fullCalendar()));
  auto bareCalendar = readFields(registry_, 16, firstFields(calendar, 2)).as<LinkedCalendar>();
  // Comparing with a fresh object that has just these two members set covers the defaults of all
  // other fields at once.
  LinkedCalendar expected;
  expected.id = "cal-1";
  expected.name = "Family";
  EXPECT_EQ(*bareCalendar, expected);
  EXPECT_THROW(readFields(registry_, 16, without(calendar, 1)), RecordFormatError);
}

// Tokens may live in the object in memory but must not be written with it. A new field that
// carries a credential needs the same treatment.
TEST_F(RecordLayoutTest, CalendarAccountTokensNeverReachTheStoredValue) {
  auto account = fullAccount();
  // Both samples share one marker word, so a single search through the stored bytes finds either
  // of them.
  account->accessToken = "ya29.secret-access";
  account->refreshToken = "1//secret-refresh";
  Bytes bytes = encodeValue(registry_, Value::object(account));
  std::string stored = toString(bytes);
  EXPECT_EQ(stored.find("secret"), std::string::npos);
  auto back = decodeValue(registry_, bytes).as<LinkedCalendarAccount>();
  EXPECT_EQ(back->accessToken, "");
  EXPECT_EQ(back->refreshToken, "");
  // This field does survive, which shows that the account was stored and only the tokens were left
  // out.
  EXPECT_EQ(back->oauthClientId, "client-1");
  EXPECT_EQ(account->accessToken, "ya29.secret-access");  // the object keeps them in memory
}

TEST_F(RecordLayoutTest, OlderAndOddScratchpadValues) {
  FieldTable page = fieldsOf(registry_, Value::object(fullPage()));
  auto old = read<ScratchpadPage>(15, firstFields(page, 5));
  EXPECT_EQ(old->deletedAt, std::nullopt);
  EXPECT_EQ(old->syncedAt, std::nullopt);
  EXPECT_EQ(old->projectId, std::nullopt);
  EXPECT_EQ(old->version, 1);
  EXPECT_THROW(read<ScratchpadPage>(15, with(page, 6, Value())), RecordFormatError);

  FieldTable block = fieldsOf(registry_, Value::of(fullBlock()));
  // Reads one block by itself; the result can be put straight into a page's list.
  auto blockValue = [&](const FieldTable& fields) { return readFields(registry_, 14, fields); };
  auto oldBlock = blockValue(firstFields(block, 10)).as<ScratchpadBlock>();
  EXPECT_EQ(oldBlock->storagePath, "");
  EXPECT_EQ(oldBlock->fileHash, std::nullopt);
  EXPECT_EQ(oldBlock->deletedAt, std::nullopt);
  // One bad block fails the whole page.
  auto pageWithBlock = [&](const FieldTable& fields) {
    // Field 4 of a page holds its blocks. The first entry is always a good block, so only the
    // second one varies.
    return with(page, 4, Value(Value::List{blockValue(block), readFields(registry_, 14, fields)}));
  };
  // The control case: with two good blocks the same helper gives a readable page.
  EXPECT_EQ(read<ScratchpadPage>(15, pageWithBlock(block))->blocks.size(), 2u);
  EXPECT_THROW(pageWithBlock(without(block, 9)), RecordFormatError);
  EXPECT_THROW(blockValue(with(block, 1, Value::of(static_cast<ScratchpadBlockType>(7)))),
               std::out_of_range);

  // Whole numbers are accepted for coordinates and turned into doubles.
  auto point = readFields(registry_, 12, {{0, 0}, {1, 1}}).as<ScratchpadPoint>();
  EXPECT_EQ(*point, (ScratchpadPoint{0.0, 1.0}));

  // Points are written packed, x and y in turn; a stroke stored as point records reads the same.
  const ScratchpadStroke stroke = fullBlock().strokes[0];
  FieldTable strokeFields = fieldsOf(registry_, stroke);
  // Two points become four numbers: (0.25, 0.5) and (1.0, 0.0) follow each other without a record
  // around each.
  EXPECT_EQ(strokeFields[3].second, Value(Value::DoubleList{0.25, 0.5, 1.0, 0.0}));
  // Swaps only the points of the stroke, so the result of each check below depends on them alone.
  auto strokeValue = [&](Value points) {
    return readFields(registry_, 13, with(strokeFields, 3, std::move(points)));
  };
  const Value recordPoints(
      Value::List{Value::of(ScratchpadPoint{0.25, 0.5}), Value::of(ScratchpadPoint{1.0, 0.0})});
  EXPECT_EQ(*strokeValue(recordPoints).as<ScratchpadStroke>(), stroke);
  EXPECT_TRUE(strokeValue(Value::DoubleList{}).as<ScratchpadStroke>()->points.empty());
  // Three numbers leave an x without its y, so the stroke is refused and the last value is not
  // dropped. An empty list is valid and gives a stroke without points.
  EXPECT_THROW(strokeValue(Value::DoubleList{0.25, 0.5, 1.0}), RecordFormatError);
  EXPECT_THROW(strokeValue(Value()), RecordFormatError);
  // A list of integers is refused here, although a single point record accepts integers as
  // coordinates.
  EXPECT_THROW(strokeValue(Value(Value::IntList{1, 2})), RecordFormatError);
}

TEST_F(RecordLayoutTest, ProjectsLinksAndTemplates) {
  FieldTable project = fieldsOf(registry_, Value::object(fullProject()));
  EXPECT_THROW(read<ProjectItem>(18, without(project, 3)), RecordFormatError);

  FieldTable link = fieldsOf(registry_, Value::object(fullLink()));
  EXPECT_THROW(read<ItemLink>(20, without(link, 8)), RecordFormatError);

  FieldTable templ = fieldsOf(registry_, Value::object(fullTemplate()));
  EXPECT_THROW(read<ItemLink>(20, firstFields(link, 7)), RecordFormatError);
  // Missing and null both give version 1 for templates, which is more lenient than field 6 of a
  // tag.
  EXPECT_EQ(read<ItemTemplate>(21, without(templ, 8))->version, 1);
  EXPECT_EQ(read<ItemTemplate>(21, with(templ, 8, Value()))->version, 1);
  EXPECT_EQ(read<ItemTemplate>(21, with(templ, 4, Value()))->sortOrder, 0);
}

// Stored files depend on the indexes 0 to n-1 in table order: a gap or a repeat must not pass.
TEST(RecordTableTest, ATableOutOfIndexOrderIsRefused) {
  using P = ScratchpadPoint;
  // The control case: the same two fields with the indexes 0 and 1 are accepted, so the failures
  // below come from the indexes alone.
  EXPECT_NO_THROW(recordTable<P>("P", field::required(0, &P::x), field::required(1, &P::y)));
  EXPECT_THROW(recordTable<P>("P", field::required(0, &P::x), field::required(2, &P::y)),
               std::logic_error);
  EXPECT_THROW(recordTable<P>("P", field::required(0, &P::x), field::required(0, &P::y)),
               std::logic_error);
  // Both indexes are there but swapped. That is refused as well, because a field's index has to
  // equal its place in the table.
  EXPECT_THROW(recordTable<P>("P", field::required(1, &P::x), field::required(0, &P::y)),
               std::logic_error);
}

TEST(RegisterVurnAdaptersTest, RegistersTwentyOneTypesOnceAndAgainWithoutError) {
  // A store of its own, so the first registration really happens here and not in the registry the
  // other tests use.
  vurn::VurnImpl store;
  registerVurnAdapters(store);
  // Registering again must do no harm, so callers need not keep track of whether it was already
  // done.
  EXPECT_NO_THROW(registerVurnAdapters(store));
  for (int id = 1; id <= 21; ++id) EXPECT_TRUE(store.isAdapterRegistered(id)) << id;
  // Checks the ids just outside the range too, so an added type fails here until the expected
  // range is changed.
  EXPECT_FALSE(store.isAdapterRegistered(0));
  EXPECT_FALSE(store.isAdapterRegistered(22));
}

}  // namespace
}  // namespace quorvel::testing
