/*
 * Exercises the operations on note deltas: composing a change onto a document or onto another
 * change, inverting it, moving a cursor position through it, and finding the change between two
 * documents. Lengths and positions count UTF-16 units, so an emoji is two and an embed is one.
 * Fixed cases pin single rules, then random documents check that the operations agree: a diff must
 * lead from one document to the other, and its inverse must lead back.
 */
#include "app/common/rich_text/delta_algebra.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quorvel {
namespace {

NoteDelta d(std::string_view json) { return NoteDelta::parse(json); }

struct ComposeCase {
  const char* name;
  const char* doc;
  const char* change;
  const char* expected;
};

TEST(DeltaAlgebraTest, ComposeAppliesChanges) {
  // A retain without attributes leaves its units alone, and one with attributes merges them in,
  // where null removes a key. Whatever lies beyond the last operation is kept, so a change need
  // not reach the end of the document. In the emoji row, retain 3 covers "a" and both units of the
  // emoji, which puts "!" before "b".
  const ComposeCase cases[] = {
      {"insert in the middle", R"([{"insert":"ac\n"}])", R"([{"retain":1},{"insert":"b"}])",
       R"([{"insert":"abc\n"}])"},
      {"remove across operations", R"([{"insert":"ab","attributes":{"b":true}},{"insert":"cd\n"}])",
       R"([{"retain":1},{"delete":2}])",
       R"([{"insert":"a","attributes":{"b":true}},{"insert":"d\n"}])"},
      {"format sets and null removes",
       R"([{"insert":"abc","attributes":{"i":true}},{"insert":"\n"}])",
       R"([{"retain":3,"attributes":{"i":null,"b":true}}])",
       R"([{"insert":"abc","attributes":{"b":true}},{"insert":"\n"}])"},
      {"line attribute on the newline", R"([{"insert":"x\n"}])",
       R"([{"retain":1},{"retain":1,"attributes":{"heading":2}}])",
       R"([{"insert":"x"},{"insert":"\n","attributes":{"heading":2}}])"},
      {"cuts through a surrogate-pair-free text by units", R"([{"insert":"h\u00e9llo\n"}])",
       R"([{"retain":2},{"delete":2}])", R"([{"insert":"h\u00e9o\n"}])"},
      {"counts an emoji as two units", R"([{"insert":"a😀b\n"}])",
       R"([{"retain":3},{"insert":"!"}])", R"([{"insert":"a😀!b\n"}])"},
      {"embed counts one", R"([{"insert":{"_type":"image","source":"x"}},{"insert":"z\n"}])",
       R"([{"retain":1},{"delete":1}])",
       R"([{"insert":{"_type":"image","source":"x"}},{"insert":"\n"}])"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(sameDocument(composeDeltas(d(c.doc), d(c.change)), d(c.expected)))
        << c.name << ": " << composeDeltas(d(c.doc), d(c.change)).toJson();
  }
}

TEST(DeltaAlgebraTest, ComposeOfTwoChangesEqualsApplyingBoth) {
  NoteDelta doc = d(R"([{"insert":"hello world\n"}])");
  NoteDelta first = d(R"([{"retain":5},{"insert":","}])");
  // Positions here refer to the text after the first change, "hello, world". Three units turn
  // bold, the next four are "lo, ", and "wo" is deleted, leaving "hello, rld". Merging the changes
  // first must account for the comma that the first one inserted.
  NoteDelta second = d(R"([{"retain":3,"attributes":{"b":true}},{"retain":4},{"delete":2}])");
  EXPECT_TRUE(sameDocument(composeDeltas(composeDeltas(doc, first), second),
                           composeDeltas(doc, composeDeltas(first, second))));
}

TEST(DeltaAlgebraTest, UnknownAttributesAndEmbedsSurviveAnEditElsewhere) {
  std::string unknownEmbed =
      R"({"insert":{"_type":"poll","q":[1,2,{"z":null}]},"attributes":{"zz":{"k":1}}})";
  std::string body = R"([{"insert":"keep","attributes":{"future":{"deep":[1,"x"]},"b":true}},)" +
                     unknownEmbed + R"(,{"insert":"edit me\n","attributes":{"later":7}}])";
  NoteDelta doc = d(body);
  // Five units are the four letters of "keep" and one embed. The delete then takes "edit", and "
  // me" keeps its unknown attribute while the inserted "!" gets none.
  NoteDelta edited = composeDeltas(doc, d(R"([{"retain":5},{"insert":"!"},{"delete":4}])"));
  std::string json = edited.toJson();
  // The untouched operations are written back byte for byte.
  EXPECT_NE(json.find(R"({"insert":"keep","attributes":{"future":{"deep":[1,"x"]},"b":true}})"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(unknownEmbed), std::string::npos) << json;
  EXPECT_NE(json.find(R"({"insert":"!"},{"insert":" me\n","attributes":{"later":7}})"),
            std::string::npos)
      << json;
}

TEST(DeltaAlgebraTest, InvertUndoesInsertsRemovesAndFormats) {
  // Six units: two letters, the embed, two letters and the newline. The last change below
  // therefore deletes the whole document.
  NoteDelta doc = d(
      R"([{"insert":"ab","attributes":{"b":true,"x":1}},{"insert":{"_type":"image"}},{"insert":"cd\n","attributes":{"heading":1}}])");
  const char* changes[] = {
      R"([{"retain":1},{"insert":"Z"},{"delete":3}])",
      R"([{"retain":2,"attributes":{"b":null,"i":true}},{"retain":3,"attributes":{"x":2}}])",
      R"([{"delete":6}])",
  };
  for (const char* change : changes) {
    NoteDelta after = composeDeltas(doc, d(change));
    // The inverse needs the document from before the change, as a delete records just a length.
    // The second change shows the same for formats: undoing it puts bold back on "ab" and removes
    // the "x" that the next three units did not have.
    EXPECT_TRUE(sameDocument(composeDeltas(after, invertDelta(d(change), doc)), doc)) << change;
  }
}

struct TransformCase {
  const char* change;
  size_t position;
  bool force;
  size_t expected;
};

TEST(DeltaAlgebraTest, TransformPosition) {
  // The last row combines both effects: position 4 loses the deleted unit and becomes 3, then the
  // three inserted units before it make it 6. A position inside a deleted run falls back to the
  // run's start.
  const TransformCase cases[] = {
      {R"([{"insert":"abc"}])", 2, false, 5},               // insert before
      {R"([{"retain":2},{"insert":"abc"}])", 2, false, 2},  // insert exactly at: stays
      {R"([{"retain":2},{"insert":"abc"}])", 2, true, 5},   // forced: moves
      {R"([{"retain":3},{"insert":"abc"}])", 2, false, 2},  // insert after
      {R"([{"delete":2}])", 5, false, 3},                   // remove before
      {R"([{"retain":1},{"delete":4}])", 3, false, 1},      // inside a removed run: its start
      {R"([{"retain":1},{"delete":4}])", 5, false, 1},      // right after the run
      {R"([{"retain":1},{"delete":1},{"insert":"xyz"}])", 4, false, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transformPosition(d(c.change), c.position, c.force), c.expected)
        << c.change << " at " << c.position;
  }
}

TEST(DeltaAlgebraTest, DiffOfEqualDocumentsIsEmptyAndKeepsWholeCharacters) {
  NoteDelta doc = d(R"([{"insert":"same\n"}])");
  EXPECT_TRUE(diffDocuments(doc, doc).empty());
  // 😀 and 😁 share their lead unit: the diff must not cut the pair.
  NoteDelta a = d(R"([{"insert":"x😀y\n"}])");
  NoteDelta b = d(R"([{"insert":"x😁y\n"}])");
  // The whole emoji is replaced, two units deleted for one character inserted, with the insert
  // written before the delete.
  EXPECT_EQ(diffDocuments(a, b).toJson(), R"([{"retain":1},{"insert":"😁"},{"delete":2}])");
}

TEST(DeltaAlgebraTest, DiffCarriesAFormatOnlyChangeAsRetains) {
  NoteDelta a = d(R"([{"insert":"abc\n"}])");
  NoteDelta b = d(R"([{"insert":"a"},{"insert":"b","attributes":{"b":true}},{"insert":"c\n"}])");
  EXPECT_EQ(diffDocuments(a, b).toJson(), R"([{"retain":1},{"retain":1,"attributes":{"b":true}}])");
  // In the other direction, bold has to be taken away, which the retain expresses as null.
  EXPECT_EQ(diffDocuments(b, a).toJson(), R"([{"retain":1},{"retain":1,"attributes":{"b":null}}])");
}

// Random documents from a small alphabet so that runs repeat and diffs find common parts.
NoteDelta randomDocument(std::mt19937& rng) {
  // The moduli 7 and 5 below repeat the lengths of these arrays, so a new entry needs its modulus
  // raised to be drawn.
  static const char* texts[] = {"a", "b", "\n", "é", "😀", "ab", "ba"};
  static const char* attrs[] = {"", R"("b":true)", R"("i":true)", R"("heading":1)",
                                R"("b":true,"future":[1])"};
  std::string json = "[";
  // Between 0 and 11 operations come before the final newline.
  int count = static_cast<int>(rng() % 12);
  for (int i = 0; i < count; ++i) {
    std::string attribute = attrs[rng() % 5];
    std::string tail = attribute.empty() ? "}" : R"(,"attributes":{)" + attribute + "}}";
    if (rng() % 8 == 0) {
      json += std::string(R"({"insert":{"_type":")") + (rng() % 2 ? "image" : "other") + "\"}" +
              tail + ",";
    } else {
      std::string text = texts[rng() % 7];
      // A raw line break is not allowed inside a JSON string, so it is written as an escape.
      json += std::string(R"({"insert":")") + (text == "\n" ? "\\n" : text) + "\"" + tail + ",";
    }
  }
  // Completes the list after the trailing comma and makes the document end in a newline, even when
  // the loop added nothing.
  json += R"({"insert":"\n"}])";
  return d(json);
}

TEST(DeltaAlgebraTest, RandomDocumentsDiffComposeInvertAndTransformAgree) {
  // The fixed seed yields the same documents on each run, so a failing round can be repeated.
  std::mt19937 rng(38);
  for (int round = 0; round < 2000; ++round) {
    NoteDelta a = randomDocument(rng);
    NoteDelta b = randomDocument(rng);
    NoteDelta change = diffDocuments(a, b);
    ASSERT_TRUE(sameDocument(composeDeltas(a, change), b))
        << a.toJson() << " -> " << b.toJson() << " via " << change.toJson();
    ASSERT_TRUE(sameDocument(composeDeltas(b, invertDelta(change, a)), a))
        << a.toJson() << " <- " << b.toJson();
    NoteDelta inPlace = a;
    // Changes inPlace itself and returns the inverse. It has to agree with composeDeltas and
    // invertDelta, so the result is compared with b, and the inverse must turn b back into a.
    NoteDelta inverse = applyChange(inPlace, change);
    ASSERT_TRUE(sameDocument(inPlace, b)) << a.toJson() << " -> " << inPlace.toJson();
    ASSERT_TRUE(sameDocument(composeDeltas(b, inverse), a)) << a.toJson() << " <- " << b.toJson();
    size_t position = a.length() == 0 ? 0 : rng() % a.length();
    // A cursor inside the old document must still lie within the new one, at its end at the
    // latest, even where the text around it was deleted.
    ASSERT_LE(transformPosition(change, position), b.length());
  }
}

}  // namespace
}  // namespace quorvel
