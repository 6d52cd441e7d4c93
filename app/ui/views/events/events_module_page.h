#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "app/ui/components/common/localized.h"
#include "app/ui/shell/module_menus.h"
#include "app/ui/shell/module_shell_page.h"
#include "app/ui/views/events/events_view.h"

namespace quorvel::ui {

// The events module in the main view: its page and the views of its left menu.
class EventsModulePage : public ModuleShellPage, public EventsOptionsTarget {
 public:
  EventsModulePage(EventsProvider& events, const CatalogHolder& catalog,
                   std::function<void(const StoredEvent&)> openEvent = {},
                   std::function<void(const EventDraftSeed&)> openNewEvent = {});

  Gtk::Widget& page() override { return view_; }
  Gtk::Widget& leftMenu() override { return menu_; }
  std::string title(const AppLocalizations& l10n) const override;
  bool openItem(std::string_view id) override;
  bool hasOptions() const override { return true; }
  std::string optionsTooltip(const AppLocalizations& l10n) const override {
    return l10n.eventsOptions();
  }
  void showOptions(Gtk::Widget& anchor) override { options_.show(anchor); }
  EventsOptionsMenu& options() { return options_; }

  // EventsOptionsTarget.
  void showCalendarManagement() override;
  bool isSyncingLinkedCalendars() const override;
  void syncLinkedCalendars(std::function<void(LinkedCalendarSyncReport)> done) override;
  std::optional<UpcomingViewOption> upcomingMode() const override;
  void setUpcomingMode(UpcomingViewOption mode) override;

  EventsView& view() { return view_; }
  // The menu row that chooses a view or a quick range, by its accessible name (tests).
  Gtk::Button* menuRow(const std::string& name);

 private:
  struct Row {
    Gtk::Button* button;
    std::function<bool()> selected;
  };
  void addRow(const char* icon, CatalogText label, std::function<void()> choose,
              std::function<bool()> selected);
  void refreshMenu();

  EventsProvider& events_;
  const CatalogHolder& catalog_;
  EventsView view_;
  Gtk::Box menu_{Gtk::ORIENTATION_VERTICAL};
  std::vector<Row> rows_;
  EventsOptionsMenu options_{*this, catalog_};
};

}  // namespace quorvel::ui
