// The stroke editor opened from the scratchpad page: drawing through the canvas's gesture, the
// toolbar, leaving with and without changes, the sketch cards it makes, and keyboard reach.
#include <gmock/gmock.h>
#include <gtkmm.h>

#include "app/common/async/spawn.h"

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/detail_sheet_frame.h"
#include "app/ui/views/scratchpad/scratchpad_sketch_card.h"
#include "app/ui/views/scratchpad/scratchpad_stroke_editor.h"
#include "app/ui/views/scratchpad/scratchpad_view.h"
#include "tests/ui/scratchpad/scratchpad_ui_fixture.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;
using layout::StrokePointerKind;

// Opens the stroke editor from a real scratchpad view and follows a drawing from pointer input to
// the stored block and the card that shows it. A test calls startScratchpad(), then show(), then
// open(). Strokes go in through the canvas's gesture object, and closing the editor is what stores
// them. Storing can finish after the dialog has gone, so tests wait for the block before they read
// it. The last test needs no editor: it drives the painter directly on an image surface.
class ScratchpadStrokeEditorTest : public ScratchpadUiTest {
 protected:
  // The view holds a reference to the scratchpad holder, so it is taken off the page and destroyed
  // before the base class tears down.
  void TearDown() override {
    if (view_) page_.remove(*view_);
    view_.reset();
    ScratchpadUiTest::TearDown();
  }
  ScratchpadView& show() {
    view_ = std::make_unique<ScratchpadView>(ScratchpadViewServices{*scratchpad_, catalog_});
    page_.pack_start(*view_, true, true);
    // The tests check which widget has the focus, so the window is given it before an editor is
    // opened.
    focusWindow();
    settle();
    return *view_;
  }
  // Searches the dialog that is open now, so a call after a card's edit button returns the new
  // editor and not the one closed before.
  ScratchpadStrokeEditor& editor() {
    auto* found = modal() ? findInTree<ScratchpadStrokeEditor>(*modal()) : nullptr;
    EXPECT_NE(found, nullptr);
    return *found;
  }
  ScratchpadStrokeEditor& open(ScratchpadAddAction action) {
    view_->runAddAction(action);
    settle();
    return editor();
  }
  // A mouse drag across the canvas at a height, as fractions of it.
  static void drag(ScratchpadStrokeEditor& editor, double y, StrokePointerKind kind = StrokePointerKind::mouse) {
    // The size is read at the time of the call, so the canvas must already be laid out; at width 0
    // all points would share one x. On a 600 by 400 canvas with y 0.5, the press is at (60, 200)
    // and the moves run from x 120 to 540.
    StrokeCanvas& canvas = editor.canvas();
    const double w = canvas.get_allocated_width();
    const double h = canvas.get_allocated_height();
    canvas.gesture().down(1, kind, {0.1 * w, y * h});
    for (double x = 0.2; x <= 0.9; x += 0.1) canvas.gesture().move(1, {x * w, y * h});
    canvas.gesture().up(1);
  }
  // Does not check that the dialog has gone, because closing may bring up the discard question
  // instead.
  void close(ScratchpadStrokeEditor& editor) {
    findInTree<DetailSheetCloseButton>(editor)->tap();
    settle();
  }
  std::vector<ScratchpadBlock> blocks() { return scratchpad_->currentPage()->activeBlocks(); }
  // An index past the shown blocks throws from at(), while a card of another kind gives null.
  ScratchpadSketchCard* card(size_t index) {
    return dynamic_cast<ScratchpadSketchCard*>(view_->cardFor(view_->shownBlockIds().at(index)));
  }

  std::unique_ptr<ScratchpadView> view_;
};

