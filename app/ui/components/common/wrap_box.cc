/*
 * Places children from left to right and starts a new line when the next one does not fit, so the
 * height follows from the width. Measuring and allocating share one layout pass and therefore
 * agree on where lines break. Hidden children stay in the list but take no room.
 */
#include "app/ui/components/common/wrap_box.h"

#include <algorithm>

namespace quorvel::ui {

// The type name registers a GType of its own, which the overridden virtual functions need. The box
// draws nothing itself and has no window.
WrapBox::WrapBox(int spacing, int lineSpacing)
    : Glib::ObjectBase("QuorvelWrapBox"), spacing_(spacing), lineSpacing_(lineSpacing) {
  set_has_window(false);
  set_redraw_on_allocate(false);
}

WrapBox::~WrapBox() {
  // What is left goes with the box (managed children are freed once unparented).
  for (Gtk::Widget* child : std::vector<Gtk::Widget*>(children_)) child->unparent();
  children_.clear();
}

void WrapBox::append(Gtk::Widget& child) { add(child); }

std::vector<Gtk::Widget*> WrapBox::children() const {
  std::vector<Gtk::Widget*> shown;
  for (Gtk::Widget* child : children_) {
    if (child->get_visible()) shown.push_back(child);
  }
  return shown;
}

Gtk::SizeRequestMode WrapBox::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void WrapBox::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // At least the widest child; at best all of them on one line.
  minimum = natural = 0;
  int count = 0;
  for (Gtk::Widget* child : children()) {
    int childMinimum = 0, childNatural = 0;
    child->get_preferred_width(childMinimum, childNatural);
    minimum = std::max(minimum, childMinimum);
    // Spacing goes between children only: natural widths 40, 60 and 30 with spacing 8 give 146.
    natural += childNatural + (count++ > 0 ? spacing_ : 0);
  }
  natural = std::max(minimum, natural);
}

// With width 120, spacing 8, line spacing 4 and children 40, 60 and 30 wide, each 20 high, the
// second starts at 48 and the third would end at 146. It moves to x 0, y 24, and the height is 44.
std::vector<WrapBox::Place> WrapBox::layout(int width, int& height) const {
  std::vector<Place> places;
  int x = 0, y = 0, lineHeight = 0;
  for (Gtk::Widget* child : children()) {
    int minimumWidth = 0, naturalWidth = 0;
    child->get_preferred_width(minimumWidth, naturalWidth);
    const int childWidth = std::min(naturalWidth, std::max(minimumWidth, width));
    // The first child of a line stays there even if it is too wide, which avoids an empty line
    // above it.
    if (x > 0 && x + childWidth > width) {
      x = 0;
      y += lineHeight + lineSpacing_;
      lineHeight = 0;
    }
    int minimumHeight = 0, naturalHeight = 0;
    child->get_preferred_height_for_width(childWidth, minimumHeight, naturalHeight);
    places.push_back({child, x, y, childWidth, naturalHeight});
    lineHeight = std::max(lineHeight, naturalHeight);
    x += childWidth + spacing_;
  }
  height = places.empty() ? 0 : y + lineHeight;
  return places;
}

void WrapBox::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  int height = 0;
  layout(width, height);
  minimum = natural = height;
}

// Without a given width, the narrowest one is assumed.
void WrapBox::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int minimumWidth = 0, naturalWidth = 0;
  get_preferred_width_vfunc(minimumWidth, naturalWidth);
  get_preferred_height_for_width_vfunc(minimumWidth, minimum, natural);
}

void WrapBox::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void WrapBox::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  int height = 0;
  for (const Place& place : layout(allocation.get_width(), height)) {
    // A box without a window shares its parent's coordinates, so its own origin is added.
    Gtk::Allocation child(allocation.get_x() + place.x, allocation.get_y() + place.y, place.width,
                          place.height);
    place.child->size_allocate(child);
  }
}

void WrapBox::forall_vfunc(gboolean, GtkCallback callback, gpointer callbackData) {
  // The callback may remove the child it is given.
  for (Gtk::Widget* child : std::vector<Gtk::Widget*>(children_))
    callback(child->gobj(), callbackData);
}

void WrapBox::on_add(Gtk::Widget* child) {
  children_.push_back(child);
  child->set_parent(*this);
  if (get_visible()) queue_resize();
}

void WrapBox::on_remove(Gtk::Widget* child) {
  auto found = std::find(children_.begin(), children_.end(), child);
  if (found == children_.end()) return;
  // Read before unparenting, which may free the child.
  const bool visible = child->get_visible();
  children_.erase(found);
  child->unparent();
  if (visible && get_visible()) queue_resize();
}

GType WrapBox::child_type_vfunc() const { return Gtk::Widget::get_type(); }

}  // namespace quorvel::ui
