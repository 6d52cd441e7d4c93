#pragma once

#include <gtkmm.h>

namespace quorvel::ui {

// The page shown while start-up opens the local data: a progress indicator in the centre.
class StartupView : public Gtk::Box {
 public:
  StartupView();

 private:
  Gtk::Spinner spinner_;
};

}  // namespace quorvel::ui
