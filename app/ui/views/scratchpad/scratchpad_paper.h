#pragma once

#include <gtkmm.h>

#include <tuple>

#include "app/common/color/color_utils.h"

namespace quorvel::ui {

// The paper of a page: a rounded panel with a soft shadow, ruled like a notebook (a line every
// 32 px from y = 26, a margin line at x = 62), with the page's content above the ruling. The
// shadow takes a border of kShadow around the sheet.
class ScratchpadPaper : public Gtk::EventBox {
 public:
  static constexpr double kFirstLine = 26;
  static constexpr double kLineGap = 32;
  static constexpr double kMarginX = 62;
  static constexpr int kShadow = 6;
  static constexpr int kShadowDrop = 2;

  ScratchpadPaper();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  static void paintPaper(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h);
  // The ruled gradient as last drawn, kept in the display's own memory: a frame copies it
  // instead of filling the whole page with a gradient again.
  Cairo::RefPtr<Cairo::Surface> drawn_;
  std::tuple<int, int, color::Argb, color::Argb, color::Argb> drawnFor_{};
};

}  // namespace quorvel::ui
