/*
 * Checks how the keystore orders keys, counts obsolete entries, reports events, undoes batches and
 * binds objects. The fixture's watcher collects events in a vector, so a test can compare both the
 * stored state and what was reported. Frames go in through insert or beginTransaction, and an open
 * batch is ended by cancelTransaction or commitTransaction. A second suite fills one store frame
 * by frame and another with load from equal random frames, and expects the two to match.
 */
#include <gtest/gtest.h>

#include <random>

#include "app/vurn/box/keystore.h"
#include "app/vurn/object/vurn_object.h"
#include "app/vurn/util/vurn_error.h"

namespace quorvel::testing {
namespace {

using vurn::Frame;
using vurn::Key;
using vurn::Value;

struct Item : vurn::VurnObject {};

class KeystoreTest : public ::testing::Test {
 protected:
  // The box pointer is just the address of an int, an identity and no real box, so nothing may be
  // called through it. The watcher is added in the constructor body, when events_ exists although
  // it is declared after keystore_.
  KeystoreTest() : keystore_(reinterpret_cast<vurn::BoxBase*>(&boxTag_)) {
    keystore_.watch([this](const vurn::BoxEvent& event) { events_.push_back(event); });
  }

  // Gives nullopt both for an absent key and for a frame without a value; a test that must tell
  // them apart calls get() itself.
  std::optional<Value> valueOf(const Key& key) {
    const Frame* frame = keystore_.get(key);
    return frame != nullptr ? frame->value : std::nullopt;
  }

