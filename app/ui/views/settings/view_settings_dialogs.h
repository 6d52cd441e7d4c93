#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <string>

#include "app/l10n/catalog_holder.h"

namespace quorvel {
class AppSettingsProvider;
class DesktopIntegrationProvider;
class EventsProvider;
class ThemeProvider;
}  // namespace quorvel

namespace quorvel::ui {

// What the settings dialogs change. The holders live as long as the process; every choice is
// stored and applied when it is made, there is no save step.
struct SettingsDialogServices {
  AppSettingsProvider& settings;
  ThemeProvider& theme;
  const CatalogHolder& catalog;
  // Takes a new default view at once; none: only the setting changes.
  EventsProvider* events = nullptr;
  // The tray and launch at log-in; none: no Desktop row.
  DesktopIntegrationProvider* desktop = nullptr;
};

// The settings list: a row closes it and opens the row's own dialog over `context`.
void showViewOptionsDialog(Gtk::Widget& context, SettingsDialogServices services);
void showThemeModeDialog(Gtk::Widget& context, SettingsDialogServices services);
void showColorStyleDialog(Gtk::Widget& context, SettingsDialogServices services);
// Stays open: the mark follows the setting and a line follows the window's width.
void showDesktopLayoutBreakpointDialog(Gtk::Widget& context, SettingsDialogServices services);
void showAddButtonGestureDialog(Gtk::Widget& context, SettingsDialogServices services);
void showAppLanguageDialog(Gtk::Widget& context, SettingsDialogServices services);
void showWeeklyReviewDayDialog(Gtk::Widget& context, SettingsDialogServices services);
void showDefaultEventsViewDialog(Gtk::Widget& context, SettingsDialogServices services);
void showDesktopOptionsDialog(Gtk::Widget& context, SettingsDialogServices services);

// The current-width line for a window `width` logical pixels wide (rounded to a whole number).
std::string currentWindowWidthLine(const AppLocalizations& l10n, double width);

// A radio row of the settings dialogs: Tab stops at every row (not only at the marked one, as in
// a plain radio group), and a click or Space chooses it even when it is marked already.
class SettingsChoiceRow : public Gtk::RadioButton {
 public:
  SettingsChoiceRow(Gtk::RadioButton::Group& group, const std::string& title,
                    const std::string& detail = {});
  const std::string& title() const { return title_; }

 protected:
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  std::string title_;
};

}  // namespace quorvel::ui
