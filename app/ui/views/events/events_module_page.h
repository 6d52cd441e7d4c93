#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "app/providers/ai/event_ai_tools.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/sheets/project_picker_dialog.h"
#include "app/ui/shell/module_menus.h"
#include "app/ui/shell/module_shell_page.h"
#include "app/ui/views/events/events_view.h"

namespace quorvel {
class ProjectsProvider;
class TasksProvider;
class TasksProviderAiTarget;
}  // namespace quorvel

namespace quorvel::ui {

struct MainViewHolders;

// What the events module reaches besides its holder. Rows of the left menu whose screen is not
// given are left out.
struct EventsModuleServices {
  EventsProvider& events;
  const CatalogHolder& catalog;
  ProjectsProvider* projects = nullptr;
  AiPendingChangeProvider* aiPending = nullptr;
  std::function<std::optional<AiRequestContext>()> aiSession = {};
  // Task blocks on the timeline and the lists preparation tasks go to; none: no strip of tasks,
  // and the preparation tool makes no tasks.
  TasksProvider* tasks = nullptr;
  LinksProvider* links = nullptr;
  // Opens a task of a task block.
  std::function<void(const std::string& taskId)> openTask = {};
  std::function<void()> showToday = {};
  // Global search in the events module.
  std::function<void()> showSearch = {};
  // The add button's capture gesture.
  std::function<void()> quickCapture = {};
  // A project deleted from a picker of the module is first removed from every module's items.
  std::vector<ProjectReferenceClearer> projectClearers = {};
};

// The events module in the main view: its page, the event editor it opens and its left menu.
class EventsModulePage : public ModuleShellPage, public EventsOptionsTarget {
 public:
  // Taps and the add button open the event editor.
  explicit EventsModulePage(EventsModuleServices services);
  ~EventsModulePage() override;
  // The page of the main view, with what the main view's holders offer.
  static std::unique_ptr<EventsModulePage> forMainView(const MainViewHolders& holders,
                                                       const CatalogHolder& catalog);
  // Taps and the add button call the given hooks instead.
  EventsModulePage(EventsProvider& events, const CatalogHolder& catalog,
                   std::function<void(const StoredEvent&)> openEvent = {},
                   std::function<void(const EventDraftSeed&)> openNewEvent = {});

  Gtk::Widget& page() override { return view_; }
  Gtk::Widget& leftMenu() override { return menu_; }
  std::string title(const AppLocalizations& l10n) const override;
  bool openItem(std::string_view id) override;
  bool hasOptions() const override { return true; }
  std::string optionsTooltip(const AppLocalizations& l10n) const override {
    return l10n.eventsManageCalendars();
  }
  void showOptions(Gtk::Widget& anchor) override { options_.show(anchor); }
  EventsOptionsMenu& options() { return options_; }

  // EventsOptionsTarget.
  void showCalendarManagement() override;
  bool isSyncingLinkedCalendars() const override;
  void syncLinkedCalendars(std::function<void(LinkedCalendarSyncReport)> done) override;
  std::optional<UpcomingViewOption> upcomingMode() const override;
  void setUpcomingMode(UpcomingViewOption mode) override;

  // Open: the wide menu; closed: the narrow rail of icons, every row still there.
  void setMenuOpen(bool open);
  bool menuOpen() const { return menuOpen_; }
  static constexpr int kRailWidth = 50;

  EventsView& view() { return view_; }
  // The menu row that chooses a view or a quick range, by its accessible name (tests).
  Gtk::Button* menuRow(const std::string& name);

 private:
  struct Row {
    Gtk::Button* button;
    Gtk::Label* label;
    std::function<bool()> selected;
  };
  void buildMenu();
  void addRow(const char* icon, CatalogText label, std::function<void()> choose,
              std::function<bool()> selected);
  void addDivider();
  void refreshMenu();
  bool filtered() const;
  void setPrimaryView(EventViewMode mode);
  void showProjectViewDialog();
  void showTagFilterDialog();
  void showAiTools();
  void openEditor(StoredEvent event, const EventDraftSeed* seed);

  EventsModuleServices services_;
  EventsProvider& events_;
  const CatalogHolder& catalog_;
  EventsView view_;
  Gtk::Box menu_{Gtk::ORIENTATION_VERTICAL};
  std::vector<Row> rows_;
  EventsOptionsMenu options_{*this, catalog_};
  Gtk::Label* projectRowLabel_ = nullptr;
  size_t projectRow_ = 0;
  std::unique_ptr<TasksProviderAiTarget> aiTasks_;
  std::vector<sigc::connection> connections_;
  bool menuOpen_ = true;
  AliveToken alive_;
};

}  // namespace quorvel::ui
