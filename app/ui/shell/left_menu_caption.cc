#include "app/ui/shell/left_menu_caption.h"

namespace quorvel::ui {

LeftMenuCaption::LeftMenuCaption(const CatalogHolder& catalog, Gtk::Widget* content,
                                 WindowChrome& chrome)
    : WindowDragArea(chrome),
      content_(content),
      buttons_(chrome, WindowButtons::Side::leading, catalog) {
  set_name("leftmenu-caption");
  row_.pack_start(buttons_, false, false);
  if (content_) {
    row_.pack_start(*content_, true, true);
    content_->show();
  }
  add(row_);
  row_.show();
  // Shown or hidden here alone: the menu's show_all must not bring back an empty caption.
  set_no_show_all(true);
  rebuilt_ = buttons_.signalRebuilt().connect([this] { refresh(); });
  refresh();
}

LeftMenuCaption::~LeftMenuCaption() {
  rebuilt_.disconnect();
  // The content belongs to the menu.
  if (content_ && content_->get_parent() == &row_) row_.remove(*content_);
}

void LeftMenuCaption::setOpen(bool open) {
  if (open_ == open) return;
  open_ = open;
  refresh();
}

void LeftMenuCaption::refresh() {
  const bool buttons = open_ && !buttons_.empty();
  buttons_.set_visible(buttons);
  set_size_request(-1, buttons ? kHeaderBarHeight : -1);
  set_visible(content_ != nullptr || buttons);
}

}  // namespace quorvel::ui
