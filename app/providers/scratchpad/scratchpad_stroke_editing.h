#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/providers/scratchpad/scratchpad_strokes.h"

namespace quorvel {

// What the stroke editor holds while it is open: the working strokes (a copy of the block's), the
// stroke being drawn, the pen (colour, width, eraser) and the list a gesture started from, so
// that a cancelled gesture leaves the strokes as they were.
class ScratchpadStrokeEditing {
 public:
  static constexpr int kColorCount = 10;
  static constexpr int64_t kInk = 0xFF24292F;
  static constexpr int64_t kWhite = 0xFFFFFFFF;
  struct WidthRange {
    double min;
    double max;
    double start;
  };
  static constexpr WidthRange kHandwritingWidth{1.6, 5.0, 2.6};
  static constexpr WidthRange kDrawingWidth{2.5, 9.0, 4.4};

  // The pen colours, in toolbar order; the second is the module's accent.
  static std::array<int64_t, kColorCount> palette(int64_t accent);
  static const WidthRange& widthRange(bool handwriting) {
    return handwriting ? kHandwritingWidth : kDrawingWidth;
  }
  // Ids ignored: the same count and, in order, equal colour, width and points.
  static bool sameStrokes(std::span<const ScratchpadStroke> a, std::span<const ScratchpadStroke> b);

  // `now` gives the new strokes' ids (microseconds since the epoch).
  ScratchpadStrokeEditing(std::vector<ScratchpadStroke> strokes, std::string text, bool handwriting,
                          bool darkTheme, std::function<int64_t()> now = {});

  // The canvas's gesture, in canvas pixels of a canvas of the given size.
  void start(double x, double y, double canvasWidth, double canvasHeight);
  void update(double x, double y, double canvasWidth, double canvasHeight);
  void end();
  void cancel();

  void selectColor(int64_t color);
  void setWidth(double width);
  void setEraser(bool on) { eraser_ = on; }
  // Removes the last stroke, also one the block came with.
  void undo();
  void clear();
  bool canUndo() const { return !strokes_->empty(); }
  bool canClear() const { return !strokes_->empty() || !live_.empty(); }

  bool hasUnsavedChanges(std::string_view text) const;
  // Closing stores nothing when there were no strokes and there are none.
  bool storable() const { return !(strokes_->empty() && input_.empty()); }

  const ScratchpadStrokeList& strokes() const { return strokes_; }
  const std::vector<ScratchpadPoint>& liveStroke() const { return live_; }
  int64_t color() const { return color_; }
  double width() const { return width_; }
  bool eraser() const { return eraser_; }
  bool handwriting() const { return handwriting_; }
  const std::string& inputText() const { return inputText_; }

 private:
  void eraseAt(double x, double y);

  std::vector<ScratchpadStroke> input_;
  std::string inputText_;
  bool handwriting_;
  std::function<int64_t()> now_;
  ScratchpadStrokeList strokes_;
  std::vector<ScratchpadPoint> live_;
  std::optional<ScratchpadStrokeList> gestureStart_;
  int64_t color_;
  double width_;
  bool eraser_ = false;
};

// A position on a canvas of that size as a fraction of it, clamped to 0 to 1; 0 on an empty axis.
ScratchpadPoint normalizedCanvasPoint(double x, double y, double width, double height);

}  // namespace quorvel
