#include "app/ui/views/root/startup_view.h"

namespace quorvel::ui {

StartupView::StartupView() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("app-root");
  set_name("startup-view");
  spinner_.set_size_request(36, 36);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.start();
  pack_start(spinner_, true, true);
  show_all_children();
}

}  // namespace quorvel::ui
