/*
 * Checks the everyday behaviour of boxes and what they keep when writes, compactions or opens
 * fail. A typical test writes through store_, calls reopenStore() and opens the box again, so that
 * what it compares comes from the file and not from memory. Faults are set in fs_, whose log also
 * records file operations in order; tests that look at the log clear it after the open. Two tests
 * read boxes on other threads, and the last ones check lists of records, their stored bytes and
 * the dump tool.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "app/common/debug_log.h"
#include "app/vurn/io/frame_helper.h"
#include "app/vurn/object/vurn_list.h"
#include "app/vurn/object/vurn_object.h"
#include "app/vurn/util/vurn_error.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/temp_dir.h"
#include "tests/vurn/box_test_fixture.h"
#include "tests/vurn/fault_file_system.h"
#include "tests/vurn/vurn_test_util.h"

namespace quorvel::testing {
namespace {

TEST_F(BoxTest, WrittenValuesSurviveARestart) {
  auto& box = store_->openBox("box");
  box.putAll({{1, Value("one")}, {"k", Value(Value::List{Value(1.5), Value()})}});
  box.put(2, Value(DateTime::fromMillisecondsSinceEpoch(5, true)));
  box.deleteKey(1);
  auto& again = reopenStore().openBox("box");
  EXPECT_EQ(again.keys(), (std::vector<Key>{2, "k"}));
  EXPECT_EQ(*again.get("k"), Value(Value::List{Value(1.5), Value()}));
  EXPECT_EQ(again.get(2)->as<DateTime>()->millisecondsSinceEpoch(), 5);
}

TEST_F(BoxTest, NamesAreLowerCasedAndKindsChecked) {
  auto& box = store_->openBox<Task>("Tasks");
  // Addresses are compared: opening the name in another spelling has to give back the same box,
  // not a second one on the same file.
  EXPECT_EQ(&store_->box<Task>("tasks"), &box);
  EXPECT_EQ(&store_->openBox<Task>("TASKS"), &box);
  EXPECT_TRUE(std::filesystem::exists(file("tasks.vurn")));
  EXPECT_TRUE(std::filesystem::exists(file("tasks.lock")));
  EXPECT_THAT(
      errorOf([&] { store_->lazyBox<Task>("tasks"); }),
      ::testing::MatchesRegex("The box \"tasks\" is already open and of type Box<.*Task>\\."));
  EXPECT_EQ(errorOf([&] { store_->box("nothing"); }),
            "Box not found. Did you forget to call Vurn.openBox()?");
}

TEST_F(BoxTest, OpenBeforeInitFailsAndLeavesNothingBehind) {
  vurn::VurnImpl store;
  EXPECT_EQ(errorOf([&] { store.openBox("box"); }),
            "You need to initialize Vurn or provide a path to store the box.");
  EXPECT_FALSE(store.isBoxOpen("box"));
  store.init(dir_ + "/");  // a trailing slash names the same files
  store.openBox("box").put(1, Value(1));
  EXPECT_TRUE(std::filesystem::exists(file("box.vurn")));
}

TEST_F(BoxTest, RecordsKeepTheirBoxAndKey) {
  auto& tasks = store_->openBox<Task>("tasks");
  auto task = std::make_shared<Task>();
  task->title = "write tests";
  tasks.put("id-1", Value::object(task));
  EXPECT_EQ(tasks.getAs<Task>("id-1"), task);
  EXPECT_EQ(task->box(), &tasks);
  // A record knows one box and one key, so the same object cannot be put under a second key. The
  // refused put leaves nothing in the index.
  EXPECT_THROW(tasks.put("id-2", Value::object(task)), vurn::VurnError);
  EXPECT_FALSE(tasks.containsKey("id-2"));
  auto read = reopenStore().openBox<Task>("tasks").getAs<Task>("id-1");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->title, "write tests");
  EXPECT_EQ(*read->key(), Key("id-1"));
}

TEST_F(BoxTest, WatchSeesPutsAndDeletes) {
  auto& box = store_->openBox("box");
  std::vector<vurn::BoxEvent> all;
  std::vector<vurn::BoxEvent> onlyB;
  box.watch([&](const vurn::BoxEvent& event) { all.push_back(event); });
  box.watch([&](const vurn::BoxEvent& event) { onlyB.push_back(event); }, Key("b"));
  box.put("a", Value(1));
  box.put("b", Value(2));
  box.deleteKey("a");
  // Deleting a key that is not there sends no event, so one delete is expected below, shown as an
  // event without a value.
  box.deleteKey("absent");
  EXPECT_EQ(all, (std::vector<vurn::BoxEvent>{{"a", Value(1)}, {"b", Value(2)}, {"a", {}}}));
  EXPECT_EQ(onlyB, (std::vector<vurn::BoxEvent>{{"b", Value(2)}}));
}

TEST_F(BoxTest, FailedWriteRollsBackTheIndexAndCutsTheFile) {
  auto& box = store_->openBox("box");
  box.put("k", Value("old"));
  const auto size = std::filesystem::file_size(file("box.vurn"));
  fs_.shortWriteBytes = 30;  // a whole first frame of the batch lands before the failure
  // The frame of k takes 19 bytes: 4 for the length, 3 for the key, 8 for the text and 4 for the
  // checksum. Of the 30 bytes that land, 11 therefore belong to the frame of x, which is torn. A
  // batch counts as a whole, so the complete frame of k has to be cut off too.
  EXPECT_THROW(box.putAll({{"k", Value("new")}, {"x", Value(std::string(100, 'x'))}}),
               std::system_error);
  EXPECT_EQ(*box.get("k"), Value("old"));
  EXPECT_FALSE(box.containsKey("x"));
  EXPECT_EQ(std::filesystem::file_size(file("box.vurn")), size);
  // If torn bytes were left in the file, this frame would come after them and the next open would
  // stop before reaching it.
  box.put("after", Value(1));
  EXPECT_EQ(contents(reopenStore().openBox("box")),
            (std::map<Key, Value>{{"after", Value(1)}, {"k", Value("old")}}));
}

// E.g. a box file made immutable while the application runs, and writable again later.
TEST_F(BoxTest, FailedCutBackRefusesWritesUntilTheFileCanBeCutAgain) {
  auto& box = store_->openBox("box");
  box.put("k", Value("old"));
  fs_.shortWriteBytes = 30;  // the whole frame k = "new" lands, then the write fails
  fs_.failTruncate = true;
  EXPECT_THROW(box.putAll({{"k", Value("new")}, {"x", Value(std::string(100, 'x'))}}),
               std::system_error);
  // Writing on could bring the rolled-back frame back at the next open.
  for (const auto& write :
       std::vector<std::function<void()>>{[&] { box.put("k", Value("other")); },
                                          [&] { box.deleteKey("k"); }, [&] { box.clear(); }}) {
    EXPECT_THAT(errorOf(write), ::testing::HasSubstr("cannot be cut off its file yet"));
  }
  EXPECT_EQ(contents(box), (std::map<Key, Value>{{"k", Value("old")}}));

  // Once the file can be cut, the next write cuts the failed batch off and goes on.
  fs_.failTruncate = false;
  box.put("y", Value(1));
  EXPECT_EQ(contents(reopenStore().openBox("box")),
            (std::map<Key, Value>{{"k", Value("old")}, {"y", Value(1)}}));

  // Still uncut at close: the close cuts it off.
  auto& again = store_->box("box");
  fs_.shortWriteBytes = 30;
  fs_.failTruncate = true;
  EXPECT_THROW(again.put("k", Value(std::string(100, 'n'))), std::system_error);
  // Has to be switched off before reopenStore(), because closing the box is what cuts the file
  // here.
  fs_.failTruncate = false;
  EXPECT_EQ(contents(reopenStore().openBox("box")),
            (std::map<Key, Value>{{"k", Value("old")}, {"y", Value(1)}}));
}

TEST_F(BoxTest, CompactionThatCannotReopenTheDataFileLosesNoLaterWrite) {
  auto& box = store_->openBox("box");
  for (int i = 0; i < 10; ++i) box.put(i, Value(i));
  // Compaction puts a new file under this name and then has to open it. The count of 0 below shows
  // that the compaction counts as done all the same, so later writes must land in the new file and
  // not in the one it replaced.
  fs_.failOpenOf = "box.vurn";                                   // e.g. no file descriptors left
  for (int i = 0; i < 61; ++i) box.put(i % 10, Value(100 + i));  // the last one compacts
  EXPECT_EQ(box.keystore().deletedEntries(), 0u);
  box.put("after", Value(1));
  box.deleteKey(1);
  fs_.failOpenOf.clear();
  std::map<Key, Value> expected{{"after", Value(1)}};
  // The last write to key 0 is i = 60, giving 160. For the other keys it is i = 50 + key, so key 9
  // holds 159. Key 1 was deleted above.
  for (int i = 0; i < 10; ++i) {
    if (i != 1) expected.emplace(i, Value(i == 0 ? 160 : 150 + i));
  }
  EXPECT_EQ(contents(reopenStore().openBox("box")), expected);
}

TEST_F(BoxTest, ClosedBoxLetsGoOfItsValues) {
  auto& tasks = store_->openBox<Task>("tasks");
  auto task = std::make_shared<Task>();
  const std::weak_ptr<Task> held = task;
  tasks.put("t", Value::object(task));
  task.reset();
  ASSERT_FALSE(held.expired());
  tasks.close();
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(errorOf([&] { tasks.length(); }), "Box has already been closed.");
}

TEST_F(BoxTest, UnwritableValueNeverReachesIndexOrFile) {
  auto& box = store_->openBox("box");
  box.put("k", Value(1));
  struct Unknown {};
  // The first entry could be written, yet k keeps its old value: an entry that cannot be encoded
  // stops the batch before index or file is touched.
  EXPECT_THROW(box.putAll({{"k", Value(2)}, {"u", Value::of(Unknown{})}}), vurn::VurnError);
  // The length of a text key takes one byte in the frame, so 255 bytes is the longest.
  EXPECT_THROW(box.put(Key(std::string(256, 'x')), Value(1)), vurn::VurnError);
  EXPECT_EQ(*box.get("k"), Value(1));
  EXPECT_EQ(box.length(), 1u);
}

TEST_F(BoxTest, DeletingAbsentKeysWritesNothing) {
  auto& box = store_->openBox("box");
  fs_.log.clear();
  box.deleteAll({"a", "b"});
  EXPECT_TRUE(fs_.log.empty());
}

TEST_F(BoxTest, ClearEmptiesFileAndIndex) {
  auto& box = store_->openBox("box");
  for (int i = 0; i < 5; ++i) box.put(i, Value(i));
  box.put(0, Value(9));
  EXPECT_EQ(box.clear(), 5u);
  EXPECT_EQ(box.keystore().deletedEntries(), 0u);
  EXPECT_EQ(std::filesystem::file_size(file("box.vurn")), 0u);
  box.put(7, Value(7));
  // Frames start at offset 0 again. An index that went on counting from the old file length would
  // point past them.
  EXPECT_EQ(box.keystore().get(7)->offset, 0);
}

TEST_F(BoxTest, OperationsAfterCloseFail) {
  auto& box = store_->openBox("box");
  box.close();
  box.close();
  EXPECT_EQ(errorOf([&] { box.put(1, Value(1)); }), "Box has already been closed.");
  EXPECT_EQ(errorOf([&] { box.get(1); }), "Box has already been closed.");
  EXPECT_FALSE(std::filesystem::exists(file("box.lock")));
  EXPECT_FALSE(store_->isBoxOpen("box"));
}

// D deleted entries with N keys: compaction when D > 60 and D / N > 0.15.
TEST_F(BoxTest, CompactionThresholds) {
  // 61 / 406 is about 0.1502 and passes, 61 / 407 is about 0.1499 and does not, and 63 / 420 is
  // exactly 0.15, which is not above the limit. With no keys the count alone decides.
  EXPECT_FALSE(vurn::defaultCompactionStrategy(406, 60));
  EXPECT_TRUE(vurn::defaultCompactionStrategy(406, 61));
  EXPECT_FALSE(vurn::defaultCompactionStrategy(407, 61));
  EXPECT_FALSE(vurn::defaultCompactionStrategy(420, 63));
  EXPECT_FALSE(vurn::defaultCompactionStrategy(0, 60));
  EXPECT_TRUE(vurn::defaultCompactionStrategy(0, 61));

  for (int keys : {406, 407}) {
    SCOPED_TRACE(keys);
    auto& box = store_->openBox("box");
    box.clear();
    vurn::BoxBase::Entries entries;
    for (int i = 0; i < keys; ++i) entries.emplace_back(i, Value(i));
    box.putAll(entries);
    // An overwrite leaves N as it is and adds one to D, so D stops at 60, one short of what a
    // compaction needs.
    for (int i = 0; i < 60; ++i) box.put(i, Value(-i));
    const auto before = std::filesystem::file_size(file("box.vurn"));
    box.put(60, Value(-60));  // D becomes 61
    const bool compacted = std::filesystem::file_size(file("box.vurn")) < before;
    EXPECT_EQ(compacted, keys == 406);
    EXPECT_EQ(box.keystore().deletedEntries(), keys == 406 ? 0u : 61u);
    box.close();
  }
}

TEST_F(BoxTest, CompactionWithNoKeysLeftEmptiesTheFile) {
  auto& box = store_->openBox("box");
  for (int i = 0; i < 31; ++i) box.put(i, Value(i));
  for (int i = 0; i < 30; ++i) box.deleteKey(i);
  EXPECT_EQ(box.keystore().deletedEntries(), 30u);
  box.putAll({{100, Value(1)}, {101, Value(1)}});
  box.deleteAll({30, 100, 101});  // D = 33 with no keys left
  // Putting a new key adds nothing to D and deleting it adds one, so 27 rounds take D from 33 to
  // 60 while N returns to 0.
  for (int i = 0; i < 27; ++i) {
    box.put(200, Value(i));
    box.deleteKey(200);
  }
  EXPECT_EQ(box.keystore().deletedEntries(), 60u);
  EXPECT_GT(std::filesystem::file_size(file("box.vurn")), 0u);
  // One more round brings D to 61 with no keys left. No frame is live, so the compacted file is
  // empty.
  box.put(200, Value(0));
  box.deleteKey(200);
  EXPECT_EQ(box.length(), 0u);
  EXPECT_EQ(std::filesystem::file_size(file("box.vurn")), 0u);
  EXPECT_EQ(box.keystore().deletedEntries(), 0u);
}

TEST_F(BoxTest, CompactionRewritesLiveFramesInFileOrder) {
  auto& box = store_->openBox("box");
  for (int i = 0; i < 10; ++i) box.put(i, Value(std::string(i + 1, 'v')));
  for (int i = 0; i < 10; i += 2) box.put(i, Value("again"));
  box.deleteKey(9);
  box.compact();
  const Bytes bytes = hexBytes("");
  const std::string data = readFile(file("box.vurn"));
  std::vector<vurn::Frame> frames;
  EXPECT_EQ(
      vurn::FrameHelper::framesFromBytes(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                                         *store_, [&](vurn::Frame f) { frames.push_back(f); }),
      -1);
  std::vector<Key> order;
  for (const auto& frame : frames) {
    order.push_back(frame.key);
    // The index has to follow the frames to their new places, since a lazy box finds its values by
    // these offsets.
    EXPECT_EQ(box.keystore().get(frame.key)->offset, frame.offset);
  }
  // Keys 1, 3, 5 and 7 still have their first frames. The even keys were written again behind
  // them, and 9 is deleted.
  EXPECT_EQ(order, (std::vector<Key>{1, 3, 5, 7, 0, 2, 4, 6, 8}));
  EXPECT_EQ(contents(reopenStore().openBox("box")).size(), 9u);
}

TEST_F(BoxTest, CompactionSyncsTheNewFileBeforeTheRenameAndTheDirectoryAfter) {
  auto& box = store_->openBox("box");
  box.put(1, Value(1));
  box.put(1, Value(2));
  fs_.log.clear();
  box.compact();
  auto at = [&](const std::string& entry) {
    return std::find(fs_.log.begin(), fs_.log.end(), entry) - fs_.log.begin();
  };
  ASSERT_LT(at("sync box.vurnc"), static_cast<long>(fs_.log.size()));
  // If the rename reached the disk before the contents, a power cut could leave box.vurn empty or
  // incomplete. Syncing the folder afterwards makes the rename itself last.
  EXPECT_LT(at("sync box.vurnc"), at("rename box.vurnc box.vurn"));
  EXPECT_LT(at("rename box.vurnc box.vurn"), at("syncdir"));
}

TEST_F(BoxTest, FailedCompactionLeavesDataAndDoesNotFailTheWrite) {
  auto& box = store_->openBox("box");
  for (int i = 0; i < 10; ++i) box.put(i, Value(i));
  std::vector<std::string> logged;
  auto previous = setDebugLogSink([&](std::string_view line) { logged.emplace_back(line); });
  fs_.failSync = true;
  // The 61st overwrite starts a compaction inside put. Its failed sync is logged, and the write
  // still counts as done.
  for (int i = 0; i < 61; ++i) EXPECT_NO_THROW(box.put(i % 10, Value(100 + i)));
  setDebugLogSink(previous);
  fs_.failSync = false;
  EXPECT_THAT(logged, ::testing::Contains(::testing::HasSubstr("compaction")));
  EXPECT_TRUE(std::filesystem::exists(file("box.vurnc")));
  EXPECT_EQ(*box.get(0), Value(160));
  // The next open removes the leftover compaction file and reads the data file.
  auto& again = reopenStore().openBox("box");
  EXPECT_FALSE(std::filesystem::exists(file("box.vurnc")));
  EXPECT_EQ(*again.get(9), Value(159));
}

TEST_F(BoxTest, ExplicitCompactionFailureIsReported) {
  auto& box = store_->openBox("box");
  box.put(1, Value(1));
  box.put(1, Value(2));
  fs_.failRename = true;
  EXPECT_THROW(box.compact(), std::system_error);
  fs_.failRename = false;
  box.put(2, Value(3));
  EXPECT_EQ(contents(reopenStore().openBox("box")).size(), 2u);
}

TEST_F(BoxTest, CompactionFileAloneIsRestoredAndBothFilesKeepTheDataFile) {
  {
    auto& box = store_->openBox("box");
    box.put(1, Value("data"));
    box.close();
  }
  // Leaves the compaction file alone in the folder, so the open has to move it back to have any
  // data. When both files are there, as further down, the data file wins.
  std::filesystem::rename(file("box.vurn"), file("box.vurnc"));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(*reopenStore().openBox("box").get(1), Value("data"));
  EXPECT_THAT(::testing::internal::GetCapturedStdout(),
              ::testing::HasSubstr("Restoring compacted file."));
  store_->box("box").close();
  writeFile(file("box.vurnc"), "leftover");
  EXPECT_EQ(*reopenStore().openBox("box").get(1), Value("data"));
  EXPECT_FALSE(std::filesystem::exists(file("box.vurnc")));
}

TEST_F(BoxTest, RecoveryKeepsTheCutOffBytesBesideTheBox) {
  {
    auto& box = store_->openBox("box");
    for (int i = 0; i < 3; ++i) box.put(i, Value("value " + std::to_string(i)));
    box.close();
  }
  std::string bytes = readFile(file("box.vurn"));
  // Byte 6 lies in the key of the first frame, behind 4 bytes of length and 1 of key type, so the
  // checksum no longer fits.
  bytes[6] = static_cast<char>(bytes[6] ^ 0x10);  // one bit in the first frame
  writeFile(file("box.vurn"), bytes);

  // Without room for the copy nothing is cut, and the box takes no writes.
  fs_.failCreatePrivate = true;
  // The open itself succeeds, but with no entries. A write would land behind the damaged bytes,
  // where the next open would not reach it, so writes are refused.
  auto& unsaved = reopenStore().openBox("box");
  EXPECT_EQ(unsaved.length(), 0u);
  EXPECT_THAT(errorOf([&] { unsaved.put(9, Value(9)); }),
              ::testing::HasSubstr("Open the box again."));
  EXPECT_EQ(readFile(file("box.vurn")), bytes);
  EXPECT_TRUE(damagedFiles(dir_).empty());
  fs_.failCreatePrivate = false;

  std::vector<std::string> logged;
  auto previous = setDebugLogSink([&](std::string_view line) { logged.emplace_back(line); });
  auto& box = reopenStore().openBox("box");
  setDebugLogSink(previous);
  // The frames of keys 1 and 2 were good, but reading stops at the first bad one and what follows
  // is cut with it. Here that is offset 0, so the copy holds the whole file.
  EXPECT_EQ(box.length(), 0u);
  EXPECT_EQ(std::filesystem::file_size(file("box.vurn")), 0u);
  const auto copies = damagedFiles(dir_);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_THAT(copies[0].filename().string(),
              ::testing::MatchesRegex("box\\.[0-9]{8}T[0-9]{6}Z\\.1\\.damaged"));
  EXPECT_EQ(readFile(copies[0]), bytes);
  EXPECT_EQ(std::filesystem::status(copies[0]).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_THAT(logged, ::testing::Contains(::testing::AllOf(
                          ::testing::HasSubstr("\"box\""),
                          ::testing::HasSubstr(std::to_string(bytes.size()) + " bytes"))));
  box.put(9, Value(9));
  EXPECT_EQ(contents(reopenStore().openBox("box")), (std::map<Key, Value>{{9, Value(9)}}));
}

TEST_F(BoxTest, UndecodableValueFailsTheOpenWithoutCuttingAndFreesTheLock) {
  {
    auto& tasks = store_->openBox<Task>("tasks");
    auto task = std::make_shared<Task>();
    tasks.put("t", Value::object(task));
    tasks.close();
  }
  const auto size = std::filesystem::file_size(file("tasks.vurn"));
  vurn::VurnImpl bare;  // no adapter for type byte 37
  bare.init(dir_);
  // A type byte without an adapter, here 32 + 5, means that the store is not set up for the data,
  // not that the data is damaged. So the open throws and leaves the bytes alone.
  EXPECT_THAT(errorOf([&] { bare.openBox("tasks"); }),
              ::testing::HasSubstr("Cannot read, unknown typeId: 37."));
  EXPECT_EQ(std::filesystem::file_size(file("tasks.vurn")), size);
  EXPECT_FALSE(std::filesystem::exists(file("tasks.lock")));
  EXPECT_FALSE(bare.isBoxOpen("tasks"));
  EXPECT_EQ(reopenStore().openBox<Task>("tasks").length(), 1u);
}

TEST_F(BoxTest, BoxReadOnAnotherThreadIsRefusedUntilAdopted) {
  store_->openBox<Task>("tasks").put("t", Value::object(std::make_shared<Task>()));
  reopenStore();
  // Marks the name as taken before the other thread starts reading. openBox refuses it until
  // adoptBox or endOpening is called.
  store_->beginOpening("Tasks");
  EXPECT_EQ(errorOf([&] { store_->openBox<Task>("tasks"); }),
            "The box \"tasks\" is still being opened.");
  std::unique_ptr<vurn::BoxBase> read;
  std::thread([&] { read = store_->readBox<Task>("tasks"); }).join();
  EXPECT_FALSE(store_->isBoxOpen("tasks"));
  auto& box = store_->adoptBox(std::move(read));
  EXPECT_FALSE(store_->isOpening("tasks"));
  EXPECT_EQ(&store_->openBox<Task>("tasks"), &box);
  EXPECT_EQ(store_->box<Task>("tasks").length(), 1u);

  // A read that fails holds nothing: once the opening ends the box opens as usual.
  std::filesystem::create_directories(file("box.vurn"));
  store_->beginOpening("box");
  EXPECT_NE(errorOf([&] { store_->readBox("box"); }), "no error");
  EXPECT_FALSE(std::filesystem::exists(file("box.lock")));
  // After a failed read there is no box to adopt, so the opening has to be ended by hand.
  store_->endOpening("box");
  std::filesystem::remove(file("box.vurn"));
  store_->openBox("box").put(1, Value(1));
  EXPECT_EQ(store_->box("box").length(), 1u);
}

// Reads a task only once let go: a read that is still running.
class HeldTaskAdapter : public TaskAdapter {
 public:
  std::promise<void> entered;
  std::shared_future<void> release;
  std::shared_ptr<Task> read(vurn::BinaryReader& reader) const override {
    // The cast is needed because read is const and set_value is not. A promise can be set only
    // once, so this adapter serves a single record.
    const_cast<HeldTaskAdapter*>(this)->entered.set_value();
    release.wait();
    return TaskAdapter::read(reader);
  }
};

TEST_F(BoxTest, WaitingForReadsLastsUntilTheLastReadEnds) {
  store_->openBox<Task>("tasks").put("t", Value::object(std::make_shared<Task>()));
  reopenStore();
  vurn::VurnImpl held;
  auto adapter = std::make_shared<HeldTaskAdapter>();
  std::promise<void> release;
  adapter->release = release.get_future().share();
  std::future<void> entered = adapter->entered.get_future();
  held.registerAdapter(adapter);
  held.init(dir_);
  std::unique_ptr<vurn::BoxBase> read;
  std::thread reader([&] { read = held.readBox<Task>("tasks"); });
  // Without this the waiter could ask before the read had begun and return at once.
  entered.wait();
  std::atomic<bool> waited = false;
  std::thread waiter([&] {
    held.waitForReads();
    waited = true;
  });
  // Gives a wait that returns too early the time to show itself. The read cannot end before the
  // release, so a slow machine does not make this check fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(waited);
  release.set_value();
  reader.join();
  waiter.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(read->length(), 1u);
}

TEST_F(BoxTest, LazyBoxReadsValuesFromDisk) {
  auto& lazy = store_->openLazyBox("lazy");
  lazy.putAll({{"a", Value(Value::Bytes{1, 2, 3})}, {"b", Value("text")}});
  lazy.put("a", Value(Value::Bytes{4}));
  // The index of a lazy box keeps where a value is stored, not the value itself.
  EXPECT_FALSE(lazy.keystore().get("a")->value.has_value());
  EXPECT_EQ(*lazy.get("a"), Value(Value::Bytes{4}));
  lazy.compact();
  EXPECT_EQ(*lazy.get("b"), Value("text"));
  EXPECT_EQ(*lazy.get("a"), Value(Value::Bytes{4}));
  lazy.deleteKey("b");
  EXPECT_FALSE(lazy.get("b"));
  auto& again = reopenStore().openLazyBox("lazy");
  EXPECT_EQ(again.keys(), (std::vector<Key>{"a"}));
  EXPECT_EQ(*again.get("a"), Value(Value::Bytes{4}));
}

TEST_F(BoxTest, VurnListFollowsItsObjects) {
  auto& tasks = store_->openBox<Task>("tasks");
  std::vector<std::shared_ptr<Task>> made;
  for (int i = 0; i < 4; ++i) {
    made.push_back(std::make_shared<Task>());
    tasks.put(i, Value::object(made.back()));
  }
  auto list =
      std::make_shared<vurn::VurnListImpl>("tasks", std::vector<Key>{3, 9, 1, 0, 2}, *store_);
  ASSERT_EQ(list->length(), 4u);  // key 9 is skipped
  EXPECT_EQ(list->at(0), made[3]);
  list->add(made[3]);
  // The list now runs 3, 1, 0, 2, 3, so this task is linked twice; cutting the list to four drops
  // the second link.
  EXPECT_EQ(made[3]->linkCount(list.get()), 2);
  list->setLength(4);
  EXPECT_EQ(made[3]->linkCount(list.get()), 1);
  tasks.deleteKey(1);
  // A new object under key 0 takes the old one out of the list without joining it, as the list
  // follows objects and not keys. With key 1 deleted too, 3 and 2 are left.
  tasks.put(0, Value::object(std::make_shared<Task>()));
  ASSERT_EQ(list->length(), 2u);
  EXPECT_EQ(list->at(1), made[2]);
  // A stored list keeps box name and keys.
  const Value stored(std::static_pointer_cast<vurn::VurnList>(list));
  const Bytes bytes = encodeValue(*store_, stored);
  // Type byte 0C, the count 2 in four bytes, low byte first, the name length 5 and the letters of
  // "tasks", then for each key 00 for int and four bytes.
  EXPECT_EQ(bytes, hexBytes("0C 02000000 05 7461736B73 00 03000000 00 02000000"));
  auto read = decodeValue(*store_, bytes).asVurnList();
  EXPECT_EQ(read->delegate().size(), 2u);
  struct Other : vurn::VurnObject {};
  EXPECT_EQ(errorOf([&] { list->add(std::make_shared<Task>()); }),
            "VurnObjects needs to be in the box \"tasks\".");
  auto missing = std::make_shared<vurn::VurnListImpl>("nobox", std::vector<Key>{1}, *store_);
  EXPECT_EQ(errorOf([&] { missing->delegate(); }),
            "To use this list, you have to open the box \"nobox\" first.");
}

TEST_F(BoxTest, VurnListStoresItsBoxNameOneBytePerCharacter) {
  auto& box = store_->openBox<Task>("\xC3\xBC");  // "ü"
  auto task = std::make_shared<Task>();
  box.put(1, Value::object(task));
  auto list = vurn::VurnListImpl::create(box, {task});
  const Bytes bytes = encodeValue(*store_, Value(std::static_pointer_cast<vurn::VurnList>(list)));
  // The name is one character, so its length is 1 and its byte FC, although it takes two bytes in
  // UTF-8. Reading turns it back into UTF-8.
  EXPECT_EQ(bytes, hexBytes("0C 01000000 01 FC 00 01000000"));
  auto read = decodeValue(*store_, bytes).asVurnList();
  EXPECT_EQ(read->boxName(), "\xC3\xBC");
  EXPECT_EQ(read->at(0), task);
}

TEST_F(BoxTest, DumpToolPrintsFramesAndTheFirstBadOne) {
  auto& tasks = store_->openBox<Task>("tasks");
  auto task = std::make_shared<Task>();
  task->title = "t";
  tasks.putAll(
      {{"a", Value::object(task)}, {7, Value(DateTime::fromMillisecondsSinceEpoch(3, true))}});
  tasks.deleteKey("a");
  tasks.close();
  std::string bytes = readFile(file("tasks.vurn"));
  writeFile(file("tasks.vurn"), bytes + "\x05");
  // The lengths add up: 20 + 23 + 11 = 54, which is where the stray byte sits, and the file ends
  // at 55. Both frames of "a" are listed, the put and the delete, because the dump shows frames as
  // they lie in the file and not the live entries.
  EXPECT_EQ(
      dumpOf(file("tasks.vurn")),
      "{\"offset\":0,\"length\":20,\"key\":\"a\",\"value\":{\"type\":\"record\",\"typeByte\":37,"
      "\"typeId\":5,\"fields\":{\"0\":{\"type\":\"string\",\"value\":\"t\"}}}}\n"
      "{\"offset\":20,\"length\":23,\"key\":7,\"value\":{\"type\":\"dateTime\",\"value\":3,"
      "\"typeByte\":18,\"utc\":true}}\n"
      "{\"offset\":43,\"length\":11,\"key\":\"a\",\"deleted\":true}\n"
      "{\"end\":55,\"firstBadFrame\":54}\n");
}

}  // namespace
}  // namespace quorvel::testing
