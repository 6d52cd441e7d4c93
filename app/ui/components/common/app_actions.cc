/*
 * Keeps a group of named actions together with the keyboard shortcuts that trigger them. add and
 * addToggle put an action in the group and its shortcut in accels_; attach then places the group
 * on a widget and listens for key presses there. A press goes through handleKey, which looks for a
 * match in accels_ and ends in activate. The group also carries a pointer to its owner, so code
 * that gets a group from findAction can reach the AppActions through AppActions::of.
 */
#include "app/ui/components/common/app_actions.h"

#include <algorithm>
#include <vector>

namespace quorvel::ui {
namespace {

constexpr const char* kOwnerKey = "quorvel-app-actions";

}  // namespace

AppActions::AppActions(std::string prefix)
    : prefix_(std::move(prefix)), group_(Gio::SimpleActionGroup::create()) {
  g_object_set_data(G_OBJECT(group_->gobj()), kOwnerKey, this);
}

// Widgets can hold the group longer than this object lives; clearing the pointer makes a later
// lookup give null.
AppActions::~AppActions() { g_object_set_data(G_OBJECT(group_->gobj()), kOwnerKey, nullptr); }

AppActions* AppActions::of(GActionGroup* group) {
  return group ? static_cast<AppActions*>(g_object_get_data(G_OBJECT(group), kOwnerKey)) : nullptr;
}

Glib::RefPtr<Gio::SimpleAction> AppActions::add(const std::string& name, std::function<void()> run,
                                                const std::string& accel) {
  auto action = Gio::SimpleAction::create(name);
  action->signal_activate().connect([run = std::move(run)](const Glib::VariantBase&) {
    if (run) run();
  });
  group_->add_action(action);
  setAccel(name, accel);
  return action;
}

Glib::RefPtr<Gio::SimpleAction> AppActions::addToggle(const std::string& name, bool state,
                                                      std::function<void(bool)> onChange,
                                                      const std::string& accel) {
  auto action = Gio::SimpleAction::create_bool(name, state);
  // A raw pointer, because a RefPtr held by the action's own handler would keep the action alive
  // for good.
  Gio::SimpleAction* raw = action.get();
  action->signal_activate().connect(
      [raw, onChange = std::move(onChange)](const Glib::VariantBase&) {
        bool now = false;
        raw->get_state(now);
        // The state changes before onChange runs, so a callback that reads the action sees the new
        // value.
        raw->change_state(!now);
        if (onChange) onChange(!now);
      });
  group_->add_action(action);
  setAccel(name, accel);
  return action;
}

Glib::RefPtr<Gio::SimpleAction> AppActions::action(const std::string& name) const {
  // Null for an unknown name; the callers below check for it.
  return Glib::RefPtr<Gio::SimpleAction>::cast_dynamic(group_->lookup_action(name));
}

void AppActions::setEnabled(const std::string& name, bool enabled) {
  if (auto a = action(name)) a->set_enabled(enabled);
}

bool AppActions::enabled(const std::string& name) const {
  auto a = action(name);
  return a && a->get_enabled();
}

void AppActions::setState(const std::string& name, bool state) {
  // Does not call onChange, which runs only when the action is activated.
  if (auto a = action(name)) a->change_state(state);
}

bool AppActions::activate(const std::string& name) {
  auto a = action(name);
  if (!a || !a->get_enabled()) return false;
  a->activate();
  return true;
}

void AppActions::setAccel(const std::string& name, const std::string& accel) {
  if (accel.empty()) return;
  Accel parsed;
  gtk_accelerator_parse(accel.c_str(), &parsed.key, &parsed.mods);
  // GTK gives key 0 for text it cannot parse; such a shortcut is ignored and an earlier one for
  // the name stays.
  if (parsed.key != 0) accels_[name] = parsed;
}

std::string AppActions::accelLabel(const std::string& name) const {
  auto it = accels_.find(name);
  if (it == accels_.end()) return {};
  gchar* label = gtk_accelerator_get_label(it->second.key, it->second.mods);
  std::string text = label ? label : "";
  g_free(label);
  return text;
}

void AppActions::attach(Gtk::Widget& scope) {
  scope.insert_action_group(prefix_, group_);
  scope.add_events(Gdk::KEY_PRESS_MASK);
  // Runs before the widget's default key handler. The handler captures this object, which
  // therefore has to outlive the widget's key events.
  scope.signal_key_press_event().connect(
      [this](GdkEventKey* event) { return event && handleKey(*event); }, false);
}

namespace {

bool latinLetterOrDigit(guint key) {
  return (key >= GDK_KEY_a && key <= GDK_KEY_z) || (key >= GDK_KEY_0 && key <= GDK_KEY_9);
}

// What a key press stands for in a shortcut: the symbol it types, and for a key that types no
// letter or digit, the letter or digit the key carries elsewhere: at another level of the layout
// (AZERTY's number row types "&" and its digit only with Shift) or in another layout of the
// keyboard. Shortcuts on letters and digits then work on every layout, on the key that shows
// them, as in other desktop applications.
std::vector<guint> shortcutKeys(const GdkEventKey& event) {
  std::vector<guint> keys{gdk_keyval_to_lower(event.keyval)};
  // A key that types a Latin letter or digit stands for that alone, so its meanings in other
  // layouts cannot trigger a second shortcut.
  if (latinLetterOrDigit(keys.front())) return keys;
  GdkDisplay* display = event.window ? gdk_window_get_display(event.window) : nullptr;
  GdkKeymap* keymap = gdk_keymap_get_for_display(display ? display : gdk_display_get_default());
  GdkKeymapKey* entries = nullptr;
  guint* keyvals = nullptr;
  gint count = 0;
  if (!keymap || !gdk_keymap_get_entries_for_keycode(keymap, event.hardware_keycode, &entries,
                                                     &keyvals, &count)) {
    return keys;
  }
  // The layout in use first.
  for (bool sameGroup : {true, false}) {
    for (gint i = 0; i < count; ++i) {
      const guint key = gdk_keyval_to_lower(keyvals[i]);
      // The first pass takes entries of the active layout, the second those of the others. On
      // AZERTY "&" yields {ampersand, 1}; a Cyrillic key can yield its Latin letter if a Latin
      // layout is also set up.
      if ((entries[i].group == event.group) == sameGroup && latinLetterOrDigit(key) &&
          std::find(keys.begin(), keys.end(), key) == keys.end()) {
        keys.push_back(key);
      }
    }
  }
  g_free(entries);
  g_free(keyvals);
  return keys;
}

}  // namespace

bool AppActions::handleKey(const GdkEventKey& event) {
  // Drops Caps Lock, Num Lock and the like, which would otherwise defeat the exact comparison of
  // modifiers.
  const auto mods = GdkModifierType(event.state & gtk_accelerator_get_default_mod_mask());
  // Keys are tried in order, so a shortcut on the typed symbol wins over one on the digit it
  // stands for.
  for (const guint key : shortcutKeys(event)) {
    for (const auto& [name, accel] : accels_) {
      // The first match decides. If its action is disabled, activate returns false and the press
      // goes on to other handlers.
      if (accel.key == key && accel.mods == mods) return activate(name);
    }
  }
  return false;
}

// Splits at the first dot, "win.save" into prefix "win" and name "save", then climbs from the
// widget until a group with that prefix turns up. Without a dot the result is empty; without a
// group it has the name and a null group.
FoundAction findAction(Gtk::Widget& widget, const std::string& detailedName) {
  const auto dot = detailedName.find('.');
  if (dot == std::string::npos) return {};
  const std::string prefix = detailedName.substr(0, dot);
  FoundAction found{nullptr, detailedName.substr(dot + 1)};
  for (Gtk::Widget* w = &widget; w;) {
    if (GActionGroup* group = gtk_widget_get_action_group(w->gobj(), prefix.c_str())) {
      found.group = group;
      return found;
    }
    if (auto* menu = dynamic_cast<Gtk::Menu*>(w)) {
      // A menu sits in a popup window of its own, so the climb continues from the widget it is
      // attached to; a menu attached to nothing ends it.
      w = menu->get_attach_widget();
    } else {
      w = w->get_parent();
    }
  }
  return found;
}

}  // namespace quorvel::ui
