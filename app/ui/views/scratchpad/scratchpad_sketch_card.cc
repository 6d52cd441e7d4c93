/*
 * Shows a block's strokes as a kept picture. The card copies the strokes into a new shared list
 * and hands it to its SketchBox, whose on_draw passes it to SketchPainter. There paint compares
 * the wanted frame with shown_ and pending_, then reuses the picture, adds one stroke, repaints at
 * once or turns to the workers. A worker's picture comes back through onReady_, which queues
 * another draw. The lists are const and shared, so a worker can go on reading one after the box
 * has taken another.
 */
#include "app/ui/views/scratchpad/scratchpad_sketch_card.h"

#include <algorithm>
#include <cmath>

#include "app/common/async/spawn.h"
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

namespace {

// A null list counts as 0 points, so paint handles it at once and never sends it to a worker.
size_t pointCount(const ScratchpadStrokeList& strokes) {
  size_t count = 0;
  if (strokes)
    for (const ScratchpadStroke& stroke : *strokes) count += stroke.points.size();
  return count;
}

// True for 3 strokes followed by 4 whose first three are equal. A removed stroke, a changed
// earlier one or two added at once fail the test and lead to a full repaint.
bool appendedOne(const ScratchpadStrokeList& before, const ScratchpadStrokeList& after) {
  return before && after && after->size() == before->size() + 1 &&
         std::equal(before->begin(), before->end(), after->begin());
}

// Touches cairo alone, so it also runs on workers.
std::function<void(cairo_t*)> ruledLines(int width, int height, bool ruled, color::Argb lineColor) {
  // The empty function stands for no lines, so a caller must test it before calling.
  if (!ruled) return {};
  return [width, height, lineColor](cairo_t* raw) {
    // The wrapper takes a reference of its own and drops it at the end; the raw context stays the
    // caller's.
    const Cairo::RefPtr<Cairo::Context> cr(new Cairo::Context(raw));
    setSourceArgb(cr, lineColor);
    cr->set_line_width(1);
    for (double y = SketchPainter::kFirstRule; y < height; y += SketchPainter::kRuleGap) {
      cr->move_to(SketchPainter::kRuleInset, y + 0.5);
      cr->line_to(width - SketchPainter::kRuleInset, y + 0.5);
    }
    cr->stroke();
  };
}

Cairo::RefPtr<Cairo::Surface> renderSketch(int width, int height, double scale,
                                           const ScratchpadStrokeList& strokes, bool ruled,
                                           color::Argb lineColor) {
  // Rounding up covers a partial last pixel: 101 wide at scale 1.5 gives 152 pixels. The device
  // scale then lets the painting code work in widget units.
  auto surface =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, static_cast<int>(std::ceil(width * scale)),
                                  static_cast<int>(std::ceil(height * scale)));
  cairo_surface_set_device_scale(surface->cobj(), scale, scale);
  auto painter = Cairo::Context::create(surface);
  if (auto lines = ruledLines(width, height, ruled, lineColor)) lines(painter->cobj());
  if (strokes) paintScratchpadStrokes(painter->cobj(), width, height, *strokes);
  return surface;
}

// The surface keeps the image it shows alive.
Cairo::RefPtr<Cairo::Surface> adopt(std::shared_ptr<StrokeImage> image, double scale) {
  static cairo_user_data_key_t owner;
  // Cairo does not copy these pixels, so they must live as long as the surface does.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      image->pixels.data(), CAIRO_FORMAT_ARGB32, image->width, image->height, image->stride);
  // The heap-held shared pointer is deleted when cairo destroys the surface, and the address of
  // the static `owner` serves as the key.
  cairo_surface_set_user_data(
      surface, &owner, new std::shared_ptr<StrokeImage>(std::move(image)),
      [](void* held) { delete static_cast<std::shared_ptr<StrokeImage>*>(held); });
  cairo_surface_set_device_scale(surface, scale, scale);
  // True hands the reference from the create call to the wrapper; without it the surface would
  // never be freed.
  return Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(surface, true));
}

}  // namespace

void SketchPainter::paint(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height,
                          const ScratchpadStrokeList& strokes, bool ruled, color::Argb lineColor) {
  // Only frames past this check reach shown_, so the divisions by its width and height below
  // cannot be by zero.
  if (width <= 0 || height <= 0) return;
  double scaleX = 1;
  double scaleY = 1;
  cairo_surface_get_device_scale(cr->get_target()->cobj(), &scaleX, &scaleY);
  const Frame wanted{strokes, ruled, lineColor, width, height, std::max(scaleX, scaleY)};
  const bool sameLook = picture_ && wanted.sameLook(shown_);
  // The lists are compared by pointer, which is cheap on each frame. An equal list in a new object
  // does not match here.
  if (sameLook && strokes == shown_.strokes) {
    // Back to what is shown: a repaint still running is for nothing.
    if (pending_) {
      repaint_.invalidate();
      pending_.reset();
    }
  } else if (pending_ && pending_->sameLook(wanted) && pending_->strokes == strokes) {
    // Already being painted.
  } else if (!pending_ && sameLook && appendedOne(shown_.strokes, strokes)) {
    // A stroke added at the end (a stroke just drawn) is painted over the picture alone.
    auto painter = Cairo::Context::create(picture_);
    // This needs pending_ to be empty: a worker's picture arriving later would replace this one
    // and lack the new stroke.
    paintScratchpadStrokes(painter->cobj(), width, height, std::span(&strokes->back(), 1));
    shown_.strokes = strokes;
  } else if (pointCount(strokes) <= kPointsPaintedAtOnce) {
    // Drops a worker's answer still on its way, which would otherwise cover this newer picture
    // with an older one. 3000 points are still painted here, 3001 go to a worker.
    repaint_.invalidate();
    pending_.reset();
    picture_ = renderSketch(width, height, wanted.scale, strokes, ruled, lineColor);
    shown_ = wanted;
  } else {
    repaintOnWorker(wanted);
  }
  // There is no picture yet while a first large drawing is on a worker; onReady_ brings the next
  // draw.
  if (!picture_) return;
  cr->save();
  // Until the picture of a new size is ready, the one there is is stretched over the canvas.
  if (shown_.width != width || shown_.height != height)
    cr->scale(static_cast<double>(width) / shown_.width,
              static_cast<double>(height) / shown_.height);
  // Set after the scaling, so the picture is stretched too: one 300 wide on a canvas of 450 is
  // drawn at 1.5.
  cr->set_source(picture_, 0, 0);
  cr->paint();
  cr->restore();
}

