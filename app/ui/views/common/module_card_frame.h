#pragma once

#include <gtkmm.h>

#include "app/common/color/color_utils.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_icons.h"

namespace quorvel::ui {

// Clips its child to its own area and asks for no minimum height, so a card's lines are cut off
// where a bounded tile ends.
class ClipBin : public Gtk::Bin {
 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
};

// A card's text: from the top start, wrapped at words (inside a long word at characters), cut off
// with an ellipsis at its last line.
void wrapCardText(Gtk::Label& label);

// The inside of a module item's card: its content, clipped to the card, inset by the padding, and
// the drag handle in the bottom end corner over it.
class ModuleCardFrame : public Gtk::Overlay {
 public:
  ModuleCardFrame(const CatalogHolder& catalog, color::Argb handleInk);

  Gtk::Box& content() { return content_; }
  Gtk::EventBox& handle() { return handle_; }
  void setPadding(int padding);

 private:
  ClipBin clip_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::EventBox handle_;
  AppIcon handleIcon_;
};

}  // namespace quorvel::ui
