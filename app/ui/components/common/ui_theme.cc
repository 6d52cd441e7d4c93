/*
 * Turns the application's theme into one GTK stylesheet for the whole screen and tells widgets
 * that paint themselves when their colours move. A theme switch loads the stylesheet once, for the
 * theme it ends on, then changes the painted colours at once or frame by frame. Two themes are
 * therefore kept: the one being painted now and the target the stylesheet already shows. The last
 * stylesheet text is kept too, both to skip reloading identical text and to tell whether a first
 * theme has been loaded. Tag chips carry small stylesheets of their own, ranked above the shared
 * one.
 */
#include "app/ui/components/common/ui_theme.h"

#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "app/common/debug_log.h"
#include "app/common/text/number_text.h"
#include "app/defines/app_dialog_style.h"
#include "app/ui/components/common/animation.h"

namespace quorvel::ui {
namespace {

using color::cssColor;
using color::withAlpha;

// The alpha is a fraction from 0 to 1. The rules below use 0.38 for disabled text, 0.08 for most
// hover tints and 0.16 for a pressed button.
std::string cssRgba(color::Argb c, double alpha) { return cssColor(withAlpha(c, alpha)); }

// A CSS length in pixels; machine text, so never through the process locale.
std::string cssPixels(double px) { return formatFixedNumber(std::round(px * 100) / 100, 2) + "px"; }

// The window's text size before scaling: at a text scale of 1.25 the root rule gets 14 * 1.25 =
// 17.5 px.
constexpr double kBaseFontPx = 14;

}  // namespace

// The text depends on the theme and the scale alone, so equal input gives equal text, which
// loadCss relies on when it compares. The order of the rules matters: between selectors of equal
// weight the later one wins, so general rules stand before their variants.
std::string themeCss(const AppTheme& theme, double textScale) {
  const ColorScheme& s = theme.colorScheme;
  const AppSurfaces surfaces = appSurfacesOf(theme);
  // The cast drops a fraction, so 7.5 becomes 7px, and an integer prints without a decimal
  // separator.
  const std::string radius = std::to_string(static_cast<int>(theme.buttonRadius)) + "px";
  // A fixed colour rather than one from the scheme, used by the text and outlined buttons.
  const std::string button = cssColor(AppDialogStyle::kButtonTextColor);
  std::string css;
  // Only spares the string repeated regrowth; a longer stylesheet still fits.
  css.reserve(6000);
  // Puts the braces around a body but adds no semicolons, so each body has to end its own
  // declarations.
  auto rule = [&css](const std::string& selector, const std::string& body) {
    css += selector + " {" + body + "}\n";
  };
  rule("window, .background, .app-root", "background-color:" + cssColor(theme.scaffoldBackground) +
                                             "; color:" + cssColor(s.onSurface) + ";");
  // Children inherit the font size from here, so text without a size of its own follows the text
  // scale.
  rule("window, .app-root", "font-size: " + cssPixels(kBaseFontPx * textScale) + ";");
  // Makes a label take the colour of what it sits in, which is how a button's text colour reaches
  // its label.
  rule("label", "color: inherit;");
  // Set on the label itself, so the text dims in a disabled button even where the button's own
  // class sets another colour.
  rule("label:disabled", "color:" + cssRgba(s.onSurface, 0.38) + ";");
  // GTK's stock theme dims this class through opacity. Setting it back to 1 keeps the muted colour
  // from being faded a second time.
  rule(".dim-label, .app-muted", "color:" + cssColor(s.onSurfaceVariant) + "; opacity: 1;");
  rule(".app-error-text", "color:" + cssColor(s.error) + ";");
  rule(".app-content", "background-color:" + cssColor(surfaces.contentBackground) + ";");
  rule(".app-card", "background-color:" + cssColor(theme.cardColor) + "; border-radius: " + radius +
                        "; border: 1px solid " + cssColor(s.outlineVariant) + ";");
  // A help section: its header is the expander's title, the expander's own arrow gives way to
  // the card's.
  rule(".app-help-card", "background-color:" + cssColor(s.surfaceContainer) +
                             "; border-radius: 8px; border: 1px solid " +
                             cssRgba(s.outlineVariant, 0.5) + ";");
  rule(".app-help-card > title", "padding: 12px 16px;");
  rule(".app-help-card > title > arrow",
       "-gtk-icon-source: none; min-width: 0; min-height: 0; margin: 0;");
  // Stock themes may paint buttons with an image, which lies over the background colour and would
  // hide it, so the image is removed here and in many rules below.
  rule("button", "background-image: none; background-color: transparent; border: 1px solid " +
                     cssColor(s.outlineVariant) +
                     "; box-shadow: none; text-shadow: none; -gtk-icon-shadow: "
                     "none; border-radius: " +
                     radius + "; color:" + cssColor(s.primary) +
                     "; padding: 6px 12px; transition: background-color 120ms;");
  rule("button:hover", "background-color:" + cssRgba(s.primary, 0.08) + ";");
  rule("button:active, button:checked", "background-color:" + cssRgba(s.primary, 0.16) + ";");
  // A row that picks a value shows the current one by its mark and text, not by a pressed look.
  rule("button.app-radio-row:checked:not(:hover)", "background-color: transparent;");
  rule("button:disabled", "color:" + cssRgba(s.onSurface, 0.38) +
                              "; border-color:" + cssRgba(s.onSurface, 0.12) + ";");
  // This selector weighs as much as button:hover and button:disabled and comes later, so it
  // overrides their backgrounds; that is why filled buttons have hover and disabled rules of their
  // own. The border is transparent rather than absent, which keeps the button's size.
  rule("button.app-button-filled", "background-color:" + cssColor(s.primary) + "; color:" +
                                       cssColor(s.onPrimary) + "; border-color: transparent;");
  // Mixes 8% of the text colour into the fill. A plain 8% tint would replace the fill and let the
  // panel behind show through.
  rule("button.app-button-filled:hover",
       "background-color:" + cssColor(color::alphaBlend(withAlpha(s.onPrimary, 0.08), s.primary)) +
           ";");
  rule("button.app-button-filled:disabled", "background-color:" + cssRgba(s.onSurface, 0.12) +
                                                "; color:" + cssRgba(s.onSurface, 0.38) + ";");
  // Leaving out disabled buttons lets the grey disabled look above apply to them. While enabled,
  // the error fill also holds under the pointer, since this rule follows the hover rule.
  rule("button.app-button-filled.app-error-colors:not(:disabled)",
       "background-color:" + cssColor(s.error) + "; color:" + cssColor(s.onError) + ";");
  rule("button.app-button-text", "border-color: transparent; color:" + button + ";");
  rule("button.app-button-outlined",
       "border-color:" + cssColor(s.outline) + "; color:" + button + ";");
  rule("button.app-red-text",
       "border-color: transparent; color:" + cssColor(AppDialogStyle::kRedTextColor) + ";");
  rule("button.app-flat, button.flat", "border-color: transparent;");
  rule("button.app-add-button", "background: none; border: none; padding: 0; box-shadow: none;");
  // Reached by keyboard, a control shows a ring in its own text colour: the theme's faint dashed
  // line is lost on flat icon buttons and list rows.
  rule(
      "button:focus, checkbutton:focus, radiobutton:focus, switch:focus, row:focus, "
      "flowboxchild:focus",
      "outline-style: solid; outline-width: 2px; outline-offset: -3px; outline-color: "
      "currentColor;");
  // The background is clear so that a field shows the card or panel it lies on.
  rule("entry, textview text, spinbutton",
       "background-image: none; background-color: transparent; color:" + cssColor(s.onSurface) +
           "; caret-color:" + cssColor(s.primary) + ";");
  // A text view is left out here, so it gets the colours above but no frame from this stylesheet.
  rule("entry, spinbutton", "border: 1px solid " + cssColor(s.outline) + "; border-radius: " +
                                radius + "; box-shadow: none; padding: 6px 10px;");
  // The line grows from 1 to 2 px by adding an inner shadow to the border. A wider border would
  // change the field's size and shift its surroundings on every focus.
  rule("entry:focus, spinbutton:focus", "border-color:" + cssColor(s.primary) +
                                            "; box-shadow: inset 0 0 0 1px " + cssColor(s.primary) +
                                            ";");
  // A field without a frame (the palette's query) has no line around it, focused or not.
  rule("entry.flat, entry.flat:focus", "border-color: transparent; box-shadow: none;");
  // Follows the focus rule with equal weight, so the border stays in the error colour while the
  // field is focused; the next rule recolours the inner shadow to match.
  rule("entry.error",
       "border-color:" + cssColor(s.error) + "; color:" + cssColor(s.onSurface) + ";");
  rule("entry.error:focus", "box-shadow: inset 0 0 0 1px " + cssColor(s.error) + ";");
  // The catch-all for selected items has little weight, so the list row rule further down can
  // replace its 30% tint with a 12% one.
  rule("selection, *:selected",
       "background-color:" + cssRgba(s.primary, 0.3) + "; color:" + cssColor(s.onSurface) + ";");
  rule("menu, .menu, .context-menu, popover, popover.background",
       "background-color:" + cssColor(s.surfaceContainer) + "; color:" + cssColor(s.onSurface) +
           "; border: 1px solid " + cssColor(s.outlineVariant) + "; border-radius: " + radius +
           ";");
  rule("menu menuitem, .menu menuitem",
       "color:" + cssColor(s.onSurface) + "; padding: 6px 12px; min-height: 24px;");
  // The text colour is repeated so that a base theme which recolours hovered items does not change
  // it.
  rule("menu menuitem:hover, .menu menuitem:hover",
       "background-color:" + cssRgba(s.onSurface, 0.08) + "; color:" + cssColor(s.onSurface) + ";");
  rule("menu menuitem:disabled label, menu menuitem:disabled",
       "color:" + cssRgba(s.onSurface, 0.38) + ";");
  rule("menu menuitem.destructive label, menu menuitem.destructive",
       "color:" + cssColor(s.error) + ";");
  // The text colour here is that of the mark, which has to stand out against the primary fill of
  // the checked state.
  rule("check, radio", "background-image: none; border: 2px solid " + cssColor(s.onSurfaceVariant) +
                           "; background-color: transparent; color:" + cssColor(s.onPrimary) + ";");
  rule("check:checked, radio:checked",
       "background-color:" + cssColor(s.primary) + "; border-color:" + cssColor(s.primary) + ";");
  rule("switch", "background-image: none; background-color:" + cssColor(s.surfaceContainerHighest) +
                     "; border-color:" + cssColor(s.outline) + ";");
  rule("switch:checked", "background-color:" + cssColor(s.primary) + ";");
  rule("switch slider", "background-image: none; background-color:" + cssColor(s.outline) + ";");
  rule("switch:checked slider", "background-color:" + cssColor(s.onPrimary) + ";");
  rule("scrollbar", "background-color: transparent; border: none;");
  rule("scrollbar slider", "background-color:" + cssRgba(s.onSurface, 0.3) + "; border: none;");
  rule("separator", "background-color:" + cssColor(s.outlineVariant) + ";");
  // Lists are clear so that the surface beneath them shows between and behind the rows.
  rule("list, list row", "background-color: transparent; color:" + cssColor(s.onSurface) + ";");
  rule("list row:selected", "background-color:" + cssRgba(s.primary, 0.12) + ";");
  rule("tooltip, tooltip.background", "background-color:" + cssColor(s.inverseSurface) +
                                          "; color:" + cssColor(s.inverseOnSurface) +
                                          "; border-radius: 4px;");
  rule("tooltip label", "color:" + cssColor(s.inverseOnSurface) + ";");
  rule("progressbar progress, scale highlight",
       "background-image: none; background-color:" + cssColor(s.primary) +
           "; border-color:" + cssColor(s.primary) + ";");
  rule("progressbar trough, scale trough",
       "background-image: none; background-color:" + cssColor(s.surfaceContainerHighest) + ";");
  rule(".app-snack-bar",
       "background-color:" + cssColor(s.inverseSurface) +
           "; color:" + cssColor(s.inverseOnSurface) +
           "; border-radius: 4px; padding: 6px 8px 6px 16px; box-shadow: 0 3px 6px "
           "rgba(0,0,0,0.3);");
  rule(".app-snack-bar label", "color:" + cssColor(s.inverseOnSurface) + ";");
  // The inverse primary colour is used because the bar's background is the inverse surface, not
  // the normal one.
  rule(".app-snack-bar button",
       "color:" + cssColor(s.inversePrimary) + "; border-color: transparent;");
  // An input chip: the typed-date suggestion under a title.
  rule(".app-suggestion-chip", "background-color:" + cssColor(s.surfaceContainerLow) +
                                   "; border: 1px solid " + cssColor(s.outlineVariant) +
                                   "; border-radius: 8px; padding: 2px 2px 2px 8px;");
  rule(".app-suggestion-chip label", "color:" + cssColor(s.onSurfaceVariant) + ";");
  rule(".app-pull-hint",
       "background-color:" + cssColor(s.surfaceContainerHighest) + "; border-radius: 4px;");
  // A size set on the label replaces the inherited one, so it must be scaled here: 12 px at a text
  // scale of 1.5 gives 18 px. The same goes for the titles and captions below.
  rule(".app-pull-hint label", "color:" + cssColor(s.onSurface) + "; font-size: " +
                                   cssPixels(12 * textScale) + "; font-weight: 500;");
  rule(".app-dialog-title",
       "font-size: " + cssPixels(20 * textScale) + "; color:" + cssColor(s.onSurface) + ";");
  rule(".app-panel-title",
       "font-size: " + cssPixels(22 * textScale) + "; color:" + cssColor(s.onSurface) + ";");
  // The fields of the screens before a session: a 1.5 px line when focused (border plus a
  // half-pixel inner shadow).
  const std::string focusLine = "box-shadow: inset 0 0 0 " + cssPixels(0.5) + " ";
  rule("entry.auth-field", "background-color:" + cssColor(s.surfaceContainerLowest) +
                               "; border: 1px solid " + cssRgba(s.outline, 0.5) +
                               "; border-radius: 4px; padding: 14px; box-shadow: none;");
  rule("entry.auth-field:focus",
       "border-color:" + cssColor(s.primary) + "; " + focusLine + cssColor(s.primary) + ";");
  rule("entry.auth-field.error", "border-color:" + cssColor(s.error) + "; box-shadow: none;");
  // The error rule just above also matches a focused field and removes its shadow, so the focus
  // line has to be put back here, in the error colour.
  rule("entry.auth-field.error:focus",
       "border-color:" + cssColor(s.error) + "; " + focusLine + cssColor(s.error) + ";");
  rule(".auth-field-caption",
       "color:" + cssColor(s.onSurfaceVariant) + "; font-size: " + cssPixels(12 * textScale) + ";");
  rule(".auth-field-caption.focused", "color:" + cssColor(s.primary) + ";");
  rule(".auth-error-line", "color:" + cssColor(s.error) + ";");
  rule(".auth-notice", "color:" + cssColor(s.primary) + "; font-weight: 600;");
  rule(".auth-mode-selector",
       "border: 1px solid " + cssRgba(s.outline, 0.5) + "; border-radius: 4px; padding: 2px;");
  rule("button.auth-mode-tab",
       "border: none; border-radius: 3px; box-shadow: none; "
       "background-image: none; background-color: transparent; color:" +
           cssColor(s.onSurface) + "; transition: all 200ms ease-out;");
  rule("button.auth-mode-tab.selected",
       "background-color:" + cssColor(s.primary) + "; color:" + cssColor(s.onPrimary) + ";");
  rule("button.auth-mode-tab.selected label", "color:" + cssColor(s.onPrimary) + ";");
  rule(".auth-link label",
       "color:" + cssColor(s.primary) + "; font-size: " + cssPixels(13 * textScale) + ";");
  // White in every theme. The part after # is a widget's name, which outweighs class selectors.
  rule(".auth-app-bar #window-app-bar-back label", "color: #FFFFFF;");
  rule(".auth-envelope", "color:" + cssColor(s.primary) + ";");
  // Opacity fades the whole widget with its children, not just its text colour.
  rule(".auth-muted", "opacity: 0.6;");
  rule(".auth-check-title", "font-size: " + cssPixels(22 * textScale) + "; font-weight: bold;");
  // A divider that shows on translucent, tinted panels too.
  rule("separator.app-divider", "background-color:" + cssRgba(s.onSurface, 0.12) + ";");
  // A tab bar: the shown page's tab in the primary colour over an indicator line.
  rule("button.app-page-tab",
       "border: none; border-bottom: 3px solid transparent; border-radius: 0; padding: 10px 12px "
       "7px; color:" +
           cssColor(s.onSurfaceVariant) + ";");
  // An unselected tab already has the 3 px line, only transparent, so selecting it recolours the
  // line without moving the text. Its 7 px bottom padding plus those 3 px equal the 10 px at the
  // top.
  rule("button.app-page-tab.selected",
       "border-bottom-color:" + cssColor(s.primary) + "; color:" + cssColor(s.primary) + ";");
  rule("button.app-page-tab.selected label", "font-weight: bold;");
  rule(".app-drag-handle-row", "background-color:" + cssRgba(s.primary, 0.12) + ";");
  // Drawn as an inner shadow so that marking a target during a drag does not change its size.
  rule(".app-drop-target", "box-shadow: inset 0 0 0 2px " + cssColor(s.primary) + ";");
  return css;
}

// The fallback is loaded outside the try block, so an error in it reaches the caller; pass only
// text that is known to parse, or the empty string.
bool loadCssOrFallback(const Glib::RefPtr<Gtk::CssProvider>& provider, const std::string& css,
                       const std::string& fallback, std::string_view name) {
  try {
    provider->load_from_data(css);
    return true;
  } catch (const Glib::Error& error) {
    debugLog(std::string(name) + " did not load (" + std::string(error.what()) + "); " +
             (fallback.empty() ? "showing the default look" : "keeping the previous look"));
  }
  // GTK has emptied the provider already.
  provider->load_from_data(fallback);
  return false;
}

void styleTagChip(Gtk::Widget& label, color::Argb tag, TagChipLook look) {
  // Keyed by colour and look together, so chips that match in both share one provider. Entries
  // stay for the life of the process.
  static std::map<std::pair<color::Argb, TagChipLook>, Glib::RefPtr<Gtk::CssProvider>> styles;
  // Looking up a new key inserts an empty pointer, which is how the check below knows that the
  // style has yet to be built.
  auto& provider = styles[{tag, look}];
  if (!provider) {
    provider = Gtk::CssProvider::create();
    // The edge is made fully opaque whatever alpha the tag's colour carries; only the fill is
    // translucent.
    provider->load_from_data(
        "label { background-color: " + cssRgba(tag, look.fillAlpha) + "; border: 1px solid " +
        cssColor(withAlpha(tag, 1.0)) +
        "; border-radius: 10px; padding: " + (look.padded ? "1px 6px" : "0px 4px") +
        "; font-size: " + std::to_string(look.fontPx) + "px; }");
  }
  // One step above the screen's stylesheet, because provider priority counts before selector
  // weight and the chip must win over the general label rules.
  label.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

UiTheme& UiTheme::instance() {
  static UiTheme theme;
  return theme;
}

// A starting value for code that reads colours early. No stylesheet exists until the first
// setTheme call, even if that call brings this same theme.
UiTheme::UiTheme()
    : theme_(lightThemeFor(AppThemeMode::system, ThemeColor::blue)), target_(theme_) {}

// The stylesheet does not depend on the colour style, so telling the listeners is enough.
void UiTheme::setColorStyle(ColorStyle style) {
  colorStyle_ = style;
  changed_.emit();
}

// A switch that interrupts another starts from the colours on screen. If a third theme arrives 100
// ms into a 200 ms switch, the new blend begins at the halfway mix, so nothing jumps.
void UiTheme::setTheme(const AppTheme& theme, bool animate, Gtk::Widget* clockOwner) {
  // Shared by all calls, so a new switch can stop the one under way. It is linear: after 50 of 200
  // ms the blend stands at 0.25.
  static Animation switchAnimation(kSwitchDurationMs, curves::linear);
  // The theme on screen, or on its way there: nothing to redraw. The theme's holder tells every
  // setting it is given, changed or not, and a start gives it all of them.
  if (!loadedCss_.empty() && theme == target_ && (theme == theme_ || switchAnimation.running()))
    return;
  // Stopped first, or frames of the earlier switch could paint over the new theme.
  switchAnimation.stop();
  target_ = theme;
  loadCss(theme);
  // An unmapped widget gets no frames to drive the animation, so the new colours are painted at
  // once.
  if (!animate || !clockOwner || !clockOwner->get_mapped()) {
    paint(theme);
    return;
  }
  // A copy, because paint overwrites theme_ on each frame and blending from that would compound
  // the steps.
  const AppTheme from = theme_;
  switchAnimation.setValue(0);
  // The last step paints the exact theme instead of a blend, so the equality check at the top
  // recognises it next time.
  switchAnimation.forward(
      *clockOwner, [this, from, theme](double t) { paint(from.lerp(theme, t)); },
      [this, theme] { paint(theme); });
}

// Scales the target theme's stylesheet, since during a switch that is the one already loaded; the
// colour animation runs on undisturbed.
void UiTheme::setTextScale(double factor) {
  if (factor == textScale_) return;
  textScale_ = factor;
  // Before the first theme there is no stylesheet to scale: the theme's loads it scaled.
  if (!loadedCss_.empty()) loadCss(target_);
  changed_.emit();
}

// After construction theme_ changes only here, so listeners hear of every step of a blend.
void UiTheme::paint(const AppTheme& theme) {
  theme_ = theme;
  changed_.emit();
}

// Without a default screen nothing is loaded and loadedCss_ stays empty, so a later setTheme with
// the same theme tries again.
void UiTheme::loadCss(const AppTheme& theme) {
  if (auto screen = Gdk::Screen::get_default()) {
    const bool joining = !provider_;
    if (joining) provider_ = Gtk::CssProvider::create();
    // The same stylesheet again would restyle every widget for nothing (start-up sets the theme
    // and the text scale one after the other, often to what they were).
    std::string css = themeCss(theme, textScale_);
    if (css != loadedCss_) {
      // A stylesheet that does not parse must not keep the window from opening.
      loadCssOrFallback(provider_, css, "", "the theme's stylesheet");
      // Remembered even when the fallback was taken, so a stylesheet that fails is not parsed and
      // logged again on each call with the same text.
      loadedCss_ = std::move(css);
      ++cssLoads_;
    }
    // Loaded before it joins the screen, which restyles every widget once rather than twice.
    if (joining) {
      Gtk::StyleContext::add_provider_for_screen(screen, provider_,
                                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    // The base theme's own dark variant; switching it reloads every style, so only on change.
    auto settings = Gtk::Settings::get_default();
    if (settings && settings->property_gtk_application_prefer_dark_theme() != theme.isDark()) {
      settings->property_gtk_application_prefer_dark_theme() = theme.isDark();
    }
  }
}

}  // namespace quorvel::ui
