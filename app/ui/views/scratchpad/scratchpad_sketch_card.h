#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/common/color/color_utils.h"
#include "app/providers/scratchpad/scratchpad_strokes.h"
#include "app/ui/views/scratchpad/scratchpad_block_cards.h"

namespace quorvel::ui {

// Paints a sketch: for handwriting 1 px ruled lines (y = 24, 52, 80 … from x = 12 to the width
// less 12), then the strokes. It keeps what it painted as a picture and paints it again only
// when the stroke list object, the lines, their colour or the size change (a stroke added at the
// end is painted over it alone), so a frame of a full drawing costs one copy.
class SketchPainter {
 public:
  static constexpr double kFirstRule = 24;
  static constexpr double kRuleGap = 28;
  static constexpr double kRuleInset = 12;

  void paint(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height,
             const ScratchpadStrokeList& strokes, bool ruled, color::Argb lineColor);

 private:
  Cairo::RefPtr<Cairo::Surface> picture_;
  ScratchpadStrokeList strokes_;
  bool ruled_ = false;
  color::Argb lineColor_ = 0;
  int width_ = 0;
  int height_ = 0;
  double scale_ = 0;
};

// The rounded 3 : 2 box a sketch is shown in: as wide as it is given, two thirds as high.
class SketchBox : public Gtk::DrawingArea {
 public:
  static constexpr double kRadius = 10;
  static constexpr int kMinimumWidth = 120;
  // The width of the stroke editor's canvas in its 760 px dialog.
  static constexpr int kNaturalWidth = 720;
  SketchBox();
  void setStrokes(ScratchpadStrokeList strokes, bool ruled);
  const ScratchpadStrokeList& strokes() const { return strokes_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  // For containers that ask without a width (a scrolled body sizing itself): the natural width's.
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  // What lies over the strokes (the stroke being drawn), within the rounded box.
  virtual void drawOver(const Cairo::RefPtr<Cairo::Context>&, int, int) {}
  virtual color::Argb borderColor() const;

 private:
  ScratchpadStrokeList strokes_ = std::make_shared<const std::vector<ScratchpadStroke>>();
  bool ruled_ = false;
  SketchPainter painter_;
};

// A handwriting or drawing block on the page: a pen or brush icon, the title, edit and delete, and
// the strokes in a 3 : 2 preview. Its description tells how many strokes it holds.
class ScratchpadSketchCard : public ScratchpadCard {
 public:
  ScratchpadSketchCard(ScratchpadCardContext context, const ScratchpadBlock& block,
                       std::function<void(const ScratchpadBlock&)> onEdit);
  void setBlock(const ScratchpadBlock& block);
  Gtk::Button& editButton() { return *edit_; }
  SketchBox& preview() { return preview_; }

 private:
  void describe(const AppLocalizations& l10n);

  ScratchpadBlock block_;
  std::function<void(const ScratchpadBlock&)> onEdit_;
  Gtk::Button* edit_ = nullptr;
  SketchBox preview_;
};

}  // namespace quorvel::ui
