/*
 * Builds and styles the small pieces that sheets and choice dialogs put in their rows, and offers
 * two helpers to empty a container and to show a message. The choice rows are new managed widgets,
 * owned by the container they are added to, while the icon and text button helpers dress a button
 * the caller supplies and return the same one.
 */
#include "app/ui/components/common/sheet_row_parts.h"

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

Gtk::Label* sheetLabel(const std::string& text, bool dim) {
  auto* label = ellipsizedLabel(text);
  if (dim) label->get_style_context()->add_class("dim-label");
  return label;
}

Gtk::Button& sheetIconButton(Gtk::Button& button, const char* icon, double size,
                             const std::string& tooltip, color::Argb color) {
  button.set_relief(Gtk::RELIEF_NONE);
  button.add(*Gtk::manage(new AppIcon(icon, size, color)));
  // An icon alone says nothing to assistive tools, so a button made with an empty tooltip must be
  // named by its caller.
  if (!tooltip.empty()) setTooltipAndName(button, tooltip);
  return button;
}

Gtk::Button& sheetTextButton(Gtk::Button& button, const TabTheme* tabTheme) {
  button.set_relief(Gtk::RELIEF_NONE);
  AppButton::moduleTextStyle(button, tabTheme);
  return button;
}

Gtk::Button* choiceRow(Gtk::Widget& icon, Gtk::Label& text, std::function<void()> chosen,
                       int vertical, int horizontal) {
  auto* button = Gtk::manage(new Gtk::Button());
  button->set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  row->set_margin_start(horizontal);
  row->set_margin_end(horizontal);
  row->set_margin_top(vertical);
  row->set_margin_bottom(vertical);
  row->pack_start(icon, Gtk::PACK_SHRINK);
  text.set_xalign(0);
  row->pack_start(text, Gtk::PACK_EXPAND_WIDGET);
  button->add(*row);
  // The name is read from the label here, so the label needs its text before the call; a later
  // change of the text does not reach the name.
  setAccessible(*button, ATK_ROLE_PUSH_BUTTON, text.get_text());
  button->signal_clicked().connect(std::move(chosen));
  return button;
}

Gtk::ToggleButton* radioChoiceRow(const std::string& text, bool current, color::Argb ink,
                                  std::function<void()> chosen, bool semiboldCurrent) {
  const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
  // A toggle button tells assistive technology whether it is checked; it looks as a flat row.
  auto* button = Gtk::manage(new Gtk::ToggleButton());
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("app-radio-row");
  // Set before the click handler is connected: in GTK 3 a change of the active state also emits
  // clicked, which would run `chosen` for the current row while the dialog is being built.
  button->set_active(current);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  row->pack_start(
      *Gtk::manage(new AppIcon(current ? "radio_button_checked" : "radio_button_unchecked", 20,
                               current ? ink : scheme.onSurfaceVariant)),
      false, false);
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_xalign(0);
  // Buttons draw their text in the primary colour: only the current row is tinted.
  setLeftMenuLabelColor(*label, current ? ink : scheme.onSurface, current && semiboldCurrent);
  row->pack_start(*label, true, true);
  button->add(*row);
  setAccessible(*button, ATK_ROLE_RADIO_BUTTON, text);
  button->signal_clicked().connect(std::move(chosen));
  return button;
}

// get_children returns a separate vector, so deleting a child, which also takes it out of the
// container, does not disturb the loop. Pointers the caller kept to the children dangle
// afterwards.
void deleteChildren(Gtk::Container& container) {
  for (Gtk::Widget* child : container.get_children()) delete child;
}

void showSheetSnack(Gtk::Widget& sheet, const std::string& text) {
  if (AppOverlay* overlay = AppOverlay::of(sheet)) {
    // Cleared first so that the text appears at once instead of waiting behind queued snacks. A
    // sheet outside an overlay shows nothing.
    overlay->snackBars().clear();
    overlay->snackBars().show(SnackBar{.text = text});
  }
}

}  // namespace quorvel::ui