TEST_F(ScratchpadStrokeEditorTest, ADrawingMadeInTheEditorBecomesACardThatTellsItsStrokes) {
  startScratchpad({"A"});
  show();
  ScratchpadStrokeEditor& drawing = open(ScratchpadAddAction::drawing);
  // The canvas gets its size from layout, and both the ratio check and the drags depend on it.
  ASSERT_TRUE(waitUntil([&] { return drawing.canvas().get_allocated_width() > 0; }));
  // 3 : 2, as wide as the body.
  EXPECT_NEAR(drawing.canvas().get_allocated_height(),
              drawing.canvas().get_allocated_width() * 2.0 / 3.0, 1);
  EXPECT_EQ(drawing.textField(), nullptr);
  EXPECT_EQ(drawing.recognitionNote(), nullptr);
  EXPECT_FALSE(drawing.undoButton().get_sensitive());
  drag(drawing, 0.3);
  drag(drawing, 0.6);
  // A tap: a one-point stroke.
  drawing.canvas().gesture().down(1, StrokePointerKind::mouse, {20, 20});
  drawing.canvas().gesture().up(1);
  EXPECT_TRUE(drawing.undoButton().get_sensitive());
  EXPECT_TRUE(drawing.clearButton().get_sensitive());
  close(drawing);
  ASSERT_TRUE(modalGone());
  // The dialog may close before the block has been stored, so its disappearance alone is not
  // enough to go on.
  ASSERT_TRUE(waitUntil([&] { return blocks().size() == 1; }));
  const ScratchpadBlock block = blocks()[0];
  EXPECT_EQ(block.type, ScratchpadBlockType::drawing);
  // Two drags and one tap make three strokes, kept in the order they were drawn.
  ASSERT_EQ(block.strokes.size(), 3u);
  // The toolbar has not been touched, so this is the width a new drawing starts with, and the next
  // line checks its starting colour.
  EXPECT_EQ(block.strokes[0].width, 4.4);
  EXPECT_EQ(block.strokes[0].colorValue, 0xFF24292F);
  EXPECT_EQ(block.strokes[2].points.size(), 1u);
  settle();
  ScratchpadSketchCard* shown = card(0);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(accessibleName(*shown), "Draw");
  EXPECT_STREQ(atk_object_get_description(shown->get_accessible()->gobj()), "3 strokes");

  // Edited: undo takes the tap back.
  shown->editButton().clicked();
  settle();
  ScratchpadStrokeEditor& again = editor();
  // The editor starts from the stored strokes, and undo works on them even though they were drawn
  // in an earlier session: it takes off the last one, leaving two.
  EXPECT_EQ(again.editing().strokes()->size(), 3u);
  again.undoButton().clicked();
  EXPECT_TRUE(again.hasChanges());
  close(again);
  ASSERT_TRUE(modalGone());
  ASSERT_TRUE(waitUntil([&] { return blocks()[0].strokes.size() == 2; }));
  settle();
  // The card is looked up again, since the edit may have replaced the one found earlier.
  EXPECT_STREQ(atk_object_get_description(card(0)->get_accessible()->gobj()), "2 strokes");
}

TEST_F(ScratchpadStrokeEditorTest, LeavingAsksOnlyWhenTextWouldBeLostAndKeepsUnchangedBlocks) {
  startScratchpad({"A"});
  show();
  // A new drawing left empty: closes without a question and adds nothing.
  close(open(ScratchpadAddAction::drawing));
  EXPECT_TRUE(modalGone());

  // Handwriting with text only: the discard question, and no block.
  ScratchpadStrokeEditor& writing = open(ScratchpadAddAction::handwriting);
  ASSERT_NE(writing.textField(), nullptr);
  EXPECT_TRUE(writing.textField()->has_focus());
  // The text is typed: the editor says that nothing reads the handwriting here.
  ASSERT_NE(writing.recognitionNote(), nullptr);
  EXPECT_TRUE(writing.recognitionNote()->get_visible());
  EXPECT_EQ(writing.recognitionNote()->get_text(), l10n().scratchpadHandwritingUnavailable());
  writing.textField()->get_buffer()->set_text("note");
  close(writing);
  // Text without a stroke does not make a block, so closing would lose it; the question is
  // confirmed here to let it go.
  press(l10n().discardChangesConfirm());
  EXPECT_TRUE(modalGone());
  EXPECT_TRUE(blocks().empty());

  // Handwriting with a stroke and text: stored with the trimmed text, ruled.
  ScratchpadStrokeEditor& written = open(ScratchpadAddAction::handwriting);
  // Handwriting starts with a thinner pen than the 4.4 of a drawing.
  EXPECT_EQ(written.editing().width(), 2.6);
  drag(written, 0.2, StrokePointerKind::stylus);
  written.textField()->get_buffer()->set_text("  milk \n");
  close(written);
  // With a stroke present the text is stored along with it, so the editor closes without a
  // question.
  ASSERT_TRUE(modalGone());
  ASSERT_TRUE(waitUntil([&] { return blocks().size() == 1; }));
  EXPECT_EQ(blocks()[0].type, ScratchpadBlockType::handwriting);
  EXPECT_EQ(blocks()[0].text, "milk");

  // Opened and closed unchanged: nothing is stored.
  const DateTime updated = blocks()[0].updatedAt;
  settle();
  card(0)->editButton().clicked();
  settle();
  EXPECT_EQ(editor().textField()->get_buffer()->get_text(), "milk");
  close(editor());
  ASSERT_TRUE(modalGone());
  settle();
  EXPECT_EQ(blocks()[0].updatedAt, updated);
}

