#include "app/ui/components/common/app_commands.h"

#include <locale.h>
#include <clocale>

#include <functional>
#include <map>
#include <string_view>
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

struct ModifierWords {
  std::string control, alt, shift;
};

std::string gtkModifierLabel(GdkModifierType modifier, const char* fallback) {
  gchar* label = gtk_accelerator_get_label(0, modifier);
  std::string word = label && *label ? label : fallback;
  g_free(label);
  return word;
}

ModifierWords gtkModifierWords() {
  return {gtkModifierLabel(GDK_CONTROL_MASK, "Ctrl"), gtkModifierLabel(GDK_MOD1_MASK, "Alt"),
          gtkModifierLabel(GDK_SHIFT_MASK, "Shift")};
}

// The locale whose messages GTK translates into `language`: the process's own when it speaks it,
// else that language's main country; English is GTK's untranslated text.
std::string messagesLocaleFor(std::string_view language) {
  const char* current = setlocale(LC_MESSAGES, nullptr);
  const std::string_view process = current ? current : "";
  if (language.empty() || process.substr(0, language.size()) == language) return {};
  static const std::map<std::string_view, const char*> kLocales = {
      {"en", "C"},           {"de", "de_DE.UTF-8"}, {"fr", "fr_FR.UTF-8"},
      {"it", "it_IT.UTF-8"}, {"es", "es_ES.UTF-8"}, {"ro", "ro_RO.UTF-8"}};
  auto found = kLocales.find(language);
  return found == kLocales.end() ? std::string() : found->second;
}

// GTK translates its modifier names once, in the desktop's language; another language's are
// GTK's own keyboard labels read under that language's messages.
ModifierWords gtkKeyboardLabels() {
  constexpr const char* kDomain = "gtk30";
  constexpr const char* kContext = "keyboard label";
  return {g_dpgettext2(kDomain, kContext, "Ctrl"), g_dpgettext2(kDomain, kContext, "Alt"),
          g_dpgettext2(kDomain, kContext, "Shift")};
}

// The modifiers as GTK labels accelerators in `language` ("Ctrl", "Strg"): looked up under that
// language's messages on this thread only, or in the desktop's language when it is not installed.
const ModifierWords& modifierWords(std::string_view language) {
  static std::map<std::string, ModifierWords, std::less<>> known;
  if (auto found = known.find(language); found != known.end()) return found->second;
  ModifierWords words;
  const std::string name = messagesLocaleFor(language);
  locale_t messages = locale_t(0);
  if (!name.empty()) {
    // The other categories stay the process's (the character set above all).
    locale_t base = duplocale(LC_GLOBAL_LOCALE);
    if (base != locale_t(0)) {
      messages = newlocale(LC_MESSAGES_MASK, name.c_str(), base);
      if (messages == locale_t(0)) freelocale(base);
    }
  }
  if (messages != locale_t(0)) {
    const locale_t previous = uselocale(messages);
    words = gtkKeyboardLabels();
    uselocale(previous);
    freelocale(messages);
  } else {
    words = gtkModifierWords();
  }
  return known.emplace(std::string(language), std::move(words)).first->second;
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

std::string describeShortcut(const KeyActivator& activator, std::string_view language) {
  const ModifierWords& words = modifierWords(language);
  std::vector<std::string> parts;
  if (activator.control) parts.push_back(words.control);
  if (activator.alt) parts.push_back(words.alt);
  if (activator.shift) parts.push_back(words.shift);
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
