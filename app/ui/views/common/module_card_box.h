#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <optional>

#include "app/defines/app_theme.h"
#include "app/ui/components/common/animation.h"

namespace quorvel::ui {

// The fill of a row or card of a module item: the item's colour scheme for the theme's
// brightness, else the theme's low surface container.
color::Argb taskColorOf(std::optional<int64_t> colorKey, const AppTheme& theme);

// The primary outline around a row or card that a drag hovers over with a drop it would take,
// at `strength` 0..1.
void paintDropOutline(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                      double radius, double strength = 1);

// The rounded fill of a module item's row or card in the item's colour, outlined while a drag
// hovers over it with a drop.
class ModuleCardBox : public Gtk::EventBox {
 public:
  struct Outline {
    double radius = 8;
    // How long the outline takes to fade in and out; 0: at once.
    int fadeMs = 0;
  };

  ModuleCardBox(double radius, Outline outline);
  void setColorKey(std::optional<int64_t> key);
  std::optional<int64_t> colorKey() const { return colorKey_; }
  double radius() const { return radius_; }
  // 0..1: how far the drop outline has faded in.
  double dropOutline() const { return outlineShown_.value(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;

 private:
  double radius_;
  Outline outline_;
  std::optional<int64_t> colorKey_;
  bool hovered_ = false;
  Animation outlineShown_;
};

}  // namespace quorvel::ui