TEST_F(ScratchpadStrokeEditorTest, TheToolbarPicksThePenAndEveryControlIsNamedAndReachedByTab) {
  startScratchpad({"A"});
  show();
  ScratchpadStrokeEditor& drawing = open(ScratchpadAddAction::drawing);
  // The focus is checked only once the editor is on screen and the pending events have run.
  ASSERT_TRUE(waitUntil([&] { return drawing.get_mapped(); }));
  pumpEvents();
  EXPECT_TRUE(drawing.canvas().has_focus());
  const auto dots = drawing.colorDots();
  ASSERT_EQ(dots.size(), 10u);
  EXPECT_TRUE(dots[0]->get_active());
  EXPECT_EQ(accessibleName(*dots[0]), "Black");
  EXPECT_EQ(accessibleName(drawing.canvas()), "Drawing canvas");
  EXPECT_EQ(accessibleName(drawing.widthSlider()), "Stroke width");
  EXPECT_EQ(accessibleName(drawing.eraserButton()), "Eraser");
  EXPECT_EQ(accessibleName(drawing.undoButton()), "Undo");
  EXPECT_EQ(accessibleName(drawing.clearButton()), "Clear");

  drawing.eraserButton().set_active(true);
  EXPECT_TRUE(drawing.editing().eraser());
  // Picking a colour also leaves the eraser, both in the editing state and on its toggle button.
  dots[2]->clicked();
  EXPECT_FALSE(drawing.editing().eraser());
  EXPECT_FALSE(drawing.eraserButton().get_active());
  EXPECT_EQ(drawing.editing().color(), 0xFF4CAF50);
  EXPECT_TRUE(dots[2]->get_active());
  EXPECT_FALSE(dots[0]->get_active());
  // Choosing the chosen colour again keeps it.
  dots[2]->clicked();
  // As with any toggle button the second click would release the dot, so the editor has to keep it
  // pressed.
  EXPECT_TRUE(dots[2]->get_active());
  drawing.widthSlider().set_value(8);
  drag(drawing, 0.5);
  // The last stroke has to carry the width and colour set just before it was drawn, not the
  // starting ones.
  EXPECT_EQ(drawing.editing().strokes()->back().width, 8);
  EXPECT_EQ(drawing.editing().strokes()->back().colorValue, 0xFF4CAF50);

  const std::vector<Gtk::Widget*> stops = expectTabCyclesIn(*modal());
  // The first and last dots stand for the whole row. The loop asks whether a control is among the
  // stops, not in which order they come.
  for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*>{
           dots[0], dots[9], &drawing.widthSlider(), &drawing.eraserButton(),
           &drawing.undoButton(), &drawing.clearButton(), &drawing.canvas()})
    EXPECT_NE(std::find(stops.begin(), stops.end(), control), stops.end())
        << accessibleName(*control);
}

TEST_F(ScratchpadStrokeEditorTest, TwoFingersScrollTheBodyAndAPalmDoesNotDraw) {
  startScratchpad({"A"});
  show();
  // The window is made low so that the body does not fit. Without something to scroll, the
  // adjustment would stay at 0.
  window_.resize(900, 500);
  ScratchpadStrokeEditor& writing = open(ScratchpadAddAction::handwriting);
  ASSERT_TRUE(waitUntil([&] {
    auto adjustment = writing.body().get_vadjustment();
    return adjustment->get_upper() > adjustment->get_page_size() + 20;
  }));
  auto adjustment = writing.body().get_vadjustment();
  auto& gesture = writing.canvas().gesture();
  gesture.down(1, StrokePointerKind::touch, {100, 100});
  // One finger has begun a stroke here; the second finger then turns the touch into a scroll and
  // the stroke is thrown away.
  gesture.move(1, {100, 110});
  gesture.down(2, StrokePointerKind::touch, {200, 100});
  EXPECT_TRUE(writing.editing().liveStroke().empty());
  gesture.move(1, {100, 90});
  gesture.move(2, {200, 70});  // the fingers' middle rose by 25
  // The middle was at y 105 when the second finger landed (110 and 100) and is now at 80 (90 and
  // 70), which gives 25.
  EXPECT_EQ(adjustment->get_value(), 25);
  gesture.up(1);
  // The remaining finger goes on scrolling by its own movement: from 70 to 60 adds the full 10,
  // giving 35. Lifting the first finger adds no jump.
  gesture.move(2, {200, 60});
  gesture.up(2);
  EXPECT_EQ(adjustment->get_value(), 35);
  EXPECT_TRUE(writing.editing().strokes()->empty());

  // A pen draws; a palm beside it changes nothing.
  gesture.down(3, StrokePointerKind::stylus, {50, 50});
  // The pen is already down, so this touch neither scrolls nor ends the pen's stroke, even though
  // it is lifted first.
  gesture.down(4, StrokePointerKind::touch, {300, 150});
  gesture.move(4, {300, 100});
  gesture.move(3, {80, 50});
  gesture.up(4);
  gesture.up(3);
  EXPECT_EQ(writing.editing().strokes()->size(), 1u);
  EXPECT_EQ(adjustment->get_value(), 35);
}

