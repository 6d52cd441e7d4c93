#include "app/ui/components/common/app_menu.h"

#include "app/ui/components/common/app_icons.h"

namespace quorvel::ui {

AppMenu::AppMenu(Gtk::Widget& relativeTo, const std::vector<MenuEntry>& entries, Callback onResult)
    : onResult_(std::move(onResult)) {
  menu_.reset(build(entries));
  menu_->get_style_context()->add_class("app-menu");
  menu_->attach_to_widget(relativeTo);
  // The menu deactivates before the chosen item activates, so "nothing chosen" waits for idle.
  menu_->signal_deactivate().connect([this] {
    Glib::signal_idle().connect_once([self = self_] {
      if (self && !self->chosen_) self->finish(std::nullopt);
      if (self) self->self_.reset();
    });
  });
}

Gtk::Menu* AppMenu::build(const std::vector<MenuEntry>& entries) {
  auto* menu = new Gtk::Menu();
  for (const MenuEntry& entry : entries) {
    if (entry.id.empty() && entry.label.empty()) {
      menu->append(*Gtk::manage(new Gtk::SeparatorMenuItem()));
      continue;
    }
    Gtk::MenuItem* item;
    if (entry.checked) {
      auto* check = Gtk::manage(new Gtk::CheckMenuItem());
      check->set_active(*entry.checked);
      item = check;
    } else {
      item = Gtk::manage(new Gtk::MenuItem());
    }
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    if (!entry.icon.empty())
      row->pack_start(*Gtk::manage(new AppIcon(entry.icon, 18)), false, false);
    auto* label = Gtk::manage(new Gtk::Label(entry.label));
    label->set_xalign(0);
    row->pack_start(*label, true, true);
    item->add(*row);
    item->set_sensitive(entry.enabled);
    if (entry.destructive) item->get_style_context()->add_class("destructive");
    if (!entry.children.empty()) {
      Gtk::Menu* sub = build(entry.children);
      item->set_submenu(*Gtk::manage(sub));
    } else {
      item->signal_activate().connect([this, id = entry.id] {
        if (chosen_) return;
        chosen_ = true;
        finish(id);
      });
    }
    items_.emplace_back(entry.id, item);
    menu->append(*item);
  }
  menu->show_all();
  return menu;
}

Gtk::MenuItem* AppMenu::item(const std::string& id) const {
  for (const auto& [itemId, item] : items_) {
    if (itemId == id) return item;
  }
  return nullptr;
}

void AppMenu::finish(std::optional<std::string> id) {
  auto callback = std::move(onResult_);
  onResult_ = nullptr;
  if (callback) callback(std::move(id));
}

std::shared_ptr<AppMenu> AppMenu::popupAtPointer(Gtk::Widget& relativeTo,
                                                 const std::vector<MenuEntry>& entries,
                                                 Callback onResult, const GdkEvent* trigger) {
  std::shared_ptr<AppMenu> menu(new AppMenu(relativeTo, entries, std::move(onResult)));
  menu->self_ = menu;
  // Without an event there is no pointer position to use; the widget anchors the menu instead.
  if (trigger || gtk_get_current_event_device()) {
    menu->menu_->popup_at_pointer(trigger);
  } else {
    menu->menu_->popup_at_widget(&relativeTo, Gdk::GRAVITY_CENTER, Gdk::GRAVITY_NORTH_WEST,
                                 nullptr);
  }
  return menu;
}

std::shared_ptr<AppMenu> AppMenu::popupAtWidget(Gtk::Widget& anchor,
                                                const std::vector<MenuEntry>& entries,
                                                Callback onResult) {
  std::shared_ptr<AppMenu> menu(new AppMenu(anchor, entries, std::move(onResult)));
  menu->self_ = menu;
  menu->menu_->popup_at_widget(&anchor, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST, nullptr);
  return menu;
}

}  // namespace quorvel::ui
