/*
 * Checks that the editor's text buffer stays a faithful picture of the controller's document, and
 * that input at the widget changes that document as intended. The tags each character should carry
 * are worked out from the document on their own and compared with those in the buffer, first over
 * random documents and edits, then after typing, pasting, link and check box actions. Keys, clicks
 * and clipboard signals go through GTK, so its handlers run too. A test builds a controller,
 * attaches it with setController() and then acts; positions in the buffer count characters while
 * the controller counts UTF-16 units.
 */
#include "app/ui/components/rich_text/rich_text_editor.h"

#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/common/rich_text/delta_algebra.h"
#include "app/common/time/clock.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/accessibility.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using ui::RichTextEditor;

// Turns on the formatting that happens during typing. Only the typing test passes it; the other
// controllers leave their text as given.
const std::vector<AutoFormat> kAll = {AutoFormat::links, AutoFormat::inlineShortcuts,
                                      AutoFormat::lineShortcuts, AutoFormat::textDirection};

// The tags the model says each buffer character should carry (only attributes that are drawn).
std::vector<std::set<std::string>> expectedTags(const NoteDelta& doc) {
  // Values are compared as raw JSON, so strings keep their quotes. Comparing digits as text needs
  // the length check as well: "10" sorts between "1" and "6" and would otherwise pass as a heading
  // level.
  auto drawn = [](const std::string& key, const std::string& raw, bool line) {
    if (!line)
      return key == "b" || key == "i" || key == "u" || key == "s" || key == "c" || key == "a";
    if (key == "heading") return raw >= "1" && raw <= "6" && raw.size() == 1;
    if (key == "block") return true;
    if (key == "alignment")
      return raw == R"("center")" || raw == R"("right")" || raw == R"("justify")";
    if (key == "direction") return raw == R"("rtl")";
    if (key == "indent") return raw.size() == 1 && raw >= "1" && raw <= "9";
    if (key == "checked") return raw == "true";
    return false;
  };
  std::vector<std::set<std::string>> chars;
  // Index in `chars` of the first character of the line being read; needed because a line's
  // attributes only become known at its newline.
  size_t lineStart = 0;
  for (const DeltaOp& op : doc.ops()) {
    // An embed takes one place in the buffer, so it adds exactly one entry whatever its content.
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
      // Steps by whole UTF-8 characters, to match the buffer's offsets: "😀" is four bytes but one
      // entry.
      at = static_cast<size_t>(g_utf8_next_char(text.data() + at) - text.data());
      std::set<std::string> tags;
      // A newline gets no inline tags, even when its operation carries "b" or a link.
      if (!newline) {
        for (const auto& e : op.attributes().entries())
          if (!isLineAttribute(e.key) && drawn(e.key, e.rawValue, false))
            tags.insert(RichTextEditor::tagName(e.key, e.rawValue, false));
      }
      chars.push_back(tags);
      if (newline) {
        for (const auto& e : op.attributes().entries()) {
          if (!isLineAttribute(e.key) || !drawn(e.key, e.rawValue, true)) continue;
          // The line's attributes are spread back over its characters and the newline itself,
          // which was added just above. For "ab" and a newline with heading 2, entries 0, 1 and 2
          // get the heading's tag. An operation holding several newlines closes one line at each.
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
  // The slice includes a placeholder for each embed, so its positions agree with the offsets used
  // below. The ASSERT checks in this function end only the function; the calling test goes on.
  auto buffer = editor.get_buffer();
  const RichTextController& c = *editor.controller();
  ASSERT_EQ(buffer->get_slice(buffer->begin(), buffer->end(), true).raw(), c.plainText())
      << context;
  auto expected = expectedTags(c.document());
  // Equal lengths are required before the loop, which uses buffer offsets as indices into
  // `expected`.
  ASSERT_EQ(static_cast<size_t>(buffer->get_char_count()), expected.size()) << context;
  for (int i = 0; i < buffer->get_char_count(); ++i) {
    std::set<std::string> actual;
    for (auto& tag : buffer->get_iter_at_offset(i).get_tags()) {
      std::string name = tag->property_name().get_value().raw();
      if (!name.starts_with("margin:")) actual.insert(name);  // the view's own layout
    }
    ASSERT_EQ(actual, expected[i]) << context << " at " << i;
  }
}

// Builds the document as JSON from 0 to 13 pieces and a closing newline, so even the shortest is a
// valid "\n" document. Attributes are drawn independently of the text: a heading can fall on a
// letter and bold on a newline, which are the cases where inline and line rules are easily
// confused.
NoteDelta randomDocument(std::mt19937& rng) {
  // The third entry is a backslash and an n, which becomes a newline only when the JSON is parsed.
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
    // Closes the operation with or without attributes. With bold on "a" the piece reads
    // {"insert":"a","attributes":{"b":true}}.
    std::string tail = attribute.empty() ? "}" : R"(,"attributes":{)" + attribute + "}}";
    if (rng() % 10 == 0)
      json += R"({"insert":{"_type":"other","v":1})" + tail + ",";
    else
      json += std::string(R"({"insert":")") + texts[rng() % 6] + "\"" + tail + ",";
  }
  // Each piece before ends in a comma, so this last one is also what makes the array well formed.
  json += R"({"insert":"\n"}])";
  return NoteDelta::parse(json);
}

// Places one editor in the overlay window's page for real key and mouse events. Controllers are
// made by the tests themselves, since each needs its own document.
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
    // The clock is shared beyond this fixture, so the earlier one is put back for the tests that
    // follow.
    setClockForTesting(previousClock_);
    OverlayWindowTest::TearDown();
  }

  void typeKeys(std::string_view keys) {
    // Goes by characters rather than bytes, and lets events run after each key so that a shortcut
    // set off by one key has taken effect before the next.
    for (gunichar ch : Glib::ustring(std::string(keys))) {
      pressKey(ch == '\n' ? GDK_KEY_Return : gdk_unicode_to_keyval(ch));
      pumpEvents();
    }
  }

  // A press and release at a point of the editor (widget coordinates).
  void click(int x, int y) {
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      // gdk_event_free() releases the event's window, so the event needs a reference of its own.
      // The call is qualified because the text view's own get_window(), which takes a window type,
      // hides the one of Gtk::Widget.
      event->button.window = GDK_WINDOW(g_object_ref(editor_.Gtk::Widget::get_window()->gobj()));
      event->button.x = x;
      event->button.y = y;
      event->button.button = 1;
      event->button.time = GDK_CURRENT_TIME;
      // A new event has no device, and GTK expects pointer events to carry one.
      gdk_event_set_device(
          event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    pumpEvents();
  }

  // The middle of a buffer character, in widget coordinates.
  Gdk::Point pointOf(int offset) {
    Gdk::Rectangle rect;
    // The location is in buffer coordinates; the conversion below accounts for scrolling and
    // margins, so that the point can be given to click().
    editor_.get_iter_location(editor_.get_buffer()->get_iter_at_offset(offset), rect);
    int x = 0, y = 0;
    editor_.buffer_to_window_coords(Gtk::TEXT_WINDOW_WIDGET, rect.get_x() + rect.get_width() / 2,
                                    rect.get_y() + rect.get_height() / 2, x, y);
    return {x, y};
  }

  // Activates the entry through the menu shell, as a user's choice would, without needing the menu
  // under the pointer.
  static void choose(ui::AppMenu& menu, const std::string& action) {
    ASSERT_NE(menu.item(action), nullptr) << action;
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu.menu().gobj()),
                                 GTK_WIDGET(menu.item(action)->gobj()), TRUE);
  }

  RichTextEditor editor_;
  CatalogHolder catalog_{"en"};
  std::shared_ptr<Clock> previousClock_;
};