// A drawing too large to paint within a frame is painted on a worker; when it changes again
// before that picture is ready, the older picture never reaches the canvas.
TEST_F(ScratchpadStrokeEditorTest, ALargeDrawingIsPaintedOnAWorkerAndAnOlderPictureIsDropped) {
  // Builds 40 strokes of 100 points, 4000 in all, on one horizontal line. The coordinates are
  // fractions of the canvas, so at height 200 a y of 0.25 is painted at row 50 and 0.75 at row
  // 150.
  const auto large = [](double y, int64_t color) {
    std::vector<ScratchpadStroke> strokes;
    for (int s = 0; s < 40; ++s) {
      ScratchpadStroke& stroke = strokes.emplace_back(ScratchpadStroke{std::to_string(s), color, 6, {}});
      for (int i = 0; i < 100; ++i) stroke.points.push_back({0.1 + 0.8 * i / 100.0, y});
    }
    return std::make_shared<const std::vector<ScratchpadStroke>>(std::move(strokes));
  };
  const ScratchpadStrokeList top = large(0.25, 0xFFFF0000);
  const ScratchpadStrokeList bottom = large(0.75, 0xFF0000FF);
  // Guards the test itself: if the limit were raised past this size, the drawing would be painted
  // at once and no worker would be involved.
  ASSERT_GT(top->size() * 100, SketchPainter::kPointsPaintedAtOnce);
  int ready = 0;
  SketchPainter painter([&] { ++ready; });
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 300, 200);
  auto cr = Cairo::Context::create(surface);
  // Cairo may hold back drawing until flush(). A pixel takes four bytes, so with a stride of 1200
  // the pixel (150, 50) starts at byte 60600.
  const auto pixel = [&](int x, int y) {
    surface->flush();
    return *reinterpret_cast<const uint32_t*>(surface->get_data() + y * surface->get_stride() + x * 4);
  };
  painter.paint(cr, 300, 200, top, false, 0);
  EXPECT_TRUE(painter.repaintPending());
  // The call returns without painting the new picture, so the surface is still transparent where
  // the line will be.
  EXPECT_EQ(pixel(150, 50), 0u);
  // The undo comes before the first picture is ready: only the newer one is ever shown.
  painter.paint(cr, 300, 200, bottom, false, 0);
  // Also waits for the worker of the dropped picture to end, so that a late call from it would be
  // counted below.
  ASSERT_TRUE(waitUntil([&] { return !painter.repaintPending() && spawnedTaskCount() == 0; }));
  EXPECT_EQ(ready, 1);
  // The callback only announces the picture; this further call puts it on the surface.
  painter.paint(cr, 300, 200, bottom, false, 0);
  EXPECT_FALSE(painter.repaintPending());
  EXPECT_EQ(pixel(150, 150), 0xFF0000FFu);
  EXPECT_EQ(pixel(150, 50), 0u);

  // Back to the picture shown while a repaint runs: the repaint is dropped.
  painter.paint(cr, 300, 200, top, false, 0);
  painter.paint(cr, 300, 200, bottom, false, 0);
  // The painter still holds the finished picture of this list, so it can show it at once and has
  // nothing left to wait for.
  EXPECT_FALSE(painter.repaintPending());
  ASSERT_TRUE(waitUntil([&] { return spawnedTaskCount() == 0; }));
  // The dropped repaint has run out without announcing itself, so the count stays where it was.
  EXPECT_EQ(ready, 1);
}

}  // namespace
}  // namespace quorvel::testing
