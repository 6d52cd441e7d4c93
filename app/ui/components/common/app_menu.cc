/*
 * Turns a list of menu entries into a GTK popup menu whose items follow the actions they run.
 * Building resolves an entry's action from the anchor widget and records the item in a flat list
 * shared by the menu and its sub-menus. That list then serves activation, lookup and the sync of
 * enabled and checked states, which runs again on signals from the action groups. An open menu
 * owns itself through a shared pointer, released one idle turn after it deactivates.
 */
#include "app/ui/components/common/app_menu.h"

#include <algorithm>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_actions.h"
#include "app/ui/components/common/app_icons.h"

namespace quorvel::ui {
namespace {

// Empty when there is no group, no state, or a state that isn't boolean, so a caller can tell "not
// checkable" from "unchecked". The state arrives with a reference of its own, hence the unref.
std::optional<bool> checkedState(GActionGroup* group, const std::string& name) {
  GVariant* state = group ? g_action_group_get_action_state(group, name.c_str()) : nullptr;
  if (!state) return std::nullopt;
  std::optional<bool> checked;
  if (g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN)) checked = g_variant_get_boolean(state);
  g_variant_unref(state);
  return checked;
}

}  // namespace

AppMenu::AppMenu(Gtk::Widget& relativeTo, const std::vector<MenuEntry>& entries)
    : relativeTo_(relativeTo) {
  menu_.reset(build(entries));
  menu_->get_style_context()->add_class("app-menu");
  menu_->attach_to_widget(relativeTo);
  // A command enabled or disabled while the menu is open shows at once.
  for (const Item& item : items_) {
    if (!item.group) continue;
    // Items often share a group; one pair of handlers for each group is enough, since syncItems
    // refreshes the whole list.
    auto seen = std::find_if(watches_.begin(), watches_.end(),
                             [&](const auto& w) { return w.first == item.group; });
    if (seen != watches_.end()) continue;
    const gulong enabled =
        g_signal_connect(item.group, "action-enabled-changed",
                         G_CALLBACK(+[](GActionGroup*, gchar*, gboolean, gpointer self) {
                           static_cast<AppMenu*>(self)->syncItems();
                         }),
                         this);
    const gulong state =
        g_signal_connect(item.group, "action-state-changed",
                         G_CALLBACK(+[](GActionGroup*, gchar*, GVariant*, gpointer self) {
                           static_cast<AppMenu*>(self)->syncItems();
                         }),
                         this);
    for (gulong id : {enabled, state}) {
      // Each handler id carries its own reference to the group, so a group appears twice here and
      // unwatch can release one reference per entry.
      watches_.emplace_back(static_cast<GActionGroup*>(g_object_ref(item.group)), id);
    }
  }
  menu_->signal_deactivate().connect([this] {
    // The chosen item activates after the menu deactivates; the menu goes on the next turn.
    Glib::signal_idle().connect_once([self = self_] {
      // Null if an earlier turn already released the menu while a caller still held it. Otherwise
      // this copy keeps the object alive through the reset below.
      if (!self) return;
      self->unwatch();
      self->self_.reset();
    });
  });
}

AppMenu::~AppMenu() { unwatch(); }

// The handlers hold a plain pointer to this menu, so they must go before it does. Clearing the
// list makes the second call, from the destructor, do nothing.
void AppMenu::unwatch() {
  for (auto& [group, id] : watches_) {
    g_signal_handler_disconnect(group, id);
    g_object_unref(group);
  }
  watches_.clear();
}

