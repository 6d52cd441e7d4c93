/*
 * Checks how a box file recovers from being cut at each possible length and from damage to each
 * single byte. Set-up writes one file through a real box and notes where each frame ends and what
 * it does. Each test passes a changed copy to check() along with the length that should survive,
 * and check() compares the reopened box, the file size and the recovery message with a model
 * replayed from those notes.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/vurn/binary/binary_writer_impl.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

using vurn::Key;
using vurn::Value;

// Writes batches, then for every offset cuts or damages a copy of the file, reopens it and
// compares the box with a model that applies exactly the frames before the damage.
class CrashTest : public TempDirTest {
 protected:
  // The end is exclusive and counted from the start of the file; a missing value stands for a
  // deletion.
  struct FrameEnd {
    int64_t end;
    Key key;
    std::optional<Value> value;
  };

  void SetUp() override {
    TempDirTest::SetUp();
    vurn::VurnImpl store;
    store.init((tempPath() / "source").string());
    auto& box = store.openBox("box");
    // Must be called in the order in which the box writes its frames, because each end is the
    // previous end plus the computed length: lengths of 10 and 15 give ends of 10 and 25.
    auto record = [&](const std::vector<Key>& keys,
                      const std::vector<std::optional<Value>>& values) {
      int64_t offset = ends_.empty() ? 0 : ends_.back().end;
      for (size_t i = 0; i < keys.size(); ++i) {
        offset += static_cast<int64_t>(frameLength(store, keys[i], values[i]));
        ends_.push_back({offset, keys[i], values[i]});
      }
    };
    for (int i = 0; i < 6; ++i) {
      box.put(i, Value("v" + std::to_string(i)));
      record({i}, {Value("v" + std::to_string(i))});
    }
    // A batch is recorded as separate frames, so a cut inside the second one is expected to keep
    // "a" and lose key 2.
    box.putAll({{"a", Value(1.5)}, {2, Value(Value::List{Value(), Value(true)})}});
    record({"a", 2}, {Value(1.5), Value(Value::List{Value(), Value(true)})});
    box.deleteAll({0, 3});
    record({0, 3}, {std::nullopt, std::nullopt});
    box.put("a", Value("again"));
    record({"a"}, {Value("again")});
    bytes_ = readFile(tempPath() / "source" / "box.vurn");
    // Every expected offset rests on the computed lengths, so their sum has to match the real file
    // before a test runs.
    ASSERT_EQ(static_cast<int64_t>(bytes_.size()), ends_.back().end);
    box.close();
  }

  static size_t frameLength(vurn::VurnImpl& store, const Key& key,
                            const std::optional<Value>& value) {
    vurn::BinaryWriterImpl writer(store);
    return writer.writeFrame(value ? vurn::Frame::put(key, *value) : vurn::Frame::deletion(key));
  }

  // The model after the frames that end at or before `limit`.
  std::map<Key, Value> modelUpTo(int64_t limit) const {
    std::map<Key, Value> model;
    for (const auto& frame : ends_) {
      if (frame.end > limit) break;
      if (frame.value) {
        // The later put of "a" has to replace 1.5, which a plain insert would keep.
        model.insert_or_assign(frame.key, *frame.value);
      } else {
        model.erase(frame.key);
      }
    }
    return model;
  }

  // Finds the frame with start <= offset < end. With ends at 10 and 25, offset 9 gives 0, offset
  // 10 gives 10, and offset 25, past the last frame, gives 25.
  int64_t startOfFrameHolding(int64_t offset) const {
    int64_t start = 0;
    for (const auto& frame : ends_) {
      if (frame.end > offset) return start;
      start = frame.end;
    }
    return start;
  }

  void check(const std::string& content, int64_t goodUpTo) {
    const auto dir = tempPath() / "copy";
    // Clears what the previous round left, since one test calls this many times.
    std::filesystem::remove_all(dir);
    writeFile(dir / "box.vurn", content);
    {
      vurn::VurnImpl store;
      store.init(dir.string());
      ::testing::internal::CaptureStdout();
      auto& box = store.openBox("box");
      const std::string out = ::testing::internal::GetCapturedStdout();
      std::map<Key, Value> actual;
      box.forEach([&](const Key& key, const Value& value) { actual.emplace(key, value); });
      EXPECT_EQ(actual, modelUpTo(goodUpTo));
      // Opening the box must also shorten the file to the last good frame, not just skip the rest
      // in memory.
      EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(dir / "box.vurn")), goodUpTo);
      // Both sides are booleans: the message must appear when bytes were dropped and must be
      // absent when the whole file was good.
      EXPECT_EQ(out.find("Recovering corrupted box.") != std::string::npos,
                goodUpTo != static_cast<int64_t>(content.size()));
      box.close();
    }
    // The first store has already repaired the file, so this checks that a lazy box counts the
    // same entries in the repaired copy.
    vurn::VurnImpl store;
    store.init(dir.string());
    auto& lazy = store.openLazyBox("box");
    EXPECT_EQ(lazy.length(), modelUpTo(goodUpTo).size());
  }

  std::vector<FrameEnd> ends_;
  std::string bytes_;
};

TEST_F(CrashTest, TruncatedAtEveryOffset) {
  for (size_t cut = 0; cut <= bytes_.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    // A cut exactly on a frame end returns the cut itself, so no recovery is expected there. With
    // ends at 10 and 25, a cut at 12 falls back to 10.
    const int64_t good = startOfFrameHolding(static_cast<int64_t>(cut));
    check(bytes_.substr(0, cut),
          cut == bytes_.size() ? static_cast<int64_t>(cut) : std::min<int64_t>(good, cut));
  }
}

TEST_F(CrashTest, DamagedAtEveryOffset) {
  for (size_t offset = 0; offset < bytes_.size(); ++offset) {
    SCOPED_TRACE("damage at " + std::to_string(offset));
    std::string damaged = bytes_;
    // XOR with a non-zero mask is sure to change the byte. Frames after the damaged one are
    // expected to go too, though their own bytes are intact.
    damaged[offset] = static_cast<char>(damaged[offset] ^ 0x5A);
    check(damaged, startOfFrameHolding(static_cast<int64_t>(offset)));
  }
}

}  // namespace
}  // namespace quorvel::testing
