#include "app/ui/components/rich_text/rich_text_editor.h"

#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/common/rich_text/delta_algebra.h"
#include "app/common/time/clock.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using ui::RichTextEditor;

const std::vector<AutoFormat> kAll = {AutoFormat::links, AutoFormat::inlineShortcuts,
                                      AutoFormat::lineShortcuts, AutoFormat::textDirection};

// The tags the model says each buffer character should carry (only attributes that are drawn).
std::vector<std::set<std::string>> expectedTags(const NoteDelta& doc) {
  auto drawn = [](const std::string& key, const std::string& raw, bool line) {
    if (!line)
      return key == "b" || key == "i" || key == "u" || key == "s" || key == "c" || key == "a";
    if (key == "heading") return raw >= "1" && raw <= "6" && raw.size() == 1;
    if (key == "block") return true;
    if (key == "alignment")
      return raw == R"("center")" || raw == R"("right")" || raw == R"("justify")";
    if (key == "direction") return raw == R"("rtl")";
    if (key == "indent") return raw.size() == 1 && raw >= "1" && raw <= "9";
    return false;
  };
  std::vector<std::set<std::string>> chars;
  size_t lineStart = 0;
  for (const DeltaOp& op : doc.ops()) {
    if (op.kind() == DeltaOpKind::insertEmbed) {
      std::set<std::string> tags;
      for (const auto& e : op.attributes().entries())
        if (drawn(e.key, e.rawValue, false))
          tags.insert(RichTextEditor::tagName(e.key, e.rawValue, false));
      chars.push_back(tags);
      continue;
    }
    const std::string& text = op.text();
    for (size_t at = 0; at < text.size();) {
      bool newline = text[at] == '\n';
      at = static_cast<size_t>(g_utf8_next_char(text.data() + at) - text.data());
      std::set<std::string> tags;
      if (!newline) {
        for (const auto& e : op.attributes().entries())
          if (!isLineAttribute(e.key) && drawn(e.key, e.rawValue, false))
            tags.insert(RichTextEditor::tagName(e.key, e.rawValue, false));
      }
      chars.push_back(tags);
      if (newline) {
        for (const auto& e : op.attributes().entries()) {
          if (!isLineAttribute(e.key) || !drawn(e.key, e.rawValue, true)) continue;
          for (size_t i = lineStart; i < chars.size(); ++i)
            chars[i].insert(RichTextEditor::tagName(e.key, e.rawValue, true));
        }
        lineStart = chars.size();
      }
    }
  }
  return chars;
}

// The buffer's text (embeds as U+FFFC) and each character's tag names.
void expectViewMatchesModel(RichTextEditor& editor, const std::string& context) {
  auto buffer = editor.get_buffer();
  const RichTextController& c = *editor.controller();
  ASSERT_EQ(buffer->get_slice(buffer->begin(), buffer->end(), true).raw(), c.plainText())
      << context;
  auto expected = expectedTags(c.document());
  ASSERT_EQ(static_cast<size_t>(buffer->get_char_count()), expected.size()) << context;
  for (int i = 0; i < buffer->get_char_count(); ++i) {
    std::set<std::string> actual;
    for (auto& tag : buffer->get_iter_at_offset(i).get_tags())
      actual.insert(tag->property_name().get_value().raw());
    ASSERT_EQ(actual, expected[i]) << context << " at " << i;
  }
}

NoteDelta randomDocument(std::mt19937& rng) {
  static const char* texts[] = {"a", "bc", "\\n", "é", "😀", "x y"};
  static const char* attrs[] = {"",
                                R"("b":true)",
                                R"("i":true,"unknown":{"x":1})",
                                R"("a":"https://a.example")",
                                R"("heading":2)",
                                R"("block":"ul","indent":2)",
                                R"("alignment":"center")",
                                R"("direction":"rtl")"};
  std::string json = "[";
  int count = static_cast<int>(rng() % 14);
  for (int i = 0; i < count; ++i) {
    std::string attribute = attrs[rng() % 8];
    std::string tail = attribute.empty() ? "}" : R"(,"attributes":{)" + attribute + "}}";
    if (rng() % 10 == 0)
      json += R"({"insert":{"_type":"other","v":1})" + tail + ",";
    else
      json += std::string(R"({"insert":")") + texts[rng() % 6] + "\"" + tail + ",";
  }
  json += R"({"insert":"\n"}])";
  return NoteDelta::parse(json);
}