// Calls itself for sub-menus, which their parent item manages; the outermost menu is owned by
// menu_.
Gtk::Menu* AppMenu::build(const std::vector<MenuEntry>& entries) {
  auto* menu = new Gtk::Menu();
  for (const MenuEntry& entry : entries) {
    if (entry.action.empty() && entry.label.empty()) {
      menu->append(*Gtk::manage(new Gtk::SeparatorMenuItem()));
      continue;
    }
    FoundAction found =
        entry.action.empty() ? FoundAction{} : findAction(relativeTo_, entry.action);
    Gtk::MenuItem* item;
    // A choice becomes a check item even when its value is false, because only the presence of
    // `selected` counts here.
    if (entry.selected || checkedState(found.group, found.name)) {
      item = Gtk::manage(new Gtk::CheckMenuItem());
    } else {
      item = Gtk::manage(new Gtk::MenuItem());
    }
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    if (!entry.icon.empty())
      row->pack_start(*Gtk::manage(new AppIcon(entry.icon, 18, entry.iconColor)), false, false);
    auto* label = Gtk::manage(new Gtk::Label(entry.label));
    label->set_xalign(0);
    row->pack_start(*label, true, true);
    if (AppActions* actions = AppActions::of(found.group)) {
      const std::string accel = actions->accelLabel(found.name);
      if (!accel.empty()) {
        auto* shortcut = Gtk::manage(new Gtk::Label(accel));
        shortcut->get_style_context()->add_class("app-muted");
        row->pack_end(*shortcut, false, false);
      }
    }
    item->add(*row);
    if (entry.height > 0) item->set_size_request(-1, entry.height);
    setAccessible(
        *item,
        dynamic_cast<Gtk::CheckMenuItem*>(item) ? ATK_ROLE_CHECK_MENU_ITEM : ATK_ROLE_MENU_ITEM,
        entry.label);
    if (entry.destructive) item->get_style_context()->add_class("destructive");
    if (entry.selected) item->get_style_context()->add_class("choice");
    if (entry.selected.value_or(false)) {
      item->get_style_context()->add_class("selected");
      Pango::AttrList attrs;
      auto weight = Pango::Attribute::create_attr_weight(Pango::Weight(600));
      attrs.insert(weight);
      label->set_attributes(attrs);
    }
    if (!entry.children.empty()) {
      Gtk::Menu* sub = build(entry.children);
      item->set_submenu(*Gtk::manage(sub));
    } else {
      item->signal_activate().connect([this, item] {
        if (syncing_) return;  // a check item toggled by syncItems
        // Looked up on activation because the item is added to items_ only after this handler is
        // connected.
        for (const Item& it : items_) {
          if (it.widget != item || !it.group) continue;
          if (g_action_group_get_action_enabled(it.group, it.name.c_str())) {
            g_action_group_activate_action(it.group, it.name.c_str(), nullptr);
          }
        }
      });
    }
    // Children are recorded before their parent: entries A and B, with C under B, give the order
    // A, C, B.
    items_.push_back({entry.action, item, found.group, found.name, entry.selected});
    menu->append(*item);
  }
  menu->show_all();
  syncItems();
  return menu;
}

void AppMenu::syncItems() {
  // Changing a check item's active state emits activate, which without this flag would run the
  // command.
  syncing_ = true;
  for (const Item& item : items_) {
    if (item.action.empty()) continue;  // a sub-menu's parent
    // An entry whose action wasn't found has no group and stays greyed out.
    const bool enabled =
        item.group && g_action_group_get_action_enabled(item.group, item.name.c_str());
    item.widget->set_sensitive(enabled);
    if (auto* check = dynamic_cast<Gtk::CheckMenuItem*>(item.widget)) {
      // A choice keeps the value it was built with, whatever state its action reports.
      check->set_active(item.choice ? *item.choice
                                    : checkedState(item.group, item.name).value_or(false));
    }
  }
  syncing_ = false;
}

// Returns the first match in recording order, or null when no entry has the action.
Gtk::MenuItem* AppMenu::item(const std::string& action) const {
  for (const Item& item : items_) {
    if (item.action == action) return item.widget;
  }
  return nullptr;
}

namespace {

// A menu opened from the keyboard (or by assistive technology) starts on its first entry, which a
// screen reader then names; one opened by a click waits for the pointer.
void selectFirstUnlessPointed(Gtk::Menu& menu) {
  // This is a copy to be freed, and null outside event handling, which counts as not pointed.
  GdkEvent* current = gtk_get_current_event();
  const bool pointed =
      current && (current->type == GDK_BUTTON_PRESS || current->type == GDK_BUTTON_RELEASE ||
                  current->type == GDK_TOUCH_BEGIN || current->type == GDK_TOUCH_END);
  if (current) gdk_event_free(current);
  if (!pointed) menu.select_first(true);
}

}  // namespace

std::shared_ptr<AppMenu> AppMenu::popupAtPointer(Gtk::Widget& relativeTo,
                                                 const std::vector<MenuEntry>& entries,
                                                 const GdkEvent* trigger) {
  std::shared_ptr<AppMenu> menu(new AppMenu(relativeTo, entries));
  // The menu now owns itself, so callers may drop the returned pointer while it is open.
  menu->self_ = menu;
  // Without an event there is no pointer position to use; the widget anchors the menu instead.
  if (trigger || gtk_get_current_event_device()) {
    menu->menu_->popup_at_pointer(trigger);
  } else {
    menu->menu_->popup_at_widget(&relativeTo, Gdk::GRAVITY_CENTER, Gdk::GRAVITY_NORTH_WEST,
                                 nullptr);
    selectFirstUnlessPointed(*menu->menu_);
  }
  return menu;
}

std::shared_ptr<AppMenu> AppMenu::popupAtWidget(Gtk::Widget& anchor,
                                                const std::vector<MenuEntry>& entries) {
  std::shared_ptr<AppMenu> menu(new AppMenu(anchor, entries));
  menu->self_ = menu;
  menu->menu_->popup_at_widget(&anchor, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST, nullptr);
  selectFirstUnlessPointed(*menu->menu_);
  return menu;
}

std::shared_ptr<AppMenu> AppMenu::popup(Gtk::Widget& anchor, const std::vector<MenuEntry>& entries,
                                        const GdkEvent* trigger) {
  // Without a trigger the menu hangs below the anchor, not from its centre as popupAtPointer's
  // fallback would place it.
  return trigger ? popupAtPointer(anchor, entries, trigger) : popupAtWidget(anchor, entries);
}

}  // namespace quorvel::ui
