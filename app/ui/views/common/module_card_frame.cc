/*
 * Lays out the inside of a module card: clipped content with a drag handle over it. ClipBin
 * reports no minimum height, so a tile may be shorter than its content; it then gives the child
 * the height it needs and cuts off the drawing at the tile's edge.
 */
#include "app/ui/views/common/module_card_frame.h"

#include <algorithm>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {

void ClipBin::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (Gtk::Widget* child = get_child(); child && child->get_visible()) {
    int minimum = 0, natural = 0;
    child->get_preferred_height_for_width(allocation.get_width(), minimum, natural);
    Gtk::Allocation inner = allocation;
    // The child never gets less than its minimum height. In a tile 60 high, a child needing 90 is
    // allocated 90 and its lower 30 are clipped.
    inner.set_height(std::max(allocation.get_height(), minimum));
    child->size_allocate(inner);
  }
}

bool ClipBin::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->save();
  cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
  cr->clip();
  Gtk::Bin::on_draw(cr);
  cr->restore();
  return false;
}

void ClipBin::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible())
    child->get_preferred_width(minimum, natural);
}

void ClipBin::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible())
    child->get_preferred_height(minimum, natural);
  // Only the minimum is dropped. The natural height stays the child's, so a parent with room can
  // still show the whole content.
  minimum = 0;
}

void ClipBin::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible())
    child->get_preferred_height_for_width(width, minimum, natural);
  minimum = 0;
}

void wrapCardText(Gtk::Label& label) {
  wrapLeft(label);
  label.set_yalign(0);
  label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label.set_ellipsize(Pango::ELLIPSIZE_END);
}

ModuleCardFrame::ModuleCardFrame(const CatalogHolder& catalog, color::Argb handleInk)
    : handleIcon_("drag_indicator", 14, handleInk) {
  clip_.add(content_);
  add(clip_);
  handle_.set_visible_window(false);
  handle_.set_halign(Gtk::ALIGN_END);
  handle_.set_valign(Gtk::ALIGN_END);
  handle_.add(handleIcon_);
  // As an overlay child the handle takes no space from the content and stays outside clip_.
  add_overlay(handle_);
  relabel(handle_, catalog, [this](const AppLocalizations& l10n) {
    setAccessible(handle_, ATK_ROLE_PUSH_BUTTON, l10n.taskDragToReorder());
  });
}

// The padding is set as margins of the whole frame, so content and handle move inwards together.
void ModuleCardFrame::setPadding(int padding) {
  set_margin_start(padding);
  set_margin_end(padding);
  set_margin_top(padding);
  set_margin_bottom(padding);
}

}  // namespace quorvel::ui