  int boxTag_ = 0;
  vurn::Keystore keystore_;
  std::vector<vurn::BoxEvent> events_;
};

TEST_F(KeystoreTest, IntegerKeysFirstThenStringsByUtf16Units) {
  // Comparing the UTF-8 bytes would put U+FF61 (EF ...) before U+1F600 (F0 ...), so this pair
  // tells the two orders apart.
  for (const Key& key : std::vector<Key>{3, "a", 1, "B", "\xEF\xBD\xA1", "\xF0\x9F\x98\x80", ""}) {
    keystore_.insert(Frame::put(key, Value(1)));
  }
  // U+1F600 is a surrogate pair (D83D ...) and so sorts before U+FF61.
  EXPECT_EQ(keystore_.getKeys(),
            (std::vector<Key>{1, 3, "", "B", "a", "\xF0\x9F\x98\x80", "\xEF\xBD\xA1"}));
}

TEST_F(KeystoreTest, ManyKeysStayOrderedThroughInsertsAndDeletes) {
  std::vector<Key> expected;
  // 7919 shares no factor with 2000, so the products modulo 2000 hit each key from 0 to 1999 once,
  // in scattered order: 0, 1919, 1838 and so on. The largest product, 1999 * 7919, still fits an
  // int.
  for (int i = 0; i < 2000; ++i) keystore_.insert(Frame::put((i * 7919) % 2000, Value(i)));
  for (int i = 0; i < 2000; i += 2) keystore_.insert(Frame::deletion(i));
  for (int i = 1; i < 2000; i += 2) expected.push_back(i);
  EXPECT_EQ(keystore_.getKeys(), expected);
  EXPECT_EQ(keystore_.length(), 1000u);
  EXPECT_NE(keystore_.get(1999), nullptr);
  EXPECT_EQ(keystore_.get(1998), nullptr);
}

TEST_F(KeystoreTest, ReplacingCountsAndDeletingAbsentKeysChangesNothing) {
  keystore_.insert(Frame::put("k", Value(1)));
  keystore_.insert(Frame::put("k", Value(2)));
  EXPECT_EQ(keystore_.length(), 1u);
  EXPECT_EQ(keystore_.deletedEntries(), 1u);
  events_.clear();
  keystore_.insert(Frame::deletion("absent"));
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(keystore_.deletedEntries(), 1u);
  // A batch that changes nothing is refused with false and leaves no pending transaction that
  // would need a commit or cancel.
  EXPECT_FALSE(keystore_.beginTransaction({Frame::deletion("absent")}));
  EXPECT_EQ(keystore_.pendingTransactions(), 0u);
  keystore_.insert(Frame::deletion("k"));
  EXPECT_EQ(keystore_.deletedEntries(), 2u);
  EXPECT_EQ(events_.back(), (vurn::BoxEvent{"k", std::nullopt}));
}

TEST_F(KeystoreTest, CancelWithTwoPendingBatches) {
  keystore_.insert(Frame::put("k", Value("before")));
  ASSERT_TRUE(keystore_.beginTransaction({Frame::put("k", Value("first"))}));
  ASSERT_TRUE(keystore_.beginTransaction({Frame::put("k", Value("second"))}));
  // Cancel ends the older batch first. Its value is already covered by the second batch, so the
  // visible value stays; the second cancel must then go back to "before" and not to the cancelled
  // "first".
  keystore_.cancelTransaction();
  EXPECT_EQ(valueOf("k"), Value("second"));
  keystore_.cancelTransaction();
  EXPECT_EQ(valueOf("k"), Value("before"));
  EXPECT_EQ(keystore_.pendingTransactions(), 0u);
}

TEST_F(KeystoreTest, CancelOfFirstKeepsLaterBatchAndCommitOfSecondKeepsIt) {
  ASSERT_TRUE(keystore_.beginTransaction({Frame::put("new", Value(1))}));
  ASSERT_TRUE(keystore_.beginTransaction({Frame::put("new", Value(2))}));
  // The key did not exist before the first batch, yet cancelling that batch must not remove it, as
  // the second batch has written it since.
  keystore_.cancelTransaction();
  EXPECT_EQ(valueOf("new"), Value(2));
  keystore_.commitTransaction();
  EXPECT_EQ(valueOf("new"), Value(2));
}

TEST_F(KeystoreTest, CancelRemovesAddedKeysWithAnEvent) {
  keystore_.insert(Frame::put("old", Value(0)));
  ASSERT_TRUE(keystore_.beginTransaction(
      {Frame::put("added", Value(1)), Frame::deletion("old"), Frame::put("added", Value(2))}));
  events_.clear();
  // The undo reports one event per key, the restored one before the removed one, although "added"
  // was written twice in the batch.
  keystore_.cancelTransaction();
  EXPECT_EQ(keystore_.get("added"), nullptr);
  EXPECT_EQ(valueOf("old"), Value(0));
  EXPECT_EQ(events_, (std::vector<vurn::BoxEvent>{{"old", Value(0)}, {"added", std::nullopt}}));
}

TEST_F(KeystoreTest, CancelOfPutThenDeleteInOneBatchRestoresTheStateBeforeIt) {
  keystore_.insert(Frame::put("k", Value("before")));
  ASSERT_TRUE(keystore_.beginTransaction({Frame::put("k", Value("x")), Frame::deletion("k")}));
  // Going back one frame from the deletion would give "x", a value of the cancelled batch itself;
  // the state before the batch is wanted.
  keystore_.cancelTransaction();
  EXPECT_EQ(valueOf("k"), Value("before"));
}

TEST_F(KeystoreTest, ClearReturnsCountReleasesObjectsAndResetsTheCount) {
  auto item = std::make_shared<Item>();
  keystore_.insert(Frame::put("a", Value::object(item)));
  // Storing the same instance again under its own key is allowed, and it must stay bound although
  // its older frame is replaced.
  keystore_.insert(Frame::put("a", Value::object(item)));
  keystore_.insert(Frame::put("b", Value(1)));
  EXPECT_TRUE(item->isInBox());
  EXPECT_EQ(keystore_.clear(), 2u);
  EXPECT_EQ(keystore_.deletedEntries(), 0u);
  EXPECT_FALSE(item->isInBox());
}

TEST_F(KeystoreTest, ObjectBindingRules) {
  auto item = std::make_shared<Item>();
  keystore_.insert(Frame::put("a", Value::object(item)));
  try {
    keystore_.insert(Frame::put("b", Value::object(item)));
    FAIL();
  } catch (const vurn::VurnError& error) {
    EXPECT_EQ(error.message(),
              "The same instance of an VurnObject cannot be stored with two different keys "
              "(\"a\" and \"b\").");
  }
  int otherTag = 0;
  vurn::Keystore other(reinterpret_cast<vurn::BoxBase*>(&otherTag));
  try {
    // The key is the same as in the first store, so the refusal can only come from the box.
    other.insert(Frame::put("a", Value::object(item)));
    FAIL();
  } catch (const vurn::VurnError& error) {
    EXPECT_EQ(error.message(),
              "The same instance of an VurnObject cannot be stored in two different boxes.");
  }
  // Replaced by another object: released, and free to go anywhere.
  keystore_.insert(Frame::put("a", Value::object(std::make_shared<Item>())));
  EXPECT_FALSE(item->isInBox());
  other.insert(Frame::put("z", Value::object(item)));
  EXPECT_EQ(*item->key(), Key("z"));
  // A copy is unbound.
  Item copy = *item;
  EXPECT_FALSE(copy.isInBox());
}

TEST_F(KeystoreTest, BindingErrorTakesBackTheFramesOfItsBatch) {
  auto item = std::make_shared<Item>();
  keystore_.insert(Frame::put("a", Value::object(item)));
  keystore_.insert(Frame::put("x", Value("before")));
  // The frame for "x" is good by itself; the one for "b" fails because the item is bound to "a".
  // The batch has to be undone as a whole and must not stay pending.
  EXPECT_THROW(keystore_.beginTransaction(
                   {Frame::put("x", Value("new")), Frame::put("b", Value::object(item))}),
               vurn::VurnError);
  EXPECT_EQ(valueOf("x"), Value("before"));
  EXPECT_EQ(keystore_.get("b"), nullptr);
  EXPECT_EQ(keystore_.pendingTransactions(), 0u);
}

}  // namespace
}  // namespace quorvel::testing

