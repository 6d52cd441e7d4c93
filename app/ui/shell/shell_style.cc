/*
 * Writes the colours of the shell's parts as one CSS text and keeps that text loaded in a provider
 * on the default screen. Theme changes lead to refresh, which builds the text again, compares it
 * with the last one loaded and stops there when they are equal. The provider is filled before it
 * joins the screen, and the destructor stops listening before it takes the provider off.
 */
#include "app/ui/shell/shell_style.h"

#include "app/defines/tab_themes.h"
#include "app/models/app_module.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

std::string shellCss(const AppTheme& theme, ColorStyle style) {
  using color::cssColor;
  const AppSurfaces surfaces = appSurfacesOf(theme);
  const Argb onSurface = theme.colorScheme.onSurface;
  std::string css;
  auto rule = [&css](const std::string& selector, const std::string& body) {
    css += selector + " {" + body + "}\n";
  };
  std::string topBar = "background-color:" + cssColor(surfaces.topBar) + ";";
  if (surfaces.topBarBorder)
    topBar += " border-bottom: 1px solid " + cssColor(*surfaces.topBarBorder) + ";";
  rule(".main-top-bar", topBar);
  // As the window's header bar the colour thins out downwards, with no line under it.
  const auto faded = [&](double opacity) {
    // The opacity scales the colour's own alpha instead of replacing it: 0.62 stays 0.62 for an
    // opaque bar, but gives about 0.31 for a bar with alpha 128.
    return cssColor(
        color::withAlpha(surfaces.topBar, opacity * color::alphaOf(surfaces.topBar) / 255.0));
  };
  // The plain bar's solid colour has to be cleared here, or it would show through the thinning
  // gradient.
  rule(".main-top-bar.header-bar",
       "background-color: transparent; border-bottom: none; background-image: "
       "linear-gradient(to bottom, " +
           faded(1) + " 0%, " + faded(0.62) + " 70%, " + faded(0.16) + " 100%);");
  // With two classes in its selector this rule outranks the general button rule below, although it
  // comes first.
  rule(".main-top-bar button.window-button",
       "padding: 4px; margin: 0; min-width: 0; min-height: 0; border: none; box-shadow: none; "
       "background: none;");
  rule(".main-top-bar button",
       "border-color: transparent; padding: 4px; color:" + cssColor(onSurface) + ";");
  rule(".main-top-bar button.today-button", "padding: 4px 6px; border-radius: 6px;");
  rule("menu.app-menu menuitem.selected label",
       "color:" + cssColor(theme.colorScheme.primary) + ";");
  // A choice shows the current entry by colour and weight, not by a check mark.
  rule("menu.app-menu menuitem.choice check",
       "min-width: 0; min-height: 0; margin: 0; padding: 0; border: none; background: none; "
       "-gtk-icon-source: none;");
  rule(".top-bar-title", "color:" + cssColor(onSurface) + ";");
  rule(".module-bar", "background-color:" + cssColor(surfaces.moduleBar) + "; border-radius: 6px;");
  rule("button.module-tab",
       "border-color: transparent; border-radius: 4px; padding: 4px 0; color:" +
           cssColor(onSurface) + "; transition: background-color 250ms ease-in-out;");
  rule("button.module-tab.selected", "background-color:" + cssColor(surfaces.selectedTab) + ";");
  rule(".resize-handle", "background-color: transparent;");
  // The class names carry the module's index, so index 2 gives "module-tab-2" and "left-menu-2".
  // The widgets must build their class names from the same index.
  for (AppModule module : kAppModules) {
    const int index = appModuleIndex(module);
    const TabTheme& tab = TabThemes::resolve(style, index, theme.brightness);
    const std::string n = std::to_string(index);
    // The added "selected" class makes this rule outrank the general tab rule, so the accent
    // replaces the onSurface colour.
    rule("button.module-tab-" + n + ".selected", "color:" + cssColor(tab.accent) + ";");
    const auto colors = tab.panelColors();
    rule(".left-menu-" + n, "background-image: linear-gradient(to bottom, " + cssColor(colors[0]) +
                                ", " + cssColor(colors[1]) + "); color:" + cssColor(tab.textColor) +
                                ";");
  }
  return css;
}

ShellStyle::ShellStyle() : provider_(Gtk::CssProvider::create()) {
  // Loaded before it joins the screen: each change of a screen's provider restyles every widget.
  refresh();
  // One step above the application priority, so these rules win over those of providers added at
  // that priority, whatever their selectors. Without a default screen the provider is simply not
  // added.
  if (auto screen = Gdk::Screen::get_default()) {
    Gtk::StyleContext::add_provider_for_screen(screen, provider_,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  themeChanged_ = UiTheme::instance().signalChanged().connect([this] { refresh(); });
}

ShellStyle::~ShellStyle() {
  themeChanged_.disconnect();
  if (auto screen = Gdk::Screen::get_default()) {
    Gtk::StyleContext::remove_provider_for_screen(screen, provider_);
  }
}

void ShellStyle::refresh() {
  const UiTheme& kit = UiTheme::instance();
  // The target theme is already the final one during an animated switch, so the text stays equal
  // from frame to frame and the next check returns early.
  std::string css = shellCss(kit.targetTheme(), kit.colorStyle());
  if (css == loaded_) return;
  // Our own generated CSS: a failure keeps the previous colours, never a broken screen.
  if (loadCssOrFallback(provider_, css, loaded_, "the window's stylesheet")) {
    // Stored only after a successful load, so a text that failed is tried again at the next theme
    // signal and the last good one stays at hand as the fallback.
    loaded_ = std::move(css);
  }
}

}  // namespace quorvel::ui
