/*
 * Drives a RichTextController through local edits, formatting, remote changes and undo, and
 * compares the result as plain text or, where attributes matter, as whole documents through
 * sameDocument. Documents are written as delta JSON and parsed by d(); attributes come from
 * attr(). The fixture swaps in a fake clock before a controller is built, so the pause that
 * separates undo steps is made by advancing that clock, not by waiting. Offsets count the newline
 * that closes a line as one position, and line formats sit on that newline.
 */
#include "app/common/rich_text/rich_text_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/common/rich_text/delta_algebra.h"
#include "app/common/time/clock.h"

namespace quorvel::rich_text_controller_test {
namespace {

using namespace std::chrono_literals;

NoteDelta d(std::string_view json) { return NoteDelta::parse(json); }

// The value is raw JSON text, so a string needs its own quotes: "true" sets a boolean, while the
// block type is passed as "ul" with the quotes inside the raw literal.
DeltaAttributes attr(std::string_view key, std::string raw) {
  DeltaAttributes a;
  a.setRaw(key, std::move(raw));
  return a;
}

class RichTextControllerTest : public ::testing::Test {
 protected:
  // The replaced clock is kept and put back in TearDown; otherwise later tests in the same process
  // would run on a clock that moves only when advanced.
  void SetUp() override { previous_ = setClockForTesting(clock_); }
  void TearDown() override { setClockForTesting(previous_); }
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  std::shared_ptr<Clock> previous_;
};

TEST_F(RichTextControllerTest, TypingIsOneUndoStepUntilAPause) {
  RichTextController c;
  int notifications = 0;
  c.addListener([&] { ++notifications; });
  // Each key goes in at the selection start, so the loop relies on replaceText leaving a collapsed
  // cursor behind the inserted text: the offsets are 0, 1 and 2. Gaps of 100 ms keep the three
  // keys in one undo step.
  for (const char* ch : {"h", "e", "y"}) {
    c.replaceText(c.selection().start(), 0, ch);
    clock_->advance(100ms);
  }
  // With the 100 ms from the last loop pass, 1.1 s lie between "y" and "!", enough to start a
  // second undo step.
  clock_->advance(1s);
  c.replaceText(3, 0, "!");
  EXPECT_EQ(c.plainText(), "hey!\n");
  EXPECT_EQ(notifications, 4);

  // Undo brings back the cursor as well as the text: it moves from 4 to 3 here, and redo later
  // takes it to 4 again.
  c.undo();
  EXPECT_EQ(c.plainText(), "hey\n");
  EXPECT_EQ(c.selection(), TextSelection::collapsed(3));
  c.undo();
  EXPECT_EQ(c.plainText(), "\n");
  EXPECT_FALSE(c.canUndo());
  c.redo();
  c.redo();
  EXPECT_EQ(c.plainText(), "hey!\n");
  EXPECT_EQ(c.selection(), TextSelection::collapsed(4));
  EXPECT_FALSE(c.canRedo());
  // A new edit after undo drops the redo steps.
  c.undo();
  c.replaceText(0, 0, "x");
  EXPECT_FALSE(c.canRedo());
}

TEST_F(RichTextControllerTest, FormatToggleAndStyleAtSelection) {
  RichTextController c(d(R"([{"insert":"one two\n"}])"));
  // The selection is a pair of offsets, while replaceText takes an offset and a length.
  c.setSelection({0, 3});
  c.formatSelection(attr("b", "true"));
  EXPECT_TRUE(c.selectionStyle().isTrue("b"));
  EXPECT_FALSE(c.styleAt({0, 5}).has("b"));  // only part of the range is bold
  // A null value removes the attribute. The document must equal the plain original, so no "b":
  // null may stay behind in it.
  c.formatSelection(attr("b", "null"));
  EXPECT_TRUE(sameDocument(c.document(), d(R"([{"insert":"one two\n"}])")))
      << c.document().toJson();
  // Typing continues the style before it; a pending style on a collapsed cursor applies once.
  c.formatText(0, 3, attr("i", "true"));
  c.replaceText(3, 0, "X");
  // The text is now "oneX two" plus its newline, so 8 is the end of the line.
  c.setSelection(TextSelection::collapsed(8));
  // With no range to format, the attribute waits for the next insertion; selectionStyle already
  // reports it although the document has not changed.
  c.formatSelection(attr("u", "true"));
  EXPECT_TRUE(c.selectionStyle().isTrue("u"));
  c.replaceText(8, 0, "Y");
  EXPECT_TRUE(sameDocument(
      c.document(),
      d(R"([{"insert":"oneX","attributes":{"i":true}},{"insert":" two"},{"insert":"Y","attributes":{"u":true}},{"insert":"\n"}])")))
      << c.document().toJson();
}

TEST_F(RichTextControllerTest, LineAttributesGoOnEveryTouchedLine) {
  RichTextController c(d(R"([{"insert":"a\nb\nc\n"}])"));
  c.setSelection({0, 2});  // lines "a" and "b"
  // The block type goes on the newlines at offsets 1 and 3. The selection ends at 2, where "b"
  // starts, and that is enough to touch the second line.
  c.formatSelection(attr("block", R"("ul")"));
  EXPECT_TRUE(sameDocument(
      c.document(),
      d(R"([{"insert":"a"},{"insert":"\n","attributes":{"block":"ul"}},{"insert":"b"},{"insert":"\n","attributes":{"block":"ul"}},{"insert":"c\n"}])")))
      << c.document().toJson();
  EXPECT_EQ(c.selectionStyle().text("block"), "ul");
  // Offset 4 is the start of "c", whose newline has no block type. A style is reported only when
  // the touched lines share it.
  EXPECT_FALSE(c.styleAt({0, 4}).has("block"));
}

// A line format stays with its line; the line a newline opens goes on with a list but not with a
// heading or a tick.
TEST_F(RichTextControllerTest, NewlineKeepsTheLineFormatOnItsLine) {
  struct Case {
    const char* name;
    const char* before;
    size_t at;
    size_t length;
    const char* typed;
    const char* after;
  };
  // In the pasted case, the space at offset 4 goes and "a\nb\nc" comes in. The first typed newline
  // closes "Heada" and takes the heading; the old newline, which now closes "cline", loses it.
  // Splitting "Title" at 2 works the same way, with "Ti" keeping the heading.
  const Case cases[] = {
      {"end of a heading", R"([{"insert":"Title"},{"insert":"\n","attributes":{"heading":1}}])", 5,
       0, "\n",
       R"([{"insert":"Title"},{"insert":"\n","attributes":{"heading":1}},{"insert":"\n"}])"},
      {"middle of a heading", R"([{"insert":"Title"},{"insert":"\n","attributes":{"heading":2}}])",
       2, 0, "\n",
       R"([{"insert":"Ti"},{"insert":"\n","attributes":{"heading":2}},{"insert":"tle\n"}])"},
      {"start of a heading: it moves down with its text",
       R"([{"insert":"Title"},{"insert":"\n","attributes":{"heading":1}}])", 0, 0, "\n",
       R"([{"insert":"\nTitle"},{"insert":"\n","attributes":{"heading":1}}])"},
      {"empty heading line", R"([{"insert":"a\n"},{"insert":"\n","attributes":{"heading":3}}])", 2,
       0, "\n", R"([{"insert":"a\n"},{"insert":"\n","attributes":{"heading":3}},{"insert":"\n"}])"},
      {"ticked item: the new item is not ticked",
       R"([{"insert":"item"},{"insert":"\n","attributes":{"block":"cl","checked":true}}])", 4, 0,
       "\n",
       R"([{"insert":"item"},{"insert":"\n","attributes":{"block":"cl","checked":true}},{"insert":"\n","attributes":{"block":"cl"}}])"},
      {"bullet with alignment goes on",
       R"([{"insert":"one"},{"insert":"\n","attributes":{"block":"ul","alignment":"center"}}])", 3,
       0, "\n",
       R"([{"insert":"one"},{"insert":"\n","attributes":{"block":"ul","alignment":"center"}},{"insert":"\n","attributes":{"block":"ul","alignment":"center"}}])"},
      {"pasted lines over a selection of a heading",
       R"([{"insert":"Head line"},{"insert":"\n","attributes":{"heading":1}}])", 4, 1, "a\nb\nc",
       R"([{"insert":"Heada"},{"insert":"\n","attributes":{"heading":1}},{"insert":"b\ncline\n"}])"},
      {"plain text changes no line",
       R"([{"insert":"T"},{"insert":"\n","attributes":{"heading":1}}])", 1, 0, "x",
       R"([{"insert":"Tx"},{"insert":"\n","attributes":{"heading":1}}])"},
  };
  for (const Case& k : cases) {
    RichTextController c(d(k.before));
    c.replaceText(k.at, k.length, k.typed);
    EXPECT_TRUE(sameDocument(c.document(), d(k.after))) << k.name << ": " << c.document().toJson();
    // One undo must take back both the typed text and the formats moved between newlines, so these
    // belong to the same step.
    c.undo();
    EXPECT_TRUE(sameDocument(c.document(), d(k.before))) << k.name << " undone";
  }
}

TEST_F(RichTextControllerTest, RemoteChangeCarriesTheSelectionAndRestartsHistory) {
  RichTextController c(d(R"([{"insert":"hello world\n"}])"));
  // This edit gives the history something to lose when the remote change arrives.
  c.replaceText(11, 0, "!");
  c.setSelection({7, 9});
  RichTextChange seen;
  // Connected only after the local edit and the selection change, so what it records comes from
  // compose.
  c.signalChange().connect([&](const RichTextChange& change) { seen = change; });
  // The delta has no retain, so its three characters go in at the start. No selection is passed,
  // and the controller shifts the current one by 3, from {7, 9} to {10, 12}.
  c.compose(d(R"([{"insert":">> "}])"), std::nullopt, ChangeSource::remote);
  EXPECT_EQ(c.selection(), (TextSelection{10, 12}));
  EXPECT_TRUE(seen.textChanged && seen.selectionChanged);
  EXPECT_EQ(seen.source, ChangeSource::remote);
  EXPECT_FALSE(c.canUndo());
}

TEST_F(RichTextControllerTest, ADocumentWithoutClosingNewlineGetsOneAndEmbedsCountOne) {
  RichTextController c(d(R"([{"insert":"ab"}])"));
  EXPECT_EQ(c.plainText(), "ab\n");
  c.insertEmbed(1, OrderedJson{{"_type", "image"}});
  // "ab" and the added newline make 3, and the embed adds 1 whatever its JSON holds. The cursor
  // lands behind it, at 2.
  EXPECT_EQ(c.length(), 4u);
  EXPECT_EQ(c.selection(), TextSelection::collapsed(2));
  // The closing newline was added on construction and is not an undo step, so it survives.
  c.undo();
  EXPECT_EQ(c.plainText(), "ab\n");
}

}  // namespace
}  // namespace quorvel::rich_text_controller_test
