#pragma once

#include <gtkmm.h>

namespace quorvel::ui {

// The page shown while start-up opens the local data: a progress indicator in the centre.
class StartupView : public Gtk::Box {
 public:
  StartupView();

 private:
  // A circular indicator turning once a second, drawn here in the text colour. The toolkit's
  // spinner draws the theme's icon, an image read and rendered on first use, which held the
  // window's first frame, this view, back by 9-14 ms.
  class Indicator : public Gtk::DrawingArea {
   public:
    Indicator();

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

   private:
    double phase_ = 0;
  };

  Indicator indicator_;
};

}  // namespace quorvel::ui