TEST_F(RichTextEditorTest, RandomDocumentsAndEditsReadBackAsTheModel) {
  // The fixed seed repeats the same documents on every run, and the context strings print the
  // document at which a mismatch appeared.
  std::mt19937 rng(38);
  for (int round = 0; round < 60; ++round) {
    RichTextController controller(randomDocument(rng));
    editor_.setController(&controller);
    expectViewMatchesModel(editor_, "load " + controller.document().toJson());
    // Changes from elsewhere, undo and redo are mirrored into the buffer piece by piece.
    NoteDelta target = randomDocument(rng);
    controller.compose(diffDocuments(controller.document(), target), std::nullopt,
                       ChangeSource::local);
    // Confirms that the model reached the target first; a mismatch in the next check then lies in
    // the view.
    ASSERT_TRUE(sameDocument(controller.document(), target));
    expectViewMatchesModel(editor_, "edit to " + target.toJson());
    controller.undo();
    expectViewMatchesModel(editor_, "undo " + controller.document().toJson());
    controller.redo();
    expectViewMatchesModel(editor_, "redo " + controller.document().toJson());
    // Detaches the editor before this round's controller goes out of scope.
    editor_.setController(nullptr);
  }
}

TEST_F(RichTextEditorTest, TypingFormattingListsShortcutsAndUndoByKeys) {
  RichTextController controller(NoteDelta::parse(kEmptyNoteBody), kAll);
  editor_.setController(&controller);
  editor_.grab_focus();
  pumpEvents();

  // "- " turns the line into a bullet item and Return continues the list. The second Return at the
  // end falls on an empty item, which ends the list, so "bold" is typed on a plain line.
  typeKeys("- one\ntwo\n\n");
  // With nothing selected, Ctrl+B applies to the text typed next.
  pressKey(GDK_KEY_b, GDK_CONTROL_MASK);
  typeKeys("bold");
  EXPECT_TRUE(sameDocument(
      controller.document(),
      NoteDelta::parse(
          R"([{"insert":"one"},{"insert":"\n","attributes":{"block":"ul"}},{"insert":"two"},{"insert":"\n","attributes":{"block":"ul"}},{"insert":"bold","attributes":{"b":true}},{"insert":"\n"}])")))
      << controller.document().toJson();
  expectViewMatchesModel(editor_, "typed");

  // The asterisks are consumed once the closing pair is typed, leaving " x " of the seven
  // characters.
  typeKeys(" **x** ");
  EXPECT_EQ(controller.plainText(), "one\ntwo\nbold x \n");
  expectViewMatchesModel(editor_, "shortcut");

  pressKey(GDK_KEY_BackSpace);
  pumpEvents();
  EXPECT_EQ(controller.plainText(), "one\ntwo\nbold x\n");

  pressKey(GDK_KEY_z, GDK_CONTROL_MASK);  // typing within the grouping window is one step
  pumpEvents();
  // The clock has not moved since the first key, so one undo takes back everything, including the
  // list, the bold and the Backspace.
  EXPECT_EQ(controller.plainText(), "\n");
  expectViewMatchesModel(editor_, "undo");
  pressKey(GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  pumpEvents();
  EXPECT_EQ(controller.plainText(), "one\ntwo\nbold x\n");
  expectViewMatchesModel(editor_, "redo");
  auto buffer = editor_.get_buffer();
  // The caret returns to the end of the typed text: 4 for "one" and its newline, 4 for "two" and
  // its newline, 6 for "bold x".
  EXPECT_EQ(buffer->get_insert()->get_iter().get_offset(), 14);
}

TEST_F(RichTextEditorTest, SelectionAndClipboardCarryPlainText) {
  RichTextController controller(NoteDelta::parse(
      R"([{"insert":"ab","attributes":{"b":true}},{"insert":{"_type":"image"}},{"insert":"😀c\n"}])"));
  editor_.setController(&controller);
  auto buffer = editor_.get_buffer();
  // Buffer offsets count characters, the model UTF-16 units.
  buffer->select_range(buffer->get_iter_at_offset(4), buffer->get_iter_at_offset(1));
  // Characters 1 to 4 are "b", the image and the emoji. The emoji takes two UTF-16 units, so the
  // end at character 4 is unit 5.
  EXPECT_EQ(controller.selection(), (TextSelection{1, 5}));
  g_signal_emit_by_name(editor_.gobj(), "cut-clipboard");
  // The image is cut with the rest but leaves nothing in the plain text. The clipboard is polled
  // because its content arrives through the main loop.
  EXPECT_TRUE(waitUntil([] { return Gtk::Clipboard::get()->wait_for_text() == "b😀"; }));
  EXPECT_EQ(controller.plainText(), "ac\n");
  Gtk::Clipboard::get()->set_text("x\r\ny");
  g_signal_emit_by_name(editor_.gobj(), "paste-clipboard");
  // The Windows line ending comes in as a single newline, at the caret left between "a" and "c" by
  // the cut.
  EXPECT_TRUE(waitUntil([&] { return controller.plainText() == "ax\nyc\n"; }));
  expectViewMatchesModel(editor_, "paste");
}

TEST_F(RichTextEditorTest, LinkPickerOpensCopiesEditsAndRemovesTheWholeLink) {
  // The first link covers offsets 4 to 11 in two pieces, because only "exa" is bold; a space at 11
  // separates it from the second link at 12 to 15. The offsets below rely on this.
  RichTextController controller(NoteDelta::parse(
      R"json([{"insert":"see "},{"insert":"exa","attributes":{"a":"https://a.example","b":true}},{"insert":"mple","attributes":{"a":"https://a.example"}},{"insert":" "},{"insert":"run","attributes":{"a":"javascript:alert(1)"}},{"insert":"\n"}])json"));
  editor_.setController(&controller);
  editor_.setCatalog(&catalog_);
  std::vector<std::string> opened;
  editor_.onOpenLink = [&](const std::string& url) { opened.push_back(url); };
  pumpEvents();

  // A click inside the link opens the picker for the whole link.
  Gdk::Point inside = pointOf(9);
  click(inside.get_x(), inside.get_y());
  auto menu = editor_.linkPicker();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(ui::accessibleName(*menu->item("richText.openLink")), "Open link");
  choose(*menu, "richText.openLink");
  EXPECT_EQ(opened, std::vector<std::string>{"https://a.example"});

  choose(*editor_.showLinkPicker(4), "richText.copyLink");
  EXPECT_TRUE(
      waitUntil([] { return Gtk::Clipboard::get()->wait_for_text() == "https://a.example"; }));

  // Other schemes are never opened.
  menu = editor_.showLinkPicker(13);
  EXPECT_FALSE(menu->item("richText.openLink")->get_sensitive());
  choose(*menu, "richText.openLink");
  // Choosing the disabled entry adds nothing to the one address opened before.
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(editor_.showLinkPicker(0), nullptr);  // no link there

  // Remove takes the address off every piece of the link, and only there; one undo step.
  choose(*editor_.showLinkPicker(6), "richText.removeLink");
  // Bold stays on "exa". "mple" has no attributes left and so joins the space after it into one
  // piece.
  const char* removed =
      R"json([{"insert":"see "},{"insert":"exa","attributes":{"b":true}},{"insert":"mple "},{"insert":"run","attributes":{"a":"javascript:alert(1)"}},{"insert":"\n"}])json";
  EXPECT_TRUE(sameDocument(controller.document(), NoteDelta::parse(removed)))
      << controller.document().toJson();
  expectViewMatchesModel(editor_, "removed");
  controller.undo();
  // A single undo restores the address over both pieces.
  EXPECT_EQ(controller.styleAt({4, 11}).text("a"), "https://a.example");

  // Edit asks for the address; one typed without a scheme is a web address.
  choose(*editor_.showLinkPicker(5), "richText.editLink");
  pumpEvents();
  Gtk::Widget* modal = overlay_.topModal();
  ASSERT_NE(modal, nullptr);
  // Finds the first entry in the dialog, depth first; std::function is used because the lambda
  // calls itself.
  std::function<Gtk::Entry*(Gtk::Widget&)> entryIn = [&](Gtk::Widget& w) -> Gtk::Entry* {
    if (auto* entry = dynamic_cast<Gtk::Entry*>(&w)) return entry;
    if (auto* container = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : container->get_children())
        if (Gtk::Entry* found = entryIn(*child)) return found;
    return nullptr;
  };
  Gtk::Entry* field = entryIn(*modal);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->get_text(), "https://a.example");
  field->set_text(" b.example/x ");
  field->activate();
  pumpEvents();
  EXPECT_EQ(controller.styleAt({4, 11}).text("a"), "https://b.example/x");
  EXPECT_EQ(controller.styleAt({12, 15}).text("a"), "javascript:alert(1)");
  expectViewMatchesModel(editor_, "edited");
}

TEST_F(RichTextEditorTest, ListMarkersNumberRunsAndCheckBoxesTickByClick) {
  RichTextController controller(NoteDelta::parse(
      R"([{"insert":"a"},{"insert":"\n","attributes":{"block":"ol"}},{"insert":"b"},{"insert":"\n","attributes":{"block":"ol"}},{"insert":"c"},{"insert":"\n","attributes":{"block":"ol","indent":1}},{"insert":"d"},{"insert":"\n","attributes":{"block":"ol"}},{"insert":"e"},{"insert":"\n","attributes":{"block":"ul"}},{"insert":"f"},{"insert":"\n","attributes":{"block":"ol"}},{"insert":"g"},{"insert":"\n","attributes":{"indent":1}},{"insert":"h"},{"insert":"\n","attributes":{"block":"cl"}},{"insert":"i"},{"insert":"\n","attributes":{"block":"cl","checked":true}}])"));
  editor_.setController(&controller);
  pumpEvents();

  using Kind = ui::ListMarker::Kind;
  struct Expected {
    Kind kind;
    int number;
    bool checked;
  };
  // "c" is indented and starts its own count at 1, and "d" carries on from "b" with 3. The bullet
  // at "e" ends the run, so "f" starts again at 1.
  const Expected expected[] = {
      {Kind::number, 1, false}, {Kind::number, 2, false},   {Kind::number, 1, false},
      {Kind::number, 3, false}, {Kind::bullet, 0, false},   {Kind::number, 1, false},
      {Kind::none, 0, false},   {Kind::checkbox, 0, false}, {Kind::checkbox, 0, true}};
  for (int line = 0; line < 9; ++line) {
    auto marker = editor_.listMarkerOf(line);
    EXPECT_EQ(marker.kind, expected[line].kind) << line;
    EXPECT_EQ(marker.number, expected[line].number) << line;
    EXPECT_EQ(marker.checked, expected[line].checked) << line;
    EXPECT_EQ(editor_.markerArea(line).has_value(), expected[line].kind != Kind::none) << line;
  }
  // Each indent level moves the text (and its marker) one marker column further.
  Gdk::Rectangle b, c;
  editor_.get_iter_location(editor_.get_buffer()->get_iter_at_offset(2), b);
  editor_.get_iter_location(editor_.get_buffer()->get_iter_at_offset(4), c);
  EXPECT_EQ(c.get_x() - b.get_x(), 28);

  // The markers are painted in their column, and nothing beside a plain line.
  window_.check_resize();  // the text's new size is laid out before painting
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, editor_.get_allocated_width(),
                                             editor_.get_allocated_height());
  {
    auto cr = Cairo::Context::create(surface);
    // Draws into the image directly, so the pixels can be examined without reading the screen. The
    // context is released at the end of the block, before the surface is flushed and read.
    gtk_widget_draw(GTK_WIDGET(editor_.gobj()), cr->cobj());
  }
  surface->flush();
  // Counts pixels that are more than half opaque and dark in the green channel, so opaque black
  // counts and white does not. The area is clipped to the image, and the stride is added in bytes
  // before the cast to 32-bit pixels.
  auto inkIn = [&](int left, int top, int width, int height) {
    int ink = 0;
    const unsigned char* data = surface->get_data();
    for (int y = std::max(top, 0); y < std::min(top + height, surface->get_height()); ++y)
      for (int x = std::max(left, 0); x < std::min(left + width, surface->get_width()); ++x) {
        auto pixel = reinterpret_cast<const uint32_t*>(data + y * surface->get_stride())[x];
        int green = (pixel >> 8) & 0xff;
        if (((pixel >> 24) & 0xff) > 0x80 && green < 0x80) ++ink;
      }
    return ink;
  };
  // One line of each kind of marker: a number, a bullet, an empty box and a ticked box.
  for (int line : {0, 4, 7, 8}) {
    auto area = *editor_.markerArea(line);
    EXPECT_GT(inkIn(area.get_x(), area.get_y(), area.get_width(), area.get_height()), 0) << line;
  }
  auto box = *editor_.markerArea(7);
  Gdk::Point plain = pointOf(12);  // "g": indented, not a list
  // Looks at the check box column in a strip 8 pixels high around the middle of "g", which is
  // indented yet has no marker.
  EXPECT_EQ(inkIn(box.get_x(), plain.get_y() - 4, box.get_width(), 8), 0);

  // A click on a check box ticks it as one undo step; a click on the text does not.
  click(box.get_x() + box.get_width() / 2, box.get_y() + box.get_height() / 2);
  EXPECT_TRUE(controller.lineAttributesAt(14).isTrue("checked"));
  EXPECT_TRUE(editor_.listMarkerOf(7).checked);
  Gdk::Point text = pointOf(14);
  click(text.get_x(), text.get_y());
  EXPECT_TRUE(controller.lineAttributesAt(14).isTrue("checked"));
  auto ticked = *editor_.markerArea(8);
  click(ticked.get_x() + ticked.get_width() / 2, ticked.get_y() + ticked.get_height() / 2);
  // Unticking removes the attribute altogether instead of storing false.
  EXPECT_FALSE(controller.lineAttributesAt(16).has("checked"));
  expectViewMatchesModel(editor_, "ticked");
  // Two undos take back the two box clicks in reverse order; the click on the text in between left
  // no step of its own.
  controller.undo();
  EXPECT_TRUE(controller.lineAttributesAt(16).isTrue("checked"));
  controller.undo();
  EXPECT_FALSE(controller.lineAttributesAt(14).has("checked"));
  EXPECT_FALSE(editor_.listMarkerOf(7).checked);
}

}  // namespace
}  // namespace quorvel::testing
