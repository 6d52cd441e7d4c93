/*
 * Checks how note bodies are read into delta operations, changed and written back, and how plain
 * text is taken from them or turned into them. The central rule is that an unchanged body is
 * written byte for byte as it was read, while a changed or new operation is written in compact
 * form. A body that is not a well-formed JSON array counts as empty as a whole. The plain text
 * tests hold the quicker text reader to the same result as the full read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/json.h"
#include "app/common/note_body/note_delta.h"
#include "app/common/note_body/note_images.h"
#include "app/common/note_body/note_plain_text.h"

namespace quorvel::testing {
namespace {

TEST(NoteDeltaTest, BodiesWriteBackByteForByte) {
  const std::vector<std::string> bodies = {
      R"([{"insert":"\n"}])",
      R"([{"insert":"Bold","attributes":{"b":true}},{"insert":" it","attributes":{"i":true}},)"
      R"({"insert":"u","attributes":{"u":true}},{"insert":"s","attributes":{"s":true}},)"
      R"({"insert":"code","attributes":{"c":true}},)"
      R"({"insert":"link","attributes":{"a":"https://example.org/?q=\"x\""}},{"insert":"\n"}])",
      R"([{"insert":"Title"},{"insert":"\n","attributes":{"heading":2}},)"
      R"({"insert":"a"},{"insert":"\n","attributes":{"block":"ul","indent":1}},)"
      R"({"insert":"b"},{"insert":"\n","attributes":{"block":"ol"}},)"
      R"({"insert":"c"},{"insert":"\n","attributes":{"block":"cl","checked":true}},)"
      R"({"insert":"q"},{"insert":"\n","attributes":{"block":"quote","alignment":"center"}},)"
      R"({"insert":"x = 1"},{"insert":"\n","attributes":{"block":"code"}},)"
      R"({"insert":"שלום"},{"insert":"\n","attributes":{"direction":"rtl","alignment":"right"}}])",
      R"([{"insert":{"source_type":"data","source":"data:image/png;base64,iVBORw0KGgo=",)"
      R"("width_px":320.0,"height_px":220.0,"offset_x":0.0,"offset_y":-12.5,)"
      R"("rotation_quarter_turns":1,"_type":"image","_inline":false}},{"insert":"\n"}])",
      R"([{"insert":{"_type":"divider","_inline":false}},{"insert":"\n"}])",
      // Spellings a re-encoder would change: escapes, white space, number forms, unknown keys.
      "[ {\"insert\" : \"caf\\u00e9 \\/ \\ud83d\\ude00\\t\"} ,\n {\"insert\":\"\\n\",\"x\":1e2}]",
      R"([{"insert":{"_type":"image","source_type":"file","source":"files\\notes\\a.png","width_px":3.10}},{"insert":"\n"}])",
      // Elements readers skip are kept too.
      R"([1,"x",null,{"foo":1},{"insert":7},{"insert":"a\n"}])",
      R"([])",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    NoteDelta delta = NoteDelta::parse(body);
    EXPECT_EQ(delta.toJson(), body);
    // Operations carry their own text: a delta rebuilt from them writes the same operations.
    NoteDelta rebuilt(delta.ops());
    // Only the operations are compared, not the two texts: white space between operations, and
    // elements that are not operations, need not survive a rebuild.
    auto reread = NoteDelta::parse(rebuilt.toJson());
    EXPECT_EQ(reread.ops(), delta.ops());
  }
}

TEST(NoteDeltaTest, ReadsTextsEmbedsAndAttributes) {
  NoteDelta delta = NoteDelta::parse(
      R"([{"insert":"caf\u00e9 \ud83d\ude00"},{"insert":"\n","attributes":{"heading":3,"block":"cl","checked":1}},)"
      R"({"insert":{"_type":"image","source":"s"}},{"insert":"\n","attributes":{"a":"x\"y"}},)"
      R"({"retain":4,"attributes":{"b":null}},{"delete":2}])");
  const auto& ops = delta.ops();
  // ASSERT ends the test on a wrong count, because the lines below index up to ops[5].
  ASSERT_EQ(ops.size(), 6u);
  EXPECT_EQ(ops[0].text(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
  // Lengths are counted in UTF-16 units and not in bytes: 3 + 1 + 1 + 2 = 7, while the UTF-8 text
  // takes 10 bytes.
  EXPECT_EQ(ops[0].length(), 7u);  // the emoji is two UTF-16 units
  EXPECT_EQ(ops[1].attributes().integer("heading"), 3);
  EXPECT_EQ(ops[1].attributes().text("block"), "cl");
  EXPECT_FALSE(ops[1].attributes().isTrue("checked"));  // only the literal true ticks
  EXPECT_EQ(ops[2].kind(), DeltaOpKind::insertEmbed);
  EXPECT_EQ(ops[2].embedType(), "image");
  EXPECT_EQ(ops[2].length(), 1u);
  EXPECT_EQ(ops[3].attributes().text("a"), "x\"y");
  EXPECT_EQ(ops[4].kind(), DeltaOpKind::retain);
  EXPECT_EQ(ops[4].count(), 4u);
  // A key whose value is null is present, and raw() gives the JSON text of that value.
  EXPECT_EQ(*ops[4].attributes().raw("b"), "null");
  EXPECT_EQ(ops[5].kind(), DeltaOpKind::remove);
  // An embed counts as one unit, and retain and delete count for the units they cover, which makes
  // 16 in total.
  EXPECT_EQ(delta.length(), 7u + 1 + 1 + 1 + 4 + 2);
}

TEST(NoteDeltaTest, MalformedBodiesReadAsEmpty) {
  // In order: no text, no JSON, an object at the root, a missing bracket, text after the array, a
  // raw control character, a trailing comma, an unknown escape and a number with a leading zero.
  // One such error empties the whole body, even when a valid operation comes before it.
  for (const char* body :
       {"", "not json", "{\"insert\":\"a\\n\"}", "[{\"insert\":\"a\"}", "[{\"insert\":\"a\"}] x",
        "[{\"insert\":\"a\u0001\"}]", "[1,]", "[{\"insert\":\"\\x\"}]", "[01]"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(NoteDelta::tryParse(body).has_value());
    EXPECT_TRUE(NoteDelta::parse(body).empty());
  }
  // Deep nesting is refused, not a stack overflow.
  std::string deep = "[{\"insert\":{\"x\":" + std::string(100000, '[') + "}}]";
  // A parser that called itself for each bracket would need 100000 nested calls here, so reaching
  // this check at all is part of the test.
  EXPECT_TRUE(NoteDelta::parse(deep).empty());
}

TEST(NoteDeltaTest, ChangedOperationsAreWrittenCompactOthersKeepTheirText) {
  NoteDelta delta = NoteDelta::parse(R"([ {"insert" : "a"}, {"insert":"b"} ,{"insert":"\n"}])");
  // Touching the attributes gives up the stored text of this one operation. The first keeps its
  // "insert" : "a" spacing, but the white space between operations is gone from the result.
  delta.mutableOps()[1].mutableAttributes().setBool("b", true);
  // Empty attributes write no "attributes" key at all.
  delta.push(DeltaOp::text("c\n", {}));
  EXPECT_EQ(
      delta.toJson(),
      R"([{"insert" : "a"},{"insert":"b","attributes":{"b":true}},{"insert":"\n"},{"insert":"c\n"}])");

  NoteDelta changes;
  DeltaAttributes bold;
  bold.setBool("b", true);
  changes.push(DeltaOp::retain(3, bold));
  changes.push(DeltaOp::remove(2));
  // Sizes and offsets are written with a decimal point, 320.0, but the quarter turns as the
  // integer 0. The key order is that of the image body in the first test.
  changes.push(DeltaOp::embed(newNoteImageEmbed("data:image/png;base64,AA==")));
  EXPECT_EQ(
      changes.toJson(),
      R"([{"retain":3,"attributes":{"b":true}},{"delete":2},{"insert":{"source_type":"data",)"
      R"("source":"data:image/png;base64,AA==","width_px":320.0,"height_px":220.0,)"
      R"("offset_x":0.0,"offset_y":0.0,"rotation_quarter_turns":0,"_type":"image","_inline":false}}])");
}

TEST(NoteDeltaTest, TextsAreEscapedLikeTheJsonWriter) {
  // The last text has its length spelled out, because a plain literal would end at the nul.
  const std::vector<std::string> texts = {"plain", "quote \" back \\ slash /",
                                          "\b\f\n\r\t\x01\x1f\x7f", "é €  😀",
                                          std::string("nul\0in", 6)};
  for (const std::string& text : texts) {
    std::string ours;
    appendJsonString(ours, text);
    // The JSON library's own writer is the reference, so the two ways of writing a body cannot
    // drift apart in their escapes.
    EXPECT_EQ(ours, dumpJson(OrderedJson(text)));
  }
  std::string repaired;
  // 0xFF never occurs in UTF-8 and is replaced by U+FFFD, the bytes EF BF BD. The literal is split
  // because a hex escape would otherwise take the "b" as another digit.
  appendJsonString(repaired,
                   "a\xFF"
                   "b");
  EXPECT_EQ(repaired,
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST(NoteDeltaTest, AttributesCompareByKeyAndValue) {
  // The same two keys are set in opposite order, and the sets must still compare equal.
  DeltaAttributes a, b;
  a.setBool("b", true);
  a.setText("a", "https://x");
  b.setText("a", "https://x");
  b.setBool("b", true);
  EXPECT_EQ(a, b);
  b.setBool("b", false);
  EXPECT_NE(a, b);
  // The key was set twice, and one erase must leave nothing of it.
  b.erase("b");
  EXPECT_FALSE(b.has("b"));
}

TEST(NotePlainTextTest, PlainTextOfBodies) {
  // An embed adds no text of its own: "one\n", the image and "\ntwo\n" join to "one\n\ntwo\n", and
  // white space at both ends is then trimmed. Elements without a text insert are passed over, and
  // unreadable bodies give an empty text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"([{"insert":"Hello "},{"insert":"world","attributes":{"b":true}},{"insert":"\n"}])",
       "Hello world"},
      {R"([{"insert":"one\n"},{"insert":{"_type":"image","source_type":"data","source":"x"}},)"
       R"({"insert":"\ntwo\n"}])",
       "one\n\ntwo"},
      {"not json", ""},
      {R"({"insert":"a\n"})", ""},
      {R"([5,{"insert":3},{"attributes":{}},{"insert":"  kept \n"}])", "kept"},
  };
  for (const auto& [body, text] : cases)
    EXPECT_EQ(plainTextFromNoteContentJson(body), text) << body;
}

// The search reads bodies without building operations: it must keep exactly the texts the full
// read keeps.
TEST(NotePlainTextTest, InsertedTextAgreesWithTheFullRead) {
  // These are places where a quick scan could differ from the full read: a key given twice, even
  // with another type, a key spelled with an escape, half a surrogate pair, and an "insert" nested
  // in an inner array. Some bodies break only after a valid text, so that text must not be
  // returned before the rest has been checked.
  const std::vector<std::string> bodies = {
      R"([{"insert":"Hello "},{"insert":"world","attributes":{"b":true}},{"insert":"\n"}])",
      R"([{"insert":"a","insert":"b"},{"insert":"c","insert":{"_type":"divider"}}])",
      R"([{"insert":5,"insert":"dropped"},{"insert":"d","insert":7},{"insert":"e","retain":2}])",
      R"([{"retain":3},{"delete":1},{"attributes":{"b":true}},"x",null,[{"insert":"no"}]])",
      "[ {\"\\u0069nsert\" : \"caf\\u00e9 \\ud83d\\ude00 \\ud800x\"} ]",
      R"([{"insert":"a","attributes":{"x":[1,{"y":"z"}]}},{"insert":{"_type":"image","n":[1,2]}}])",
      R"([{"insert":"a"}] x)",
      R"([{"insert":"a"},])",
      R"([{"insert":"a","attributes":{1:2}}])",
      "[{\"insert\":\"a\u0001\"}]",
      "",
      "[]",
      "  [ ]  ",
  };
  for (const std::string& body : bodies) {
    std::string joined;
    // The delta has a name so that it outlives the loop; before C++23 a temporary inside the range
    // expression could be gone before the first pass.
    const NoteDelta delta = NoteDelta::parse(body);
    for (const DeltaOp& op : delta.ops())
      if (op.kind() == DeltaOpKind::insertText) joined += op.text();
    EXPECT_EQ(NoteDelta::insertedText(body), joined) << body;
  }
}

// The whole text goes into one insert, not one for each line as in the Markdown import. A newline
// is added only when the text does not end in one: "a\nb" gains one, "a\n" does not.
TEST(NotePlainTextTest, BodyFromPlainText) {
  EXPECT_EQ(noteContentJsonFromPlainText(""), R"([{"insert":"\n"}])");
  EXPECT_EQ(noteContentJsonFromPlainText("a\nb"), R"([{"insert":"a\nb\n"}])");
  EXPECT_EQ(noteContentJsonFromPlainText("a\n"), R"([{"insert":"a\n"}])");
  EXPECT_EQ(noteContentJsonFromPlainText("\"é\"\t"), "[{\"insert\":\"\\\"é\\\"\\t\\n\"}]");
}

}  // namespace
}  // namespace quorvel::testing
