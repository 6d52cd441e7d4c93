#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/common/color/color_utils.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/shell/background_pictures.h"
#include "app/ui/shell/module_shell_page.h"

namespace quorvel::ui {

// A decoded background picture, ready to paint; shared by every page that shows it.
struct BackgroundPicture;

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
  bool paintsPicture() const { return picture_ != nullptr; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void load(const std::string& path);
  void paintPicture(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

  std::optional<PageBackground> background_;
  std::shared_ptr<const BackgroundPicture> picture_;
  // The picture scaled for the current size, made at the first paint of that size.
  Cairo::RefPtr<Cairo::ImageSurface> scaled_;
  sigc::connection themeChanged_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
