/*
 * Turns canvas gestures into strokes measured in fractions of the canvas. A gesture runs from
 * start through its updates to end or cancel: the pen collects points in a live stroke that end
 * appends to the list, while the eraser removes touched strokes at once. A change puts a new list
 * in place of the shared one and leaves the old one untouched, so a list handed out earlier, or
 * kept for cancel, stays as it was.
 */
#include "app/providers/scratchpad/scratchpad_stroke_editing.h"

#include <algorithm>

#include "app/common/text/unicode_text.h"
#include "app/common/time/date_time.h"

namespace quorvel {
namespace {

double fraction(double position, double extent) {
  // An extent of 0 would divide by zero; otherwise 150 on an extent of 100 gives 1.5 and is
  // clamped to 1.
  if (extent <= 0) return 0;
  return std::clamp(position / extent, 0.0, 1.0);
}

}  // namespace

ScratchpadPoint normalizedCanvasPoint(double x, double y, double width, double height) {
  return ScratchpadPoint{fraction(x, width), fraction(y, height)};
}

std::array<int64_t, ScratchpadStrokeEditing::kColorCount> ScratchpadStrokeEditing::palette(
    int64_t accent) {
  return {kInk,       accent,     0xFF4CAF50, 0xFFFF9800, 0xFF3F51B5,
          0xFFFFFFFF, 0xFFCFD8DC, 0xFFFFF176, 0xFF80CBC4, 0xFFF48FB1};
}

bool ScratchpadStrokeEditing::sameStrokes(std::span<const ScratchpadStroke> a,
                                          std::span<const ScratchpadStroke> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const ScratchpadStroke& x, const ScratchpadStroke& y) {
                      return x.colorValue == y.colorValue && x.width == y.width &&
                             x.points == y.points;
                    });
}

// The copy into input_ must come before strokes is moved from, which holds because input_ is
// declared ahead of strokes_.
ScratchpadStrokeEditing::ScratchpadStrokeEditing(std::vector<ScratchpadStroke> strokes,
                                                 std::string text, bool handwriting,
                                                 bool darkTheme, std::function<int64_t()> now)
    : input_(strokes),
      inputText_(std::move(text)),
      handwriting_(handwriting),
      now_(now ? std::move(now) : [] { return DateTime::now().microsecondsSinceEpoch(); }),
      strokes_(std::make_shared<const std::vector<ScratchpadStroke>>(std::move(strokes))),
      color_(darkTheme ? kWhite : kInk),
      width_(widthRange(handwriting).start) {}

void ScratchpadStrokeEditing::start(double x, double y, double canvasWidth, double canvasHeight) {
  // Keeping the pointer is enough for cancel, since later edits replace the list instead of
  // changing it.
  gestureStart_ = strokes_;
  const ScratchpadPoint point = normalizedCanvasPoint(x, y, canvasWidth, canvasHeight);
  if (eraser_) {
    eraseAt(point.x, point.y);
    return;
  }
  live_.assign(1, point);
}

void ScratchpadStrokeEditing::update(double x, double y, double canvasWidth, double canvasHeight) {
  const ScratchpadPoint point = normalizedCanvasPoint(x, y, canvasWidth, canvasHeight);
  if (eraser_) {
    eraseAt(point.x, point.y);
    return;
  }
  live_.push_back(point);
}

void ScratchpadStrokeEditing::end() {
  // After an erasing gesture there is no live stroke, so only the snapshot is dropped and the
  // erasures stay.
  gestureStart_.reset();
  if (live_.empty()) return;
  auto next = std::make_shared<std::vector<ScratchpadStroke>>(*strokes_);
  next->push_back(ScratchpadStroke{std::to_string(now_()), color_, width_, std::move(live_)});
  strokes_ = std::move(next);
  live_.clear();
}

void ScratchpadStrokeEditing::cancel() {
  live_.clear();
  if (gestureStart_) strokes_ = *gestureStart_;
  gestureStart_.reset();
}

void ScratchpadStrokeEditing::eraseAt(double x, double y) {
  std::vector<ScratchpadStroke> kept = eraseStrokesAt(*strokes_, x, y);
  // An equal count means that nothing was touched, so the same list pointer stays.
  if (kept.size() == strokes_->size()) return;
  strokes_ = std::make_shared<const std::vector<ScratchpadStroke>>(std::move(kept));
}

void ScratchpadStrokeEditing::selectColor(int64_t color) {
  color_ = color;
  eraser_ = false;
}

void ScratchpadStrokeEditing::setWidth(double width) {
  // For handwriting a width of 7 becomes 5.0 and a width of 1 becomes 1.6.
  const WidthRange& range = widthRange(handwriting_);
  width_ = std::clamp(width, range.min, range.max);
}

void ScratchpadStrokeEditing::undo() {
  if (strokes_->empty()) return;
  strokes_ = std::make_shared<const std::vector<ScratchpadStroke>>(strokes_->begin(),
                                                                   strokes_->end() - 1);
}

void ScratchpadStrokeEditing::clear() {
  live_.clear();
  if (!strokes_->empty()) strokes_ = std::make_shared<const std::vector<ScratchpadStroke>>();
}

bool ScratchpadStrokeEditing::hasUnsavedChanges(std::string_view text) const {
  // Surrounding blanks in the text do not count as a change, but an unfinished stroke does.
  return !live_.empty() || trimUnicode(text) != trimUnicode(inputText_) ||
         !sameStrokes(*strokes_, input_);
}

}  // namespace quorvel
