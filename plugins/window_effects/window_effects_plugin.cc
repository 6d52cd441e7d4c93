/*
 * Makes the view's window see-through or ordinary by swapping its GDK visual. Turning transparency
 * on is refused without a composited screen and an RGBA visual; turning it off skips that check.
 */
#include "plugins/window_effects/window_effects_plugin.h"

#include "toolkit/facades/window_effects_facade.h"
#include "toolkit/toolkit_view.h"

namespace quorvel {
namespace {

class GtkWindowEffects final : public WindowEffectsFacade {
 public:
  explicit GtkWindowEffects(ToolkitView* view) : view_(view) {}

  bool supportsTransparency() const override {
    GdkScreen* screen = gdk_screen_get_default();
    return screen && gdk_screen_is_composited(screen) && gdk_screen_get_rgba_visual(screen);
  }

  bool setTransparent(bool transparent) override {
    GtkWindow* window = toolkit_view_get_window(view_);
    if (!window) return false;
    if (transparent && !supportsTransparency()) return false;
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    GdkVisual* visual =
        transparent ? gdk_screen_get_rgba_visual(screen) : gdk_screen_get_system_visual(screen);
    // A repeated call ends here and spares the window a hide and show.
    if (gtk_widget_get_visual(GTK_WIDGET(window)) == visual) return true;
    // A visual only takes effect on a fresh native window.
    const bool shown = gtk_widget_get_mapped(GTK_WIDGET(window));
    if (shown) gtk_widget_hide(GTK_WIDGET(window));
    // Unrealizing destroys the native window; showing the widget again creates one with the new
    // visual. A window that was not mapped stays hidden and gets it when first shown.
    if (gtk_widget_get_realized(GTK_WIDGET(window))) gtk_widget_unrealize(GTK_WIDGET(window));
    gtk_widget_set_visual(GTK_WIDGET(window), visual);
    // Stops GTK from painting the theme's background over the transparent one.
    gtk_widget_set_app_paintable(GTK_WIDGET(window), transparent);
    if (shown) gtk_widget_show(GTK_WIDGET(window));
    return true;
  }

 private:
  ToolkitView* view_;
};

}  // namespace

void registerWindowEffectsPlugin(PluginRegistrar& registrar) {
  registrar.addFacade<WindowEffectsFacade>(std::make_shared<GtkWindowEffects>(registrar.view()));
}

}  // namespace quorvel

QUORVEL_PLUGIN_ENTRY(quorvel::registerWindowEffectsPlugin)
