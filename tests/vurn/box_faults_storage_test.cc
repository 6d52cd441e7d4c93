/*
 * Checks what a box does when things go wrong on disk: values nested too deep, compactions that
 * fail, odd umasks and damaged files. The tests work on the fixture's store_ and switch faults on
 * and off in fs_, then look at the files as well as at the box. HolderAdapter gives them a record
 * that can nest, and reopen() registers it again after a restart. deepValue makes deep values for
 * the writing side, while overDeepFrame makes raw bytes for the reading side.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <exception>
#include <system_error>

#include "app/common/debug_log.h"
#include "app/vurn/binary/nesting_guard.h"
#include "tests/vurn/box_test_fixture.h"
#include "tests/vurn/vurn_test_util.h"

namespace quorvel::testing {
namespace {

// A record holding any value in its one field, stored as records are: field count, then index
// and value of each field.
struct Holder {
  Value inner;
};

class HolderAdapter : public vurn::TypeAdapter<Holder> {
 public:
  // Stands in a frame as 32 + 6 = 38, the byte that overDeepFrame writes by hand, so the two must
  // change together.
  int typeId() const override { return 6; }
  std::shared_ptr<Holder> read(vurn::BinaryReader& reader) const override {
    auto holder = std::make_shared<Holder>();
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
      reader.readByte();
      holder->inner = reader.read();
    }
    return holder;
  }
  void write(vurn::BinaryWriter& writer, const Holder& holder) const override {
    writer.writeByte(1);
    writer.writeByte(0);
    writer.write(holder.inner);
  }
};

// A value `levels` tagged values deep, built level by level (a copy or a recursion would itself
// exhaust the stack at 90,000 levels).
Value deepValue(const std::string& kind, int levels) {
  Value value(1);
  // The innermost value counts as a level, so the loop wraps levels - 1 times: 512 levels take 511
  // passes.
  for (int level = 1; level < levels; ++level) {
    // For "record" the wrappers are lists up to the last one: with 512 levels, passes 1 to 510
    // make lists and pass 511 puts one Holder around them. This shows whether depth is counted on
    // across a record.
    if (kind == "list" || (kind == "record" && level + 1 < levels)) {
      Value::List list;
      list.push_back(std::move(value));
      value = Value(std::move(list));
    } else if (kind == "map") {
      Value::Map map;
      map.push_back({Value("next"), std::move(value)});
      value = Value(std::move(map));
    } else if (kind == "record") {
      value = Value::object(std::make_shared<Holder>(Holder{std::move(value)}));
    } else {  // "records": records in records
      value = Value::object(std::make_shared<Holder>(Holder{std::move(value)}));
    }
  }
  return value;
}

// Runs fn on a thread with a stack of 2 MiB: far less than copying or walking a value of 90,000
// levels takes, far more than the 512 levels that the store allows take.
void onSmallStack(const std::function<void()>& fn) {
  // Lives on the caller's stack and is reached by pointer from the thread, so the join must come
  // before the return.
  struct Call {
    const std::function<void()>* fn;
    std::exception_ptr error;
  } call{&fn, nullptr};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // That is about 23 bytes a level for 90,000 levels and 4,096 a level for 512, so a put that
  // walked the whole value before refusing it would overflow here.
  pthread_attr_setstacksize(&attributes, size_t{2} << 20);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        auto* call = static_cast<Call*>(argument);
        try {
          (*call->fn)();
        } catch (...) {
          // An exception leaving the thread function would end the process, so it is kept and
          // thrown again on the calling thread, where errorOf can catch it.
          call->error = std::current_exception();
        }
        return nullptr;
      },
      &call);
  pthread_attr_destroy(&attributes);
  if (started != 0) throw std::system_error(started, std::generic_category(), "pthread_create");
  pthread_join(thread, nullptr);
  if (call.error) std::rethrow_exception(call.error);
}

class BoxFaultsTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    store_->registerAdapter(std::make_shared<HolderAdapter>());
  }
  // Restarts with the adapter in place. Take new box references from the returned store; those of
  // the earlier one are not to be used.
  vurn::VurnImpl& reopen() {
    reopenStore().registerAdapter(std::make_shared<HolderAdapter>());
    return *store_;
  }
};

TEST_F(BoxFaultsTest, DeepValuesAreRefusedBeforeTheyReachTheFile) {
  struct Case {
    std::string kind;
    int levels;
    bool stored;
  };
  const Case cases[] = {
      {"list", 512, true},    {"list", 513, false},    {"list", 90000, false},
      {"map", 512, true},     {"map", 513, false},     {"map", 90000, false},
      {"record", 512, true},  {"record", 513, false},  {"record", 90000, false},
      {"records", 512, true}, {"records", 513, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + std::to_string(c.levels));
    for (bool lazy : {false, true}) {
      vurn::BoxBase& box =
          lazy ? static_cast<vurn::BoxBase&>(store_->openLazyBox("lazy")) : store_->openBox("box");
      box.put("before", Value(1));
      const auto size = std::filesystem::file_size(box.path());
      Value deep = deepValue(c.kind, c.levels);
      const std::string error =
          errorOf([&] { onSmallStack([&] { box.put("deep", std::move(deep)); }); });
      if (c.stored) {
        EXPECT_EQ(error, "no error");
        EXPECT_TRUE(box.containsKey("deep"));
      } else {
        EXPECT_EQ(error, vurn::NestingError().message());
        EXPECT_FALSE(box.containsKey("deep"));
        EXPECT_EQ(std::filesystem::file_size(box.path()), size);
      }
      box.clear();
    }
  }
  // What was stored at the limit reads back after a restart.
  store_->openBox("box").put("deep", deepValue("map", 512));
  EXPECT_EQ(*reopen().openBox("box").get("deep"), deepValue("map", 512));
}

TEST_F(BoxFaultsTest, FailedCompactionIsTriedAgainLater) {
  auto& box = store_->openBox("box");
  for (int i = 0; i < 10; ++i) box.put(i, Value(i));
  EXPECT_EQ(box.compact(), vurn::CompactionOutcome::kNothingObsolete);
  const auto live = std::filesystem::file_size(file("box.vurn"));
  fs_.failSync = true;
  for (int i = 0; i < 61; ++i) box.put(i % 10, Value(i));  // the last write's compaction fails
  fs_.failSync = false;
  // Ten keys and 61 overwrites leave 61 obsolete entries, above both compaction limits, so the
  // 61st write tries to compact. The failed sync leaves the count as it was, and the put does not
  // throw.
  EXPECT_EQ(box.keystore().deletedEntries(), 61u);
  // Not at once again, but after a while of writes.
  box.put(0, Value(0));
  EXPECT_EQ(box.keystore().deletedEntries(), 62u);
  int writes = 1;
  while (box.keystore().deletedEntries() > 0 && writes < 1000) {
    box.put(0, Value(0));
    ++writes;
  }
  EXPECT_LT(writes, 100);
  EXPECT_EQ(box.keystore().deletedEntries(), 0u);
  EXPECT_EQ(std::filesystem::file_size(file("box.vurn")), live);
  EXPECT_EQ(contents(reopenStore().openBox("box")).size(), 10u);
}

TEST_F(BoxFaultsTest, ExplicitCompactionSaysWhatItDid) {
  auto& box = store_->openBox("box");
  box.put(1, Value(1));
  // Makes one obsolete entry, without which compact() would have nothing to do and never reach the
  // rename.
  box.put(1, Value(2));
  fs_.failRename = true;
  EXPECT_THROW(box.compact(), std::system_error);
  EXPECT_EQ(box.keystore().deletedEntries(), 1u);  // the file still holds the old frame
  EXPECT_THROW(box.compact(), std::system_error);  // tried again, not answered from memory
  fs_.failRename = false;
  const auto before = std::filesystem::file_size(file("box.vurn"));
  EXPECT_EQ(box.compact(), vurn::CompactionOutcome::kCompacted);
  EXPECT_LT(std::filesystem::file_size(file("box.vurn")), before);
  EXPECT_EQ(box.keystore().deletedEntries(), 0u);
  EXPECT_EQ(box.compact(), vurn::CompactionOutcome::kNothingObsolete);
}

// A frame whose checksum is good but whose value nests `levels` deep, as no writer makes one.
Bytes overDeepFrame(int key, bool inRecord, int levels) {
  // The first four bytes only hold the place and the fifth marks an int key. The key follows low
  // byte first, so 513 becomes 01 02 00 00.
  Bytes frame = hexBytes("00000000 00");
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(key >> (8 * i)));
  if (inRecord) {
    for (uint8_t byte : {32 + 6, 1, 0}) frame.push_back(byte);  // a Holder, field 0
  }
  // A record is a level already, so the count then starts at 1. Each pass adds the head of a list
  // with one element, its count in four bytes, low byte first. Here levels counts the wrappers
  // alone, with the last byte on top, while deepValue counts its innermost value too.
  for (int i = inRecord ? 1 : 0; i < levels; ++i) {
    for (uint8_t byte : {0x0A, 0x01, 0x00, 0x00, 0x00}) frame.push_back(byte);
  }
  frame.push_back(0x00);
  return sealedFrame(std::move(frame));
}

TEST_F(BoxFaultsTest, OverDeepFrameIsBadToTheOpenTheLazyOpenAndTheDumpTool) {
  for (bool inRecord : {false, true}) {
    SCOPED_TRACE(inRecord ? "in a record" : "lists");
    Bytes bytes = encodeFrames(*store_, {vurn::Frame::put(1, Value(1))});
    // The end of the good first frame: the offset the dump has to name and the length both opens
    // must cut to.
    const size_t bad = bytes.size();
    for (int levels : {513, 600}) {
      const Bytes frame = overDeepFrame(levels, inRecord, levels);
      bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    // A good frame behind the bad ones. Reading stops at the first bad frame, so key 3 is not
    // among the keys below.
    const Bytes after = encodeFrames(*store_, {vurn::Frame::put(3, Value(3))});
    bytes.insert(bytes.end(), after.begin(), after.end());
    for (const char* name : {"box", "lazy"})
      writeFile(file(std::string(name) + ".vurn"), toString(bytes));

    EXPECT_THAT(dumpOf(file("box.vurn")),
                ::testing::EndsWith("{\"end\":" + std::to_string(bytes.size()) +
                                    ",\"firstBadFrame\":" + std::to_string(bad) + "}\n"));
    auto& box = reopen().openBox("box");
    EXPECT_EQ(box.keys(), std::vector<Key>{1});
    EXPECT_EQ(std::filesystem::file_size(file("box.vurn")), bad);
    auto& lazy = store_->openLazyBox("lazy");
    EXPECT_EQ(lazy.keys(), std::vector<Key>{1});
    EXPECT_EQ(std::filesystem::file_size(file("lazy.vurn")), bad);
    // What the lazy box takes on from there, a normal open keeps.
    lazy.put(4, Value(4));
    lazy.close();
    EXPECT_EQ(reopen().openBox("lazy").keys(), (std::vector<Key>{1, 4}));
    // Leaves no box open while the next pass writes both files anew, and that pass starts without
    // the copies of this one.
    reopen();
    for (const auto& copy : damagedFiles(dir_)) std::filesystem::remove(copy);
  }
}

TEST_F(BoxFaultsTest, FilesArePrivateWhateverTheUmask) {
  using std::filesystem::perms;
  const auto modeOf = [](const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & perms::all;
  };
  const perms file = perms::owner_read | perms::owner_write;
  const perms folder = perms::owner_all;
  // The old mask can only be had by setting a new one. The checks in the loop are EXPECTs because
  // an ASSERT would return from the test and leave the changed mask to the tests after it.
  const mode_t saved = ::umask(0);
  for (mode_t mask : {0000, 0022, 0077}) {
    SCOPED_TRACE(mask);
    ::umask(mask);
    // The mask is written in decimal: 0022 gives umask18 and 0077 gives umask63. Neither folder
    // exists yet, so the store has to create both.
    const std::string parent = dir_ + "/umask" + std::to_string(mask);
    const std::string home = parent + "/store";
    vurn::VurnImpl store;
    store.init(home, fs_);
    auto& box = store.openBox("box");
    box.put(1, Value(1));
    box.put(1, Value(2));
    fs_.failRename = true;  // leaves the compaction file behind
    EXPECT_THROW(box.compact(), std::system_error);
    fs_.failRename = false;
    EXPECT_EQ(modeOf(parent), folder);
    EXPECT_EQ(modeOf(home), folder);
    for (const char* name : {"box.vurn", "box.lock", "box.vurnc"}) {
      EXPECT_EQ(modeOf(home + "/" + name), file) << name;
    }
    box.close();

    // Files an older build made for others to read are narrowed at the next open.
    std::filesystem::permissions(home, perms::owner_all | perms::group_read | perms::group_exec |
                                           perms::others_read | perms::others_exec);
    // The close took the lock file away, so one is made here to be given wide rights.
    writeFile(home + "/box.lock", "");
    for (const char* name : {"box.vurn", "box.lock"}) {
      std::filesystem::permissions(home + "/" + name,
                                   file | perms::group_read | perms::others_read);
    }
    auto& again = store.openBox("box");
    // Written after the open, because an open removes a leftover compaction file. Its wide mode
    // must not last through the compaction, since the rename turns that file into box.vurn.
    writeFile(home + "/box.vurnc", "stale");
    std::filesystem::permissions(home + "/box.vurnc", file | perms::others_read);
    EXPECT_EQ(again.compact(), vurn::CompactionOutcome::kCompacted);
    EXPECT_EQ(modeOf(home), folder);
    for (const char* name : {"box.vurn", "box.lock"}) {
      EXPECT_EQ(modeOf(home + "/" + name), file) << name;
    }
    again.close();
  }
  ::umask(saved);
}

TEST_F(BoxFaultsTest, DamagedCopiesAreBoundedAndNeverCollide) {
  store_->openBox("box").close();
  writeFile(file("box.20200101T000000Z.damaged"), "from an older build");
  writeFile(file("box.20200101T000000Z-2.damaged"), "from an older build");
  writeFile(file("boxes.20200101T000000Z.damaged"), "another box");
  // Five damaged opens within moments: each tail kept under a name of its own.
  for (int round = 0; round < 5; ++round) {
    auto& box = reopen().openBox("box");
    box.put(round, Value(round));
    box.close();
    writeFile(file("box.vurn"), readFile(file("box.vurn")) + "tail " + std::to_string(round));
    reopen().openBox("box");
  }
  std::vector<std::string> tails;
  for (const auto& copy : damagedFiles(dir_)) tails.push_back(readFile(copy));
  // The three newest tails stay. Both older copies and tails 0 and 1 are gone, and the copy of
  // "boxes" neither counts toward the three nor is removed.
  EXPECT_THAT(tails, ::testing::UnorderedElementsAre("another box", "tail 2", "tail 3", "tail 4"));
  for (const auto& copy : damagedFiles(dir_)) {
    if (copy.filename().string().starts_with("box.")) {
      EXPECT_THAT(copy.filename().string(),
                  ::testing::MatchesRegex("box\\.[0-9]{8}T[0-9]{6}Z\\.[0-9]+\\.damaged"));
    }
  }
}

// A copy that cannot be removed (here a folder of that name with something in it) keeps only
// itself; the copies are the user's alone whatever the umask, also one that takes the owner's
// own rights.
TEST_F(BoxFaultsTest, DamagedCopiesArePrunedPastOneThatCannotGoAndArePrivate) {
  store_->openBox("box").close();
  const auto stuck = file("box.20200101T000000Z.1.damaged");
  writeFile(stuck / "inside", "kept");
  const mode_t saved = ::umask(0);
  // 0277 takes the owner's write right and 0777 takes all rights. Rounds 7, 8 and 9, whose copies
  // are the ones left, run under 0000, 0022 and 0277.
  const mode_t masks[] = {0022, 0277, 0777, 0000};
  for (int round = 0; round < 10; ++round) {
    ::umask(masks[round % 4]);
    auto& box = reopen().openBox("box");
    box.put(round, Value(round));
    box.close();
    writeFile(file("box.vurn"), readFile(file("box.vurn")) + "tail " + std::to_string(round));
    reopen().openBox("box");
  }
  ::umask(saved);
  std::vector<std::string> kept;
  for (const auto& copy : damagedFiles(dir_)) {
    // This is a folder and cannot be read as a file. It does not use up one of the three places
    // either.
    if (copy == stuck) continue;
    kept.push_back(readFile(copy));
    EXPECT_EQ(std::filesystem::status(copy).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << copy;
  }
  EXPECT_THAT(kept, ::testing::UnorderedElementsAre("tail 7", "tail 8", "tail 9"));
  EXPECT_TRUE(std::filesystem::exists(stuck / "inside"));
}

}  // namespace
}  // namespace quorvel::testing
