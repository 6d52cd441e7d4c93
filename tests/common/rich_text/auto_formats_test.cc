/*
 * Types text into a RichTextController key by key and checks what the automatic formats make of
 * it: line shortcuts, inline marks, links and text direction. The helper feeds single characters
 * because the formats react to the state of the document after a key, such as the space that
 * completes "- ". Results are compared as documents in the delta form, where line formats sit on
 * the newline. A last test checks which links may be opened.
 */
#include "app/common/rich_text/auto_formats.h"

#include <gtest/gtest.h>

#include "app/common/rich_text/delta_algebra.h"
#include "app/common/rich_text/rich_text_controller.h"
#include "app/common/text/utf8.h"

namespace quorvel {
namespace {

const std::vector<AutoFormat> kAll = {AutoFormat::links, AutoFormat::inlineShortcuts,
                                      AutoFormat::lineShortcuts, AutoFormat::textDirection};

// Types `keys` one character at a time at the cursor.
void type(RichTextController& c, std::string_view keys) {
  // nextCodePoint moves `at` past one whole UTF-8 character, so the Hebrew row is typed letter by
  // letter and not in broken halves.
  for (size_t at = 0; at < keys.size();) {
    size_t from = at;
    nextCodePoint(keys, at);
    // The cursor is read again for each key, since a shortcut can remove its marker and so move
    // it. The 0 means that no text is replaced.
    c.typeText(c.selection().start(), 0, keys.substr(from, at - from));
  }
}

struct TypingCase {
  const char* keys;
  const char* expected;
};

TEST(AutoFormatsTest, TypedShortcutsAndLinks) {
  const TypingCase cases[] = {
      {"- a", R"([{"insert":"a"},{"insert":"\n","attributes":{"block":"ul"}}])"},
      {"12. a", R"([{"insert":"a"},{"insert":"\n","attributes":{"block":"ol"}}])"},
      {"[] a", R"([{"insert":"a"},{"insert":"\n","attributes":{"block":"cl"}}])"},
      {"> a", R"([{"insert":"a"},{"insert":"\n","attributes":{"block":"quote"}}])"},
      {"### a", R"([{"insert":"a"},{"insert":"\n","attributes":{"heading":3}}])"},
      {"```", R"([{"insert":"\n","attributes":{"block":"code"}}])"},
      {"[ ] a", R"([{"insert":"a"},{"insert":"\n","attributes":{"block":"cl"}}])"},
      // Every line shortcut works on the line that Enter opens below a heading.
      {"# T\n- a\nb",
       R"([{"insert":"T"},{"insert":"\n","attributes":{"heading":1}},{"insert":"a"},{"insert":"\n","attributes":{"block":"ul"}},{"insert":"b"},{"insert":"\n","attributes":{"block":"ul"}}])"},
      {"## T\n1. a",
       R"([{"insert":"T"},{"insert":"\n","attributes":{"heading":2}},{"insert":"a"},{"insert":"\n","attributes":{"block":"ol"}}])"},
      {"# T\n[ ] a",
       R"([{"insert":"T"},{"insert":"\n","attributes":{"heading":1}},{"insert":"a"},{"insert":"\n","attributes":{"block":"cl"}}])"},
      {"# T\n> a",
       R"([{"insert":"T"},{"insert":"\n","attributes":{"heading":1}},{"insert":"a"},{"insert":"\n","attributes":{"block":"quote"}}])"},
      {"# T\n# U",
       R"([{"insert":"T"},{"insert":"\n","attributes":{"heading":1}},{"insert":"U"},{"insert":"\n","attributes":{"heading":1}}])"},
      {"x - a", R"([{"insert":"x - a\n"}])"},  // only at a line's start
      {"####### a", R"([{"insert":"####### a\n"}])"},
      {"a **b c** d",
       R"([{"insert":"a "},{"insert":"b c","attributes":{"b":true}},{"insert":" d\n"}])"},
      {"*i*x", R"([{"insert":"i","attributes":{"i":true}},{"insert":"x\n"}])"},
      {"~~s~~", R"([{"insert":"s","attributes":{"s":true}},{"insert":"\n"}])"},
      {"`c`", R"([{"insert":"c","attributes":{"c":true}},{"insert":"\n"}])"},
      {"2 * 3 * 4", R"([{"insert":"2 * 3 * 4\n"}])"},  // spaces inside the markers
      {"snake_case_name", R"([{"insert":"snake_case_name\n"}])"},
      {"see https://a.example/x. ",
       R"([{"insert":"see "},{"insert":"https://a.example/x","attributes":{"a":"https://a.example/x"}},{"insert":". \n"}])"},
      {"www.a.example\n",
       R"([{"insert":"www.a.example","attributes":{"a":"https://www.a.example"}},{"insert":"\n\n"}])"},
      {"javascript:alert(1) ", R"([{"insert":"javascript:alert(1) \n"}])"},
      {"שלום", R"([{"insert":"שלום"},{"insert":"\n","attributes":{"direction":"rtl"}}])"},
  };
  for (const auto& c : cases) {
    // A fresh controller per row keeps text, cursor and formats of one case out of the next.
    RichTextController controller(NoteDelta::parse(kEmptyNoteBody), kAll);
    type(controller, c.keys);
    EXPECT_TRUE(sameDocument(controller.document(), NoteDelta::parse(c.expected)))
        << c.keys << " -> " << controller.document().toJson();
  }
}

TEST(AutoFormatsTest, EnterContinuesAListAndLeavesItOnAnEmptyItem) {
  RichTextController c(NoteDelta::parse(kEmptyNoteBody), kAll);
  // The third Enter falls on an empty item and takes away its list format without adding a line.
  // The initial newline plus three Enters would make four lines; the result has three.
  type(c, "- one\ntwo\n\nafter");
  EXPECT_TRUE(sameDocument(
      c.document(),
      NoteDelta::parse(
          R"([{"insert":"one"},{"insert":"\n","attributes":{"block":"ul"}},{"insert":"two"},{"insert":"\n","attributes":{"block":"ul"}},{"insert":"after\n"}])")))
      << c.document().toJson();
}

TEST(AutoFormatsTest, WithoutFormatsTypingIsPlain) {
  // Built without a format list, so markers and the address stay as text in a single operation.
  RichTextController c;
  type(c, "- **a** https://x.example ");
  EXPECT_EQ(c.document().toJson(), R"([{"insert":"- **a** https://x.example \n"}])");
}

TEST(AutoFormatsTest, OnlyWebAndMailLinksOpen) {
  // The scheme is matched without regard to case.
  for (const char* url : {"http://a", "HTTPS://a.example", "mailto:x@y"})
    EXPECT_TRUE(isOpenableLink(url)) << url;
  // "mailto:" with no address after it is refused too.
  for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "mailto:", "ftp://a", ""})
    EXPECT_FALSE(isOpenableLink(url)) << url;
}

}  // namespace
}  // namespace quorvel
