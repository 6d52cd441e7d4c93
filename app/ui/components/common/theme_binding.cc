/*
 * Keeps the theme on screen in step with two sources, the theme provider and the desktop's dark
 * preference. Both end in apply(), which asks the provider for the theme that fits the current
 * preference and hands it to the shared UiTheme. The preference starts as a guess from the GTK
 * theme name and is corrected later, when the asynchronous portal calls answer.
 */
#include "app/ui/components/common/theme_binding.h"

#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";

// The portal's answer nests the value in one or two variants depending on the method used.
bool colorSchemeIsDark(Glib::VariantBase value) {
  // Unwraps until a plain value is left, so a doubly wrapped 1 takes two rounds. The inner variant
  // comes with its own reference, hence the `false`: no further one is taken. Another type or
  // another number counts as not dark.
  while (value.gobj() && g_variant_is_of_type(value.gobj(), G_VARIANT_TYPE_VARIANT)) {
    value = Glib::VariantBase(g_variant_get_variant(value.gobj()), false);
  }
  return value.gobj() && g_variant_is_of_type(value.gobj(), G_VARIANT_TYPE_UINT32) &&
         g_variant_get_uint32(value.gobj()) == 1;
}

bool gtkThemeIsDark() {
  auto settings = Gtk::Settings::get_default();
  if (!settings) return false;
  const Glib::ustring name = settings->property_gtk_theme_name().get_value();
  // Matches anywhere in the name and in any case, so "Example-Dark-Compact" counts as dark too.
  return name.lowercase().find("-dark") != Glib::ustring::npos;
}

}  // namespace

ThemeBinding::ThemeBinding(ThemeProvider& provider, Gtk::Widget& root)
    : provider_(provider), root_(root), desktopDark_(gtkThemeIsDark()) {
  providerChanged_ = provider_.addListener([this] { apply(true); });
  // The first theme is set at once, without animation and without waiting for the portal.
  apply(false);
  readPortal();
}

ThemeBinding::~ThemeBinding() {
  *alive_ = false;
  providerChanged_.disconnect();
  portalChanged_.disconnect();
}

void ThemeBinding::setDesktopPrefersDark(bool dark) {
  // An answer that confirms the current preference stops here and starts no needless animation.
  if (dark == desktopDark_) return;
  desktopDark_ = dark;
  apply(true);
}

void ThemeBinding::apply(bool animate) {
  UiTheme::instance().setTheme(provider_.currentTheme(desktopDark_), animate, &root_);
}

void ThemeBinding::readPortal() {
  std::weak_ptr<bool> alive = alive_;
  Gio::DBus::Proxy::create_for_bus(
      Gio::DBus::BUS_TYPE_SESSION, kPortalName, kPortalPath, kSettingsInterface,
      [this, alive](const Glib::RefPtr<Gio::AsyncResult>& result) {
        // The binding may be gone by the time the answer arrives; this test has to come before any
        // member is touched.
        if (alive.expired()) return;
        try {
          portal_ = Gio::DBus::Proxy::create_for_bus_finish(result);
        } catch (const Glib::Error&) {
          return;  // no portal: keep the GTK theme's answer
        }
        // Subscribed before the current value is asked for, so that a change in between is not
        // missed.
        portalChanged_ =
            portal_->signal_signal().connect([this](const Glib::ustring&, const Glib::ustring& name,
                                                    const Glib::VariantContainerBase& params) {
              // The signal carries namespace, key and value, in that order.
              if (name != "SettingChanged" || params.get_n_children() < 3) return;
              Glib::Variant<Glib::ustring> ns, key;
              params.get_child(ns, 0);
              params.get_child(key, 1);
              if (ns.get() != "org.freedesktop.appearance" || key.get() != "color-scheme") return;
              Glib::VariantBase value;
              params.get_child(value, 2);
              setDesktopPrefersDark(colorSchemeIsDark(value));
            });
        auto args = Glib::VariantContainerBase::create_tuple(
            {Glib::Variant<Glib::ustring>::create("org.freedesktop.appearance"),
             Glib::Variant<Glib::ustring>::create("color-scheme")});
        // Waits at most 1000 ms; a timeout arrives as an error and leaves the preference as it
        // was.
        portal_->call(
            "Read",
            [this, alive](const Glib::RefPtr<Gio::AsyncResult>& readResult) {
              if (alive.expired() || !portal_) return;
              try {
                Glib::VariantContainerBase reply = portal_->call_finish(readResult);
                Glib::VariantBase value;
                reply.get_child(value, 0);
                setDesktopPrefersDark(colorSchemeIsDark(value));
              } catch (const Glib::Error&) {
                // An old portal without the key: keep the GTK theme's answer.
              }
            },
            args, 1000);
      });
}

}  // namespace quorvel::ui