class RichTextEditorTest : public OverlayWindowTest {
 protected:
  void SetUp() override {
    OverlayWindowTest::SetUp();
    page_.pack_start(editor_, true, true);
    editor_.show();
    pumpEvents();
    // Time stands still: keystrokes group into one undo step however slow the machine is.
    previousClock_ = setClockForTesting(std::make_shared<FakeClock>());
  }
  void TearDown() override {
    setClockForTesting(previousClock_);
    OverlayWindowTest::TearDown();
  }

  void typeKeys(std::string_view keys) {
    for (gunichar ch : Glib::ustring(std::string(keys))) {
      pressKey(ch == '\n' ? GDK_KEY_Return : gdk_unicode_to_keyval(ch));
      pumpEvents();
    }
  }

  RichTextEditor editor_;
  std::shared_ptr<Clock> previousClock_;
};

TEST_F(RichTextEditorTest, RandomDocumentsAndEditsReadBackAsTheModel) {
  std::mt19937 rng(38);
  for (int round = 0; round < 60; ++round) {
    RichTextController controller(randomDocument(rng));
    editor_.setController(&controller);
    expectViewMatchesModel(editor_, "load " + controller.document().toJson());
    // Changes from elsewhere, undo and redo are mirrored into the buffer piece by piece.
    NoteDelta target = randomDocument(rng);
    controller.compose(diffDocuments(controller.document(), target), std::nullopt,
                       ChangeSource::local);
    ASSERT_TRUE(sameDocument(controller.document(), target));
    expectViewMatchesModel(editor_, "edit to " + target.toJson());
    controller.undo();
    expectViewMatchesModel(editor_, "undo " + controller.document().toJson());
    controller.redo();
    expectViewMatchesModel(editor_, "redo " + controller.document().toJson());
    editor_.setController(nullptr);
  }
}

TEST_F(RichTextEditorTest, TypingFormattingListsShortcutsAndUndoByKeys) {
  RichTextController controller(NoteDelta::parse(kEmptyNoteBody), kAll);
  editor_.setController(&controller);
  editor_.grab_focus();
  pumpEvents();

  typeKeys("- one\ntwo\n\n");
  pressKey(GDK_KEY_b, GDK_CONTROL_MASK);
  typeKeys("bold");
  EXPECT_TRUE(sameDocument(
      controller.document(),
      NoteDelta::parse(
          R"([{"insert":"one"},{"insert":"\n","attributes":{"block":"ul"}},{"insert":"two"},{"insert":"\n","attributes":{"block":"ul"}},{"insert":"bold","attributes":{"b":true}},{"insert":"\n"}])")))
      << controller.document().toJson();
  expectViewMatchesModel(editor_, "typed");

  typeKeys(" **x** ");
  EXPECT_EQ(controller.plainText(), "one\ntwo\nbold x \n");
  expectViewMatchesModel(editor_, "shortcut");

  pressKey(GDK_KEY_BackSpace);
  pumpEvents();
  EXPECT_EQ(controller.plainText(), "one\ntwo\nbold x\n");

  pressKey(GDK_KEY_z, GDK_CONTROL_MASK);  // typing within the grouping window is one step
  pumpEvents();
  EXPECT_EQ(controller.plainText(), "\n");
  expectViewMatchesModel(editor_, "undo");
  pressKey(GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  pumpEvents();
  EXPECT_EQ(controller.plainText(), "one\ntwo\nbold x\n");
  expectViewMatchesModel(editor_, "redo");
  auto buffer = editor_.get_buffer();
  EXPECT_EQ(buffer->get_insert()->get_iter().get_offset(), 14);
}

TEST_F(RichTextEditorTest, SelectionAndClipboardCarryPlainText) {
  RichTextController controller(NoteDelta::parse(
      R"([{"insert":"ab","attributes":{"b":true}},{"insert":{"_type":"image"}},{"insert":"😀c\n"}])"));
  editor_.setController(&controller);
  auto buffer = editor_.get_buffer();
  // Buffer offsets count characters, the model UTF-16 units.
  buffer->select_range(buffer->get_iter_at_offset(4), buffer->get_iter_at_offset(1));
  EXPECT_EQ(controller.selection(), (TextSelection{1, 5}));
  g_signal_emit_by_name(editor_.gobj(), "cut-clipboard");
  EXPECT_TRUE(waitUntil([] { return Gtk::Clipboard::get()->wait_for_text() == "b😀"; }));
  EXPECT_EQ(controller.plainText(), "ac\n");
  Gtk::Clipboard::get()->set_text("x\r\ny");
  g_signal_emit_by_name(editor_.gobj(), "paste-clipboard");
  EXPECT_TRUE(waitUntil([&] { return controller.plainText() == "ax\nyc\n"; }));
  expectViewMatchesModel(editor_, "paste");
}

}  // namespace
}  // namespace quorvel::testing
