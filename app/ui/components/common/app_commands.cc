#include "app/ui/components/common/app_commands.h"

#include <vector>

namespace quorvel::ui {

namespace {

std::string keyLabel(guint key) {
  switch (key) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return "\u23CE";
    case GDK_KEY_Escape:
      return "Esc";
    case GDK_KEY_comma:
    case GDK_KEY_KP_Separator:
      return ",";
    case GDK_KEY_slash:
    case GDK_KEY_KP_Divide:
      return "/";
    default:
      break;
  }
  // A key that types a character reads as that character, upper-cased.
  const gunichar character = gdk_keyval_to_unicode(gdk_keyval_to_upper(key));
  if (character != 0 && g_unichar_isgraph(character)) {
    char utf8[8] = {};
    return std::string(utf8, static_cast<size_t>(g_unichar_to_utf8(character, utf8)));
  }
  const char* name = gdk_keyval_name(key);
  return name ? name : "";
}

}  // namespace

std::string KeyActivator::accelerator() const {
  GdkModifierType mods = GdkModifierType(0);
  if (control) mods = GdkModifierType(mods | GDK_CONTROL_MASK);
  if (shift) mods = GdkModifierType(mods | GDK_SHIFT_MASK);
  if (alt) mods = GdkModifierType(mods | GDK_MOD1_MASK);
  if (meta) mods = GdkModifierType(mods | GDK_META_MASK);
  gchar* text = gtk_accelerator_name(key, mods);
  std::string accelerator = text ? text : "";
  g_free(text);
  return accelerator;
}

KeyActivator appShortcut(guint key) { return KeyActivator{.key = key, .control = true}; }

std::string describeShortcut(const KeyActivator& activator) {
  std::vector<std::string> parts;
  if (activator.control) parts.emplace_back("Ctrl");
  if (activator.alt) parts.emplace_back("Alt");
  if (activator.shift) parts.emplace_back("Shift");
  parts.push_back(keyLabel(activator.key));
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += '+';
    text += part;
  }
  return text;
}

bool isTextInputFocused(Gtk::Widget& widget) {
  auto* window = dynamic_cast<Gtk::Window*>(widget.get_toplevel());
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  for (Gtk::Widget* place = focus; place; place = place->get_parent()) {
    // Entries, spin buttons and search fields; a read-only one takes no text.
    if (GTK_IS_EDITABLE(place->gobj()))
      return gtk_editable_get_editable(GTK_EDITABLE(place->gobj()));
    if (auto* text = dynamic_cast<Gtk::TextView*>(place)) return text->get_editable();
  }
  return false;
}

}  // namespace quorvel::ui
