/*
 * Checks the hints of empty text fields by comparing drawings, not by asking the widget for its
 * text. A test adds a field to the page, which also focuses it, keeps the pixels without a hint,
 * sets one and expects other pixels. Once the field holds text, clearing the hint must change
 * nothing.
 */
#include <gtkmm.h>

#include <string>

#include "app/ui/components/common/field_hints.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;

// Fields on the page, drawn as the screen shows them.
class FieldHintsTest : public OverlayWindowTest {
 protected:
  void SetUp() override {
    OverlayWindowTest::SetUp();
    // A blinking caret would make two drawings of the same field differ.
    Gtk::Settings::get_default()->property_gtk_cursor_blink() = false;
    showHintsWhileFocused();
  }

  // The field has to be shown and the window focused before it can take the focus, hence the order
  // and the two rounds of events. A failed ASSERT leaves this function but not the test that
  // called it.
  void add(Gtk::Widget& field) {
    field.set_size_request(300, 60);
    page_.pack_start(field, false, false);
    field.show();
    pumpEvents();
    focusWindow();
    field.grab_focus();
    pumpEvents();
    ASSERT_TRUE(field.has_focus());
  }
};

TEST_F(FieldHintsTest, AnEntryShowsItsHintWhileEmptyAndFocusedUntilSomethingIsTyped) {
  Gtk::Entry entry;
  add(entry);
  const std::string bare = drawnPixels(entry);
  entry.set_placeholder_text("Search everything");
  EXPECT_NE(drawnPixels(entry), bare) << "no hint in the focused empty field";

  entry.set_text("x");
  const std::string typed = drawnPixels(entry);
  entry.set_placeholder_text("");
  EXPECT_EQ(drawnPixels(entry), typed) << "the hint stayed over typed text";
}

TEST_F(FieldHintsTest, ATextViewShowsItsHintWhileEmpty) {
  Gtk::TextView view;
  add(view);
  const std::string bare = drawnPixels(view);
  setTextViewHint(view, "Start typing here...");
  const std::string hinted = drawnPixels(view);
  EXPECT_NE(hinted, bare) << "no hint in the focused empty text";
  setTextViewHint(view, "Beginnen Sie hier zu schreiben...");
  // Compared with the first hint's drawing, not the bare one, so a view that kept the old hint
  // would fail.
  EXPECT_NE(drawnPixels(view), hinted) << "a new hint's text is not shown";

  view.get_buffer()->set_text("x");
  pumpEvents();
  const std::string typed = drawnPixels(view);
  setTextViewHint(view, "");
  EXPECT_EQ(drawnPixels(view), typed) << "the hint stayed over typed text";
}

}  // namespace
}  // namespace quorvel::testing
