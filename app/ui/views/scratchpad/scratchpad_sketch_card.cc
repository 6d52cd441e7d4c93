#include "app/ui/views/scratchpad/scratchpad_sketch_card.h"

#include <algorithm>
#include <cmath>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

void sketchBoxPath(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double r) {
  roundedRectPath(cr, w, h, r, r);
}

}  // namespace

// ---- Painter

void SketchPainter::paint(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height,
                          const ScratchpadStrokeList& strokes, bool ruled, color::Argb lineColor) {
  if (width <= 0 || height <= 0) return;
  double scaleX = 1;
  double scaleY = 1;
  cairo_surface_get_device_scale(cr->get_target()->cobj(), &scaleX, &scaleY);
  const double scale = std::max(scaleX, scaleY);
  const bool sameFrame = picture_ && ruled == ruled_ && lineColor == lineColor_ &&
                         width == width_ && height == height_ && scale == scale_;
  // A stroke added at the end (a stroke just drawn) is painted over the picture alone.
  if (sameFrame && strokes != strokes_ && strokes && strokes_ &&
      strokes->size() == strokes_->size() + 1 &&
      std::equal(strokes_->begin(), strokes_->end(), strokes->begin())) {
    auto painter = Cairo::Context::create(picture_);
    paintScratchpadStrokes(painter->cobj(), width, height, std::span(&strokes->back(), 1));
    strokes_ = strokes;
  }
  if (!sameFrame || strokes != strokes_) {
    cairo_surface_t* image = cairo_surface_create_similar_image(
        cr->get_target()->cobj(), CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(width * scale)),
        static_cast<int>(std::ceil(height * scale)));
    cairo_surface_set_device_scale(image, scale, scale);
    picture_ = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(image, true));
    auto painter = Cairo::Context::create(picture_);
    if (ruled) {
      setSourceArgb(painter, lineColor);
      painter->set_line_width(1);
      for (double y = kFirstRule; y < height; y += kRuleGap) {
        painter->move_to(kRuleInset, y + 0.5);
        painter->line_to(width - kRuleInset, y + 0.5);
      }
      painter->stroke();
    }
    if (strokes) paintScratchpadStrokes(painter->cobj(), width, height, *strokes);
    strokes_ = strokes;
    ruled_ = ruled;
    lineColor_ = lineColor;
    width_ = width;
    height_ = height;
    scale_ = scale;
  }
  cr->set_source(picture_, 0, 0);
  cr->paint();
}

// ---- Box

SketchBox::SketchBox() { set_hexpand(true); }

void SketchBox::setStrokes(ScratchpadStrokeList strokes, bool ruled) {
  if (strokes == strokes_ && ruled == ruled_) return;
  strokes_ = std::move(strokes);
  ruled_ = ruled;
  queue_draw();
}

Gtk::SizeRequestMode SketchBox::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void SketchBox::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = kMinimumWidth;
  natural = kNaturalWidth;
}

void SketchBox::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = kMinimumWidth * 2 / 3;
  natural = kNaturalWidth * 2 / 3;
}

void SketchBox::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = static_cast<int>(std::lround(width * 2.0 / 3.0));
}

color::Argb SketchBox::borderColor() const {
  return UiTheme::instance().theme().colorScheme.outlineVariant;
}

bool SketchBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const AppTheme& theme = UiTheme::instance().theme();
  const int w = get_allocated_width();
  const int h = get_allocated_height();
  cr->save();
  sketchBoxPath(cr, w, h, kRadius);
  setSourceArgb(cr, theme.colorScheme.surface);
  cr->fill_preserve();
  cr->clip();
  painter_.paint(cr, w, h, strokes_, ruled_,
                 color::withAlpha(theme.colorScheme.outlineVariant, 0.8));
  drawOver(cr, w, h);
  cr->restore();
  cr->save();
  cr->translate(0.5, 0.5);
  sketchBoxPath(cr, w - 1, h - 1, kRadius);
  setSourceArgb(cr, borderColor());
  cr->set_line_width(1);
  cr->stroke();
  cr->restore();
  return true;
}

// ---- Card

ScratchpadSketchCard::ScratchpadSketchCard(ScratchpadCardContext context,
                                           const ScratchpadBlock& block,
                                           std::function<void(const ScratchpadBlock&)> onEdit)
    : ScratchpadCard(std::move(context),
                     block.type == ScratchpadBlockType::handwriting ? "draw" : "brush", block.type),
      onEdit_(std::move(onEdit)) {
  blockId_ = block.id;
  edit_ = &addHeaderButton("edit", &AppLocalizations::scratchpadEditSketch, [this] {
    if (onEdit_) onEdit_(block_);
  });
  column_.pack_start(preview_, false, false);
  setBlock(block);
  relabel(*this, context_.catalog, [this](const AppLocalizations& l10n) { describe(l10n); });
}

void ScratchpadSketchCard::setBlock(const ScratchpadBlock& block) {
  const bool strokesChanged = block_.id.empty() || block.strokes != block_.strokes;
  block_ = block;
  if (strokesChanged)
    preview_.setStrokes(std::make_shared<const std::vector<ScratchpadStroke>>(block.strokes),
                        block.type == ScratchpadBlockType::handwriting);
  describe(context_.catalog.l10n());
}

void ScratchpadSketchCard::describe(const AppLocalizations& l10n) {
  setAccessible(*this, ATK_ROLE_PANEL, title_.get_text());
  const std::string count = l10n.scratchpadStrokeCount(static_cast<int64_t>(block_.strokes.size()));
  get_accessible()->set_description(count);
  setAccessible(preview_, ATK_ROLE_IMAGE, title_.get_text());
  preview_.get_accessible()->set_description(count);
}

}  // namespace quorvel::ui
