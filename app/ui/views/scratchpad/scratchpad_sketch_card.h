#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>

#include "app/common/color/color_utils.h"
#include "app/providers/scratchpad/scratchpad_strokes.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/views/scratchpad/scratchpad_block_cards.h"

namespace quorvel::ui {

// Paints a sketch: for handwriting 1 px ruled lines (y = 24, 52, 80 … from x = 12 to the width
// less 12), then the strokes. It keeps what it painted as a picture and paints it again only
// when the stroke list object, the lines, their colour or the size change (a stroke added at the
// end is painted over it alone), so a frame of a full drawing costs one copy. A large drawing is
// painted afresh on a worker: until that picture is ready the previous one is shown (stretched to
// a new size), a newer request supersedes an older one and the older answer is dropped.
class SketchPainter {
 public:
  static constexpr double kFirstRule = 24;
  static constexpr double kRuleGap = 28;
  static constexpr double kRuleInset = 12;
  // Up to this many points a drawing is painted at once, within a frame.
  static constexpr size_t kPointsPaintedAtOnce = 3000;
  static constexpr int kRepaintBands = 2;

  // Called when a picture painted on a worker is ready to be shown.
  explicit SketchPainter(std::function<void()> onReady = {}) : onReady_(std::move(onReady)) {}
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height,
             const ScratchpadStrokeList& strokes, bool ruled, color::Argb lineColor);
  bool repaintPending() const { return pending_.has_value(); }

 private:
  struct Frame {
    ScratchpadStrokeList strokes;
    bool ruled = false;
    color::Argb lineColor = 0;
    int width = 0;
    int height = 0;
    double scale = 0;
    bool sameLook(const Frame& other) const {
      return ruled == other.ruled && lineColor == other.lineColor && width == other.width &&
             height == other.height && scale == other.scale;
    }
  };
  void repaintOnWorker(const Frame& frame);

  std::function<void()> onReady_;
  Cairo::RefPtr<Cairo::Surface> picture_;
  Frame shown_;
  std::optional<Frame> pending_;
  AliveToken repaint_;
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
  // A picture of the whole drawing is being painted on a worker.
  bool repaintPending() const { return painter_.repaintPending(); }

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
  SketchPainter painter_{[this] { queue_draw(); }};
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