namespace quorvel::testing {
namespace {

// Loading a whole file at once must give exactly what inserting its frames one by one gives:
// the same keys in the same order, the same values, the same count of obsolete entries, and
// stored objects bound to the box.
TEST(KeystoreLoadTest, MatchesInsertingOneByOne) {
  // These keys cover an embedded NUL, prefixes, strings equal in their first 16 bytes, and
  // characters around the surrogate range. By UTF-16 units the order is U+D7FF, U+1F600 (D83D
  // ...), U+E000, U+FF61.
  const std::vector<Key> keys = {0,
                                 7,
                                 4294967295LL,
                                 "",
                                 std::string("a\0", 2),
                                 "a",
                                 "b",
                                 "record-1",
                                 "record-10",
                                 "record-2",
                                 "same-sixteen-byt",
                                 "same-sixteen-byte",
                                 "same-sixteen-bytes-and-more-1",
                                 "same-sixteen-bytes-and-more-2",
                                 "\xED\x9F\xBF",
                                 "\xEE\x80\x80",
                                 "\xEF\xBD\xA1",
                                 "\xF0\x9F\x98\x80",
                                 "x\xEF\xBD\xA1",
                                 "x\xF0\x9F\x98\x80",
                                 "0123456789abcde\xEE\x80\x80",
                                 "0123456789abcdef\xEF\xBD\xA1",
                                 "0123456789abcdef\xF0\x9F\x98\x80"};
  // The same file twice, each with objects of its own.
  auto fileOf = [&](unsigned seed) {
    // A fixed seed gives the same sequence on each call, so two calls return equal keys, kinds and
    // numbers but separate Item instances.
    std::mt19937 random(seed);
    std::vector<Frame> frames;
    for (int i = 0; i < 300; ++i) {
      const Key& key = keys[random() % keys.size()];
      const unsigned kind = random() % 6;
      if (kind == 0) {
        frames.push_back(Frame::deletion(key));
      } else if (kind == 1) {
        frames.push_back(Frame::put(key, Value::object(std::make_shared<Item>())));
      } else {
        frames.push_back(Frame::put(key, Value(i)));
      }
    }
    return frames;
  };
  for (unsigned seed = 0; seed < 20; ++seed) {
    SCOPED_TRACE(seed);
    int oneTag = 0;
    int bulkTag = 0;
    auto* bulkBox = reinterpret_cast<vurn::BoxBase*>(&bulkTag);
    vurn::Keystore one(reinterpret_cast<vurn::BoxBase*>(&oneTag));
    vurn::Keystore bulk(bulkBox);
    // Each store gets its own call of fileOf, as one Item instance cannot be stored in two boxes.
    for (Frame& frame : fileOf(seed)) one.insert(std::move(frame), false);
    bulk.load(fileOf(seed));
    // Fatal on a mismatch, because the loop below dereferences what bulk returns for each key of
    // one.
    ASSERT_EQ(bulk.getKeys(), one.getKeys());
    EXPECT_EQ(bulk.deletedEntries(), one.deletedEntries());
    for (const Key& key : one.getKeys()) {
      const Value& value = *bulk.get(key)->value;
      if (auto item = value.as<Item>()) {
        EXPECT_EQ(item->box(), bulkBox);
        EXPECT_EQ(*item->key(), key);
      } else {
        EXPECT_EQ(value, *one.get(key)->value);
      }
    }
    // The loaded list is whole: later inserts and removals keep it ordered.
    for (vurn::Keystore* keystore : {&one, &bulk}) {
      keystore->insert(Frame::put("zz", Value(1)), false);
      // Seeds 0 to 19 delete the first 20 keys in turn. The key may already be absent, which must
      // make no difference between the stores.
      keystore->insert(Frame::deletion(keys[seed % keys.size()]), false);
    }
    EXPECT_EQ(bulk.getKeys(), one.getKeys());
  }
}

}  // namespace
}  // namespace quorvel::testing
