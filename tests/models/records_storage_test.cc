/*
 * Puts records into boxes of an on-disk store, builds a new store over the same directory and
 * checks that equal fields come back. The fixture owns one store at a time, and `reopen()`
 * replaces it, so references to the old store and its boxes must not be used afterwards. The other
 * tests check that a box hands out the very object last put into it, and that a record that cannot
 * be read leaves its box closed and its file unchanged.
 */
#include <gtest/gtest.h>

#include "app/models/adapters/record_fields.h"
#include "app/models/copy_rules.h"
#include "tests/models/record_samples.h"
#include "tests/models/record_test_util.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

using vurn::Value;

class RecordsStorageTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    dir_ = (tempPath() / "vurn").string();
    reopen();
  }

  // Destroys the old store before building the next, so that the fixture never has two of them
  // working on one directory. Adapters are registered before any box is opened, because records
  // are read back through them.
  vurn::VurnImpl& reopen() {
    store_.reset();
    store_ = std::make_unique<vurn::VurnImpl>();
    registerVurnAdapters(*store_);
    store_->init(dir_);
    return *store_;
  }

  std::string dir_;
  std::unique_ptr<vurn::VurnImpl> store_;
};

struct Stored {
  std::string box;
  Value value;
};

// The record's own id becomes the key, which lets expectSame() find the stored record from the
// original alone.
template <typename T>
void putInto(vurn::VurnImpl& store, const std::string& box, std::shared_ptr<T> record) {
  store.openBox<T>(box).put(record->id, Value::object(record));
}

// The pointers must differ, which shows that the record was decoded and not handed back from
// memory, so equality is judged by fieldsOf(). ASSERT_NE returns only from this helper: after a
// missing record the test still goes on to the next box.
template <typename T>
void expectSame(vurn::VurnImpl& store, const std::string& box, const std::shared_ptr<T>& original) {
  auto back = store.openBox<T>(box).template getAs<T>(original->id);
  ASSERT_NE(back, nullptr) << box;
  EXPECT_NE(back, original);
  EXPECT_EQ(fieldsOf(store, Value::object(back)), fieldsOf(store, Value::object(original))) << box;
  EXPECT_TRUE(back->isInBox());
}

TEST_F(RecordsStorageTest, EveryBoxedRecordSurvivesAReopen) {
  auto task = fullTask();
  auto list = fullTaskList();
  auto tag = fullTaskTag();
  auto note = fullNote();
  auto document = fullDocument();
  auto folder = fullFolder();
  auto event = fullEvent();
  auto account = fullAccount();
  auto page = fullPage();
  auto project = fullProject();
  auto link = fullLink();
  auto itemTemplate = fullTemplate();
  // Both tokens contain "secret", so one search of the box file covers the two of them.
  account->accessToken = "access-secret";
  account->refreshToken = "refresh-secret";

  // Refers to the store that reopen() destroys below; the later checks have to go through `again`.
  auto& store = *store_;
  putInto(store, "tasks", task);
  putInto(store, "note_lists", list);
  putInto(store, "events_tags", tag);
  putInto(store, "notes", note);
  putInto(store, "media_items", document);
  putInto(store, "media_folders", folder);
  putInto(store, "events_items", event);
  putInto(store, "events_calendar_accounts", account);
  putInto(store, "scratchpad_pages", page);
  putInto(store, "projects", project);
  putInto(store, "item_links", link);
  putInto(store, "item_templates", itemTemplate);

  auto& again = reopen();
  expectSame(again, "tasks", task);
  expectSame(again, "note_lists", list);
  expectSame(again, "events_tags", tag);
  expectSame(again, "notes", note);
  expectSame(again, "media_items", document);
  expectSame(again, "media_folders", folder);
  expectSame(again, "events_items", event);
  expectSame(again, "scratchpad_pages", page);
  expectSame(again, "projects", project);
  expectSame(again, "item_links", link);
  expectSame(again, "item_templates", itemTemplate);

  // The account is compared by hand because its tokens must come back empty, unlike the
  // original's, while its calendars must survive.
  auto storedAccount = again.openBox<LinkedCalendarAccount>("events_calendar_accounts")
                           .getAs<LinkedCalendarAccount>(account->id);
  ASSERT_NE(storedAccount, nullptr);
  EXPECT_EQ(storedAccount->accessToken, "");
  EXPECT_EQ(storedAccount->refreshToken, "");
  EXPECT_EQ(storedAccount->calendars, account->calendars);
  // Searching the raw bytes also catches a token that is written but ignored on reading.
  std::string file = readFile(dir_ + "/events_calendar_accounts.vurn");
  EXPECT_EQ(file.find("secret"), std::string::npos);
}

TEST_F(RecordsStorageTest, AnEditedCopyChangesTheBoxOnlyWhenPut) {
  auto& tasks = store_->openBox<TaskItem>("tasks");
  auto task = fullTask();
  tasks.put(task->id, Value::object(task));
  // This pointer keeps the first record alive after the second put, so its text can still be
  // compared at the end.
  std::shared_ptr<const TaskItem> stored = tasks.getAs<TaskItem>(task->id);

  auto edited = touchedCopy(*stored, [](TaskItem& copy) { copy.text = "edited"; });
  EXPECT_EQ(stored->text, task->text);
  EXPECT_EQ(tasks.getAs<TaskItem>(task->id), stored);
  EXPECT_FALSE(edited->isInBox());

  tasks.put(edited->id, Value::object(edited));
  EXPECT_EQ(tasks.getAs<TaskItem>(task->id), edited);
  EXPECT_EQ(stored->text, task->text);
  EXPECT_EQ(reopen().openBox<TaskItem>("tasks").getAs<TaskItem>(task->id)->text, "edited");
}

// An earlier writer of links that had no version field.
class VersionlessLinkAdapter : public vurn::TypeAdapter<ItemLink> {
 public:
  int typeId() const override { return 20; }
  std::shared_ptr<ItemLink> read(vurn::BinaryReader&) const override { return nullptr; }
  void write(vurn::BinaryWriter& writer, const ItemLink& link) const override {
    // The number of fields comes first, then each field as its index and value: 3 announces fields
    // 0, 1 and 2.
    writer.writeByte(3);
    writer.writeByte(0);
    writer.write(link.id);
    writer.writeByte(1);
    writer.write(link.fromModule);
    writer.writeByte(2);
    writer.write(link.fromId);
  }
};

TEST_F(RecordsStorageTest, ARecordThatFailsToReadKeepsItsBoxClosedAndTheFileUnchanged) {
  // Released first, so that `older` is the only store working in the directory while it writes the
  // file.
  store_.reset();
  {
    vurn::VurnImpl older;
    older.registerAdapter(std::make_shared<VersionlessLinkAdapter>());
    older.init(dir_);
    auto link = fullLink();
    older.openBox<ItemLink>("item_links").put(link->id, Value::object(link));
    older.box<ItemLink>("item_links").close();
  }
  const std::string path = dir_ + "/item_links.vurn";
  // Taken after the older store is closed and destroyed, so that any later difference comes from
  // the failed open.
  const std::string before = readFile(path);
  auto& store = reopen();
  EXPECT_THROW(store.openBox<ItemLink>("item_links"), RecordFormatError);
  EXPECT_FALSE(store.isBoxOpen("item_links"));
  EXPECT_EQ(readFile(path), before);
}

}  // namespace
}  // namespace quorvel::testing