void SketchPainter::repaintOnWorker(const Frame& frame) {
  // The answer of an earlier request is dropped when it arrives.
  repaint_.invalidate();
  // Frames drawn in the meantime find their request here and do not start the same repaint again.
  pending_ = frame;
  // The lambda captures nothing because it is gone when this method returns, while the coroutine
  // may still be waiting. Parameters are copied into the coroutine's own frame.
  auto repaint = [](SketchPainter* self, AliveToken::Watch watch, Frame frame) -> Task<void> {
    auto strokes =
        frame.strokes ? frame.strokes : std::make_shared<const std::vector<ScratchpadStroke>>();
    std::shared_ptr<StrokeImage> picture;
    try {
      picture = co_await paintStrokesOnWorkers(
          frame.width, frame.height, frame.scale,
          ruledLines(frame.width, frame.height, frame.ruled, frame.lineColor), strokes,
          kRepaintBands);
    } catch (...) {
      // The picture there stays; the next change asks again.
      if (watch) self->pending_.reset();
      throw;
    }
    // After the wait the painter may be gone or a newer request may have taken over, so `self`
    // must not be touched before this check.
    if (!watch) co_return;
    self->picture_ = adopt(std::move(picture), frame.scale);
    self->shown_ = frame;
    self->pending_.reset();
    // Called last, so a draw it causes finds the new picture and no pending request.
    if (self->onReady_) self->onReady_();
  };
  spawn(repaint(this, repaint_.watch(), frame), "sketch picture");
}

// ---- Box

SketchBox::SketchBox() { set_hexpand(true); }

void SketchBox::setStrokes(ScratchpadStrokeList strokes, bool ruled) {
  // Compares the list object, not its strokes, so a change must come as a new list.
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
  // The same 3 : 2 shape at both widths: 120 gives 80 and 720 gives 480.
  minimum = kMinimumWidth * 2 / 3;
  natural = kNaturalWidth * 2 / 3;
}

void SketchBox::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  // Minimum and natural are equal, so the height follows the width alone: 200 gives 133.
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
  // The path is kept after the fill to become the clip, which holds the strokes and drawOver
  // within the rounded corners.
  cr->fill_preserve();
  cr->clip();
  painter_.paint(cr, w, h, strokes_, ruled_,
                 color::withAlpha(theme.colorScheme.outlineVariant, 0.8));
  drawOver(cr, w, h);
  // The clip is lifted before the border is stroked, or it would cut into the line. The half pixel
  // offset and the size less 1 keep the 1 px line inside the widget.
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
  // The block is read at the click, so editing starts from the one last given to setBlock.
  edit_ = &addHeaderButton("edit", &AppLocalizations::scratchpadEditSketch, [this] {
    if (onEdit_) onEdit_(block_);
  });
  column_.pack_start(preview_, false, false);
  setBlock(block);
  relabel(*this, context_.catalog, [this](const AppLocalizations& l10n) { describe(l10n); });
}

void ScratchpadSketchCard::setBlock(const ScratchpadBlock& block) {
  // The empty id marks the first call. A new handwriting block without strokes equals the default
  // block_, and without this test it would never get its ruled lines. Later, a block with
  // unchanged strokes keeps the list object and so the picture.
  const bool strokesChanged = block_.id.empty() || block.strokes != block_.strokes;
  block_ = block;
  if (strokesChanged)
    preview_.setStrokes(std::make_shared<const std::vector<ScratchpadStroke>>(block.strokes),
                        block.type == ScratchpadBlockType::handwriting);
  describe(context_.catalog.l10n());
}

void ScratchpadSketchCard::describe(const AppLocalizations& l10n) {
  setAccessible(*this, ATK_ROLE_PANEL, title_.get_text());
  // The count comes from block_, so setBlock stores the block before it calls this.
  const std::string count = l10n.scratchpadStrokeCount(static_cast<int64_t>(block_.strokes.size()));
  get_accessible()->set_description(count);
  setAccessible(preview_, ATK_ROLE_IMAGE, title_.get_text());
  preview_.get_accessible()->set_description(count);
}

}  // namespace quorvel::ui
