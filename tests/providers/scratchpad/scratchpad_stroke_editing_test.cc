/*
 * Exercises the state behind a stroke drawing: the pen, strokes being drawn or erased, undo and
 * clear, and whether anything changed and can be stored. Pointer positions come in canvas pixels
 * together with the canvas size and are kept as fractions from 0 to 1. A stroke runs through
 * start, optional updates and end; cancel in place of end takes back what the drag did. The last
 * test drives the editor through the canvas's gesture recognizer, the others call the code
 * directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/layout/stroke_canvas_gesture.h"
#include "app/providers/scratchpad/scratchpad_stroke_editing.h"

namespace quorvel::testing {
namespace {

using layout::StrokeCanvasGesture;
using layout::StrokePointerKind;

ScratchpadStroke line(std::string id, double y, int64_t color = 0xFF24292F, double width = 4.4) {
  return ScratchpadStroke{std::move(id), color, width, {{0.1, y}, {0.9, y}}};
}

// The fixed clock makes ids predictable: a stroke drawn here gets the id 1700000000123456. The
// false after handwriting selects the light theme.
ScratchpadStrokeEditing editing(std::vector<ScratchpadStroke> strokes = {}, std::string text = {},
                                bool handwriting = false) {
  return ScratchpadStrokeEditing(std::move(strokes), std::move(text), handwriting, false,
                                 [] { return int64_t{1700000000123456}; });
}

TEST(ScratchpadStrokeEditingTest, ATapOnTheCanvasMakesAOnePointStrokeWithThePen) {
  auto editor = editing();
  editor.setWidth(6);
  editor.selectColor(0xFF4CAF50);
  editor.start(300, 100, 600, 400);
  EXPECT_TRUE(editor.hasUnsavedChanges(""));
  editor.end();
  ASSERT_EQ(editor.strokes()->size(), 1u);
  // 300 of 600 and 100 of 400 give the point (0.5, 0.25); the id is the clock's value as text.
  EXPECT_EQ(editor.strokes()->front(),
            (ScratchpadStroke{"1700000000123456", 0xFF4CAF50, 6, {{0.5, 0.25}}}));
  EXPECT_TRUE(editor.liveStroke().empty());
  EXPECT_TRUE(editor.storable());
}

TEST(ScratchpadStrokeEditingTest, PositionsAreClampedFractionsOfTheCanvas) {
  // -5 lies off the canvas and becomes 0; 450 / 400 = 1.125 is cut to 1.
  EXPECT_EQ(normalizedCanvasPoint(-5, 450, 600, 400), (ScratchpadPoint{0, 1}));
  EXPECT_EQ(normalizedCanvasPoint(150, 100, 600, 400), (ScratchpadPoint{0.25, 0.25}));
  // A canvas without a size gives (0, 0) instead of the result of a division by zero.
  EXPECT_EQ(normalizedCanvasPoint(150, 100, 0, 0), (ScratchpadPoint{0, 0}));
}

TEST(ScratchpadStrokeEditingTest, ChangesAreComparedWithoutIdsAndWithTrimmedTexts) {
  const std::vector<ScratchpadStroke> two = {line("a", 0.2), line("b", 0.6)};
  // strokes and text are what the block opens with, act edits it, and typed is the text at the
  // time of the comparison.
  struct Case {
    const char* what;
    std::vector<ScratchpadStroke> strokes;
    std::string text;
    std::function<void(ScratchpadStrokeEditing&)> act;
    std::string typed;
    bool changed;
    bool storable;
  };
  // A block that came with strokes stays storable even when cleared, while a new one without
  // strokes is not, whatever its text.
  const Case cases[] = {
      {"a new drawing left empty", {}, "", [](auto&) {}, "", false, false},
      {"a new handwriting with text only", {}, "", [](auto&) {}, "note", true, false},
      {"a block opened and closed", two, "note", [](auto&) {}, "note", false, true},
      {"only the text's blanks changed", two, "note", [](auto&) {}, "  note\n", false, true},
      {"the text changed", two, "note", [](auto&) {}, "notes", true, true},
      {"undo of a stored stroke", two, "", [](auto& e) { e.undo(); }, "", true, true},
      {"everything cleared", two, "", [](auto& e) { e.clear(); }, "", true, true},
      {"a stroke being drawn", two, "", [](auto& e) { e.start(1, 1, 10, 10); }, "", true, true},
      {"the same strokes with new ids",
       two, "",
       [](auto& e) {
         e.clear();
         e.selectColor(0xFF24292F);
         for (double y : {0.2, 0.6}) {
           // Pixels 1 to 9 of 10 give 0.1 to 0.9, the points line() makes, so the redrawn strokes
           // differ from the stored ones in their ids alone.
           e.start(1, y * 10, 10, 10);
           e.update(9, y * 10, 10, 10);
           e.end();
         }
       },
       "", false, true},
  };
  for (const Case& c : cases) {
    auto editor = editing(c.strokes, c.text, true);
    // A handwriting pen starts at 2.6; without the width that line() uses, the redrawn strokes
    // would count as a change.
    editor.setWidth(4.4);
    c.act(editor);
    EXPECT_EQ(editor.hasUnsavedChanges(c.typed), c.changed) << c.what;
    EXPECT_EQ(editor.storable(), c.storable) << c.what;
  }
}

TEST(ScratchpadStrokeEditingTest, UndoRemovesTheLastStrokeEvenOneTheBlockCameWith) {
  auto editor = editing({line("a", 0.2), line("b", 0.6)});
  EXPECT_TRUE(editor.canUndo());
  editor.undo();
  ASSERT_EQ(editor.strokes()->size(), 1u);
  EXPECT_EQ(editor.strokes()->front().id, "a");
  editor.clear();
  EXPECT_FALSE(editor.canUndo());
  EXPECT_FALSE(editor.canClear());
}

TEST(ScratchpadStrokeEditingTest, ThePenStartsDarkOnALightThemeAndWhiteOnADarkOne) {
  EXPECT_EQ(ScratchpadStrokeEditing({}, "", false, false).color(), 0xFF24292F);
  EXPECT_EQ(ScratchpadStrokeEditing({}, "", false, true).color(), 0xFFFFFFFF);
  EXPECT_EQ(ScratchpadStrokeEditing({}, "", true, false).width(), 2.6);
  EXPECT_EQ(ScratchpadStrokeEditing({}, "", false, false).width(), 4.4);
  auto editor = editing();
  editor.setEraser(true);
  // Choosing a colour also puts the eraser away.
  editor.selectColor(0xFFF48FB1);
  EXPECT_FALSE(editor.eraser());
  EXPECT_EQ(editor.color(), 0xFFF48FB1);
}

// The canvas's gesture wired to the editor as the dialog wires them.
TEST(ScratchpadStrokeEditingTest, ASecondFingerDuringAnEraserDragBringsTheErasedStrokesBack) {
  auto editor = editing({line("a", 0.2), line("b", 0.5), line("c", 0.8)});
  // Holds the list itself, so the comparisons below ask for the same list and not merely for equal
  // strokes.
  const ScratchpadStrokeList before = editor.strokes();
  StrokeCanvasGesture gesture({
      .start = [&](layout::CanvasPosition p) { editor.start(p.x, p.y, 600, 400); },
      .update = [&](layout::CanvasPosition p) { editor.update(p.x, p.y, 600, 400); },
      .end = [&] { editor.end(); },
      .cancel = [&] { editor.cancel(); },
      .scroll = [](double) {},
  });
  editor.setEraser(true);
  gesture.down(1, StrokePointerKind::touch, {300, 20});
  // At x 0.5 the drag goes down from 0.1 to 0.95 in steps of 0.05 and so crosses the strokes at
  // 0.2, 0.5 and 0.8.
  for (double y = 40; y <= 380; y += 20) gesture.move(1, {300, y});
  EXPECT_TRUE(editor.strokes()->empty());
  gesture.down(2, StrokePointerKind::touch, {100, 300});
  EXPECT_EQ(editor.strokes(), before);
  gesture.up(1);
  gesture.up(2);

  // The same drag, ended: the strokes stay erased; erasing nothing keeps the very same list.
  gesture.down(1, StrokePointerKind::mouse, {300, 20});
  // The press at 20 / 400 = 0.05 is 0.15 away from the nearest stroke, too far to erase it.
  const ScratchpadStrokeList untouched = editor.strokes();
  EXPECT_EQ(untouched, before);
  for (double y = 40; y <= 380; y += 20) gesture.move(1, {300, y});
  gesture.up(1);
  EXPECT_TRUE(editor.strokes()->empty());
  EXPECT_TRUE(editor.hasUnsavedChanges(""));
}

}  // namespace
}  // namespace quorvel::testing
