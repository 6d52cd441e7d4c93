/*
 * Plays scripted pointer events into StrokeCanvasGesture and compares the callbacks it fires,
 * collected in order in one log string. A lone pointer draws a stroke; a second one cancels that
 * stroke, and two fingers then scroll. A touch that lands while a pen draws is ignored instead,
 * and the pen's stroke goes on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/layout/stroke_canvas_gesture.h"

namespace quorvel::layout {
namespace {

using Kind = StrokePointerKind;

// One step of a gesture: a pointer goes down, moves, goes up or is taken away.
struct Step {
  char what;  // 'd' down, 'm' move, 'u' up, 'l' lost
  StrokeCanvasGesture::PointerId id;
  double x = 0;
  double y = 0;
  // Only a 'd' step passes the kind on, so rows name it just there, and a step without one is a
  // finger.
  Kind kind = Kind::touch;
};

std::string run(const std::vector<Step>& steps) {
  std::string log;
  // The cast cuts off fractions, so a row should use positions whose scroll deltas come out whole;
  // a delta of 4.5 would be logged as 4.
  auto number = [](double v) { return std::to_string(static_cast<int>(v)); };
  StrokeCanvasGesture gesture({
      .start = [&](CanvasPosition p) { log += "start " + number(p.x) + "," + number(p.y) + "; "; },
      .update = [&](CanvasPosition p) { log += "update " + number(p.x) + "," + number(p.y) + "; "; },
      .end = [&] { log += "end; "; },
      .cancel = [&] { log += "cancel; "; },
      .scroll = [&](double delta) { log += "scroll " + number(delta) + "; "; },
  });
  for (const Step& step : steps) {
    switch (step.what) {
      case 'd':
        gesture.down(step.id, step.kind, {step.x, step.y});
        break;
      case 'm':
        gesture.move(step.id, {step.x, step.y});
        break;
      case 'u':
        gesture.up(step.id);
        break;
      default:
        gesture.lost(step.id);
    }
  }
  // No expected log holds this suffix, so each row also checks that the gesture has forgotten its
  // pointers once the last one is gone.
  if (!gesture.idle()) log += "(pointers left)";
  return log;
}

// Scroll deltas follow the mean y of the fingers that are down. In the two-finger row, 12 and 50
// average 31; moving the second finger to 70 gives 41, so 10, and moving the first to 20 gives 45,
// so 4. Lifting or adding a finger causes no scroll by itself: the next delta counts from the new
// set of fingers.
TEST(StrokeCanvasGestureTest, PointersDrawScrollOrAreIgnoredAsTheyComeAndGo) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* log;
  };
  const Case cases[] = {
      {"a tap", {{'d', 1, 5, 5, Kind::mouse}, {'u', 1}}, "start 5,5; end; "},
      {"a mouse drag",
       {{'d', 1, 5, 5, Kind::mouse}, {'m', 1, 6, 7}, {'m', 1, 8, 9}, {'u', 1}},
       "start 5,5; update 6,7; update 8,9; end; "},
      {"a second finger cancels the stroke and both scroll; lifting one draws nothing",
       {{'d', 1, 10, 10},
        {'m', 1, 10, 12},
        {'d', 2, 30, 50},
        {'m', 2, 30, 70},
        {'m', 1, 10, 20},
        {'u', 1},
        {'m', 2, 30, 80},
        {'u', 2},
        {'d', 3, 1, 1},
        {'u', 3}},
       "start 10,10; update 10,12; cancel; scroll 10; scroll 4; scroll 10; start 1,1; end; "},
      {"a finger joining a scroll keeps scrolling",
       {{'d', 1, 0, 0}, {'d', 2, 0, 20}, {'u', 2}, {'d', 3, 0, 40}, {'m', 3, 0, 60}, {'u', 1},
        {'u', 3}},
       "start 0,0; cancel; scroll 10; "},
      {"a palm on the canvas while a pen draws",
       {{'d', 1, 5, 5, Kind::stylus},
        {'d', 2, 50, 50},
        {'m', 2, 60, 60},
        {'m', 1, 6, 6},
        {'u', 2},
        {'m', 1, 7, 7},
        {'u', 1}},
       "start 5,5; update 6,6; update 7,7; end; "},
      {"a palm beside an inverted pen", {{'d', 1, 5, 5, Kind::invertedStylus}, {'d', 2, 9, 9}, {'u', 1}, {'u', 2}},
       "start 5,5; end; "},
      {"a second pen pointer is no palm",
       {{'d', 1, 5, 5, Kind::stylus}, {'d', 2, 9, 9, Kind::stylus}, {'u', 1}, {'u', 2}},
       "start 5,5; cancel; "},
      {"a stroke taken away by the toolkit", {{'d', 1, 5, 5, Kind::mouse}, {'m', 1, 6, 6}, {'l', 1}},
       "start 5,5; update 6,6; cancel; "},
      {"moves of unknown pointers", {{'m', 9, 1, 1}, {'u', 9}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.steps), c.log) << c.what;
}

}  // namespace
}  // namespace quorvel::layout
