#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/common/color/color_utils.h"
#include "app/ui/shell/module_shell_page.h"

namespace quorvel::ui {

// Holds one module page and paints its background under it: the picture scaled to cover the
// area, or the colour for the current brightness. Pictures are decoded off the UI thread, once per
// process; until one is ready (or when it cannot be read) the content colour shows through.
class PageBackdrop : public Gtk::Bin {
 public:
  PageBackdrop();
  ~PageBackdrop() override;

  void setBackground(std::optional<PageBackground> background);
  const std::optional<PageBackground>& background() const { return background_; }

  // What is painted now: the colour (none when there is none) and whether the picture is.
  std::optional<color::Argb> paintedColor() const;
  bool paintsPicture() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  // The decoded picture, or null while it is read (or when there is none or it cannot be).
  Glib::RefPtr<Gdk::Pixbuf> picture() const;
  void paintPicture(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gdk::Pixbuf>& pixbuf,
                    int width, int height);

  std::optional<PageBackground> background_;
  // The picture scaled for the current size, made at the first paint of that size.
  Cairo::RefPtr<Cairo::ImageSurface> scaled_;
  sigc::connection themeChanged_;
  sigc::connection loaded_;
};

}  // namespace quorvel::ui
