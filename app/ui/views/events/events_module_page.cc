/*
 * Joins the events view to its left menu and to the dialogs and editor opened from them. A menu
 * row changes the events or projects holder and never marks itself; the holder's notification runs
 * refreshMenu, which asks each row's predicate whether it is chosen and then emits signalChanged.
 * The menu is built once in the constructor, and optional rows appear only for services that are
 * set by then. Dialog callbacks that change a holder check a watch on alive_ first, since the
 * answer may come after the page has gone.
 */
#include "app/ui/views/events/events_module_page.h"

#include "app/common/async/spawn.h"
#include "app/providers/ai/task_ai_tools.h"
#include "app/providers/ai/tasks_provider_ai_target.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/projects_provider.h"
#include "app/services/calendar/calendar_failure_message.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/events/calendar_management_dialog.h"
#include "app/ui/components/events/event_editor_sheet.h"
#include "app/ui/components/events/events_ai_tools_dialog.h"
#include "app/ui/components/events/events_tag_picker_dialog.h"
#include "app/ui/components/sheets/project_picker_dialog.h"
#include "app/ui/shell/left_menu_caption.h"
#include "app/ui/views/common/main_view_holders.h"
#include "app/ui/views/events/task_block_actions.h"

namespace quorvel::ui {
namespace {

// Looked up at each call, so the caller gets the colours of the current style and brightness.
const TabTheme& menuTheme() {
  const auto& theme = UiTheme::instance();
  return TabThemes::resolve(theme.colorStyle(), appModuleIndex(AppModule::events),
                            theme.brightness());
}

bool isUpcoming(EventViewMode mode) {
  return mode == EventViewMode::upcomingList || mode == EventViewMode::upcomingCards ||
         mode == EventViewMode::upcomingGrid;
}

}  // namespace

// The later members read from services_ and not from the argument, which has been moved from by
// then. The two editor callbacks share openEditor: one passes an event and no seed, the other a
// null event and a seed.
EventsModulePage::EventsModulePage(EventsModuleServices services)
    : services_(std::move(services)),
      events_(services_.events),
      catalog_(services_.catalog),
      view_(EventsViewContext{events_, catalog_,
                              [this](const StoredEvent& event) { openEditor(event, nullptr); },
                              [this](const EventDraftSeed& seed) { openEditor(nullptr, &seed); },
                              services_.tasks, services_.links, services_.openTask, {},
                              services_.quickCapture}) {
  buildMenu();
}


// Takes the two editor callbacks from the caller, so openEditor is not used by the view here. Only
// the holder and the texts are passed as services; the menu leaves out the rows whose service is
// unset.
EventsModulePage::EventsModulePage(EventsProvider& events, const CatalogHolder& catalog,
                                   std::function<void(const StoredEvent&)> openEvent,
                                   std::function<void(const EventDraftSeed&)> openNewEvent)
    : services_{events, catalog},
      events_(events),
      catalog_(catalog),
      view_(EventsViewContext{events, catalog, std::move(openEvent), std::move(openNewEvent)}) {
  buildMenu();
}

// Ends the listener connections made in buildMenu, so that no later notification runs refreshMenu
// on a destroyed page.
EventsModulePage::~EventsModulePage() {
  // The holders outlive the page.
  for (auto& connection : connections_) connection.disconnect();
}

// Builds the services from the main view's holders. holders.events is dereferenced at once and
// must not be null; the other pointers are passed on as they are and tested where they are used.
std::unique_ptr<EventsModulePage> EventsModulePage::forMainView(const MainViewHolders& holders,
                                                                const CatalogHolder& catalog) {
  EventsModuleServices services{*holders.events, catalog};
  services.projects = holders.projects;
  services.projectClearers = holders.projectClearers;
  services.tasks = holders.tasks;
  services.links = holders.links;
  // Captures the navigation by reference, as the quick capture does below, so it has to outlive
  // the page and its callbacks.
  services.openTask = [&navigation = holders.navigation](const std::string& taskId) {
    navigation.openItem(AppModule::tasks, taskId);
  };
  services.aiPending = holders.aiPendingChange;
  services.aiSession = [&auth = holders.auth, account = holders.account] {
    return readAiRequestContext(auth, account);
  };
  // Wrapped only when there is something to call: buildMenu tests services.showToday to decide on
  // the row, and a wrapper around an empty function would pass that test.
  if (holders.showToday) services.showToday = [show = holders.showToday] { show(false, {}); };
  services.quickCapture = [&navigation = holders.navigation] { navigation.openCapture(); };
  if (holders.showSearch)
    services.showSearch = [show = holders.showSearch] { show(AppModule::events); };
  return std::make_unique<EventsModulePage>(std::move(services));
}

void EventsModulePage::buildMenu() {
  menu_.get_style_context()->add_class("module-left-menu");
  menu_.get_style_context()->add_class("events-left-menu");
  // The leading caption buttons, when the window's own header bar has any.
  menu_.pack_start(*Gtk::manage(new LeftMenuCaption(catalog_)), false, false);
  // Two factories for the view rows: primary makes the click action, plain the matching predicate.
  // A plain row is chosen only when no filter and no quick range is active, so with a tag filter
  // over the month view the month row stays unmarked.
  auto primary = [this](EventViewMode mode) { return [this, mode] { setPrimaryView(mode); }; };
  auto plain = [this](EventViewMode mode) {
    return [this, mode] {
      return !filtered() && events_.quickRange() == EventsQuickRange::none &&
             events_.viewMode() == mode;
    };
  };
  addRow("calendar_month", &AppLocalizations::eventsViewMonth, primary(EventViewMode::month),
         plain(EventViewMode::month));
  addRow("today", &AppLocalizations::eventsViewDay, primary(EventViewMode::day),
         plain(EventViewMode::day));
  addRow("calendar_view_week", &AppLocalizations::eventsViewWeek, primary(EventViewMode::week),
         plain(EventViewMode::week));
  addRow("calendar_view_month", &AppLocalizations::eventsViewYear, primary(EventViewMode::year),
         plain(EventViewMode::year));
  // One row stands for the three upcoming modes: a click chooses the cards, but the list and the
  // grid mark it as well.
  addRow("event", &AppLocalizations::eventsUpcoming, primary(EventViewMode::upcomingCards), [this] {
    return !filtered() && events_.quickRange() == EventsQuickRange::none &&
           isUpcoming(events_.viewMode());
  });
  addDivider();
  addRow(
      "today", &AppLocalizations::eventsToday,
      [this] {
        // The project and tag filters are dropped first; with either still active, filtered()
        // would keep this row unmarked.
        if (services_.projects) services_.projects->clearSelectedProject();
        events_.clearTagFilter();
        events_.showTodayShortcut();
      },
      [this] { return !filtered() && events_.quickRange() == EventsQuickRange::today; });
  addRow(
      "date_range", &AppLocalizations::eventsThisWeek,
      [this] {
        if (services_.projects) services_.projects->clearSelectedProject();
        events_.clearTagFilter();
        events_.showThisWeekShortcut();
      },
      [this] { return !filtered() && events_.quickRange() == EventsQuickRange::thisWeek; });
  // This row calls out to the given service and stands for no state of this page, so its predicate
  // is always false.
  if (services_.showToday) {
    addRow(
        "today", &AppLocalizations::todayMenuEntry, [this] { services_.showToday(); },
        [] { return false; });
  }
  if (services_.projects) {
    addRow(
        "workspaces", &AppLocalizations::projectView, [this] { showProjectViewDialog(); },
        [this] { return events_.projectViewActive(); });
    // The index is kept rather than a pointer into rows_, because rows added later may move the
    // vector's elements. The label is a widget of its own and stays where it is.
    projectRow_ = rows_.size() - 1;
    projectRowLabel_ = rows_.back().label;
    connections_.push_back(
        services_.projects->addListener(sigc::mem_fun(*this, &EventsModulePage::refreshMenu)));
  }
  // When a project and tags filter together, the project row takes the mark and this one gives
  // way, in the same order as title().
  addRow(
      "label", &AppLocalizations::taskTagView, [this] { showTagFilterDialog(); },
      [this] { return events_.tagViewActive() && !events_.projectViewActive(); });
  // One divider serves both rows, and it is left out when neither follows.
  if (services_.showSearch || services_.aiPending) addDivider();
  if (services_.showSearch) {
    addRow(
        "search", &AppLocalizations::eventsSearch, [this] { services_.showSearch(); },
        [] { return false; });
  }
  if (services_.aiPending) {
    addRow(
        "auto_awesome", &AppLocalizations::aiTools, [this] { showAiTools(); },
        [] { return false; });
  }
  // Connected after the rows exist, and followed by one direct refresh, since the marks would
  // otherwise wait for the first notification.
  connections_.push_back(events_.addListener(sigc::mem_fun(*this, &EventsModulePage::refreshMenu)));
  refreshMenu();
  menu_.show_all();
}

bool EventsModulePage::filtered() const {
  return events_.projectViewActive() || events_.tagViewActive();
}

// Leaves any project or tag filter before switching, so the chosen view shows unfiltered and its
// row can be marked.
void EventsModulePage::setPrimaryView(EventViewMode mode) {
  if (services_.projects) services_.projects->clearSelectedProject();
  events_.clearTagFilter();
  events_.setViewMode(mode);
}

void EventsModulePage::showProjectViewDialog() {
  if (!services_.projects) return;
  const AppLocalizations& l10n = catalog_.l10n();
  ProjectPickerParams params;
  params.selectedProjectId = services_.projects->selectedProjectId();
  params.title = l10n.projectView();
  params.noneLabel = l10n.projectAll();
  params.tabTheme = &eventsTabTheme();
  showProjectPickerDialog(
      menu_, params,
      ProjectPickerServices{*services_.projects, catalog_, services_.projectClearers},
      [this, watch = alive_.watch()](std::optional<ProjectSelectionResult> r) {
        // An absent result changes nothing. The watch is tested before services_ is reached
        // through this, as the dialog may answer after the page is gone.
        if (r && watch) services_.projects->selectProject(r->projectId);
      });
}

void EventsModulePage::showTagFilterDialog() {
  EventsTagPickerDialog::show(
      menu_, events_.tags(), events_.tagFilter(), events_, catalog_, false,
      [this, watch = alive_.watch()](std::optional<std::vector<std::string>> ids) {
        // Tags follow the same rule: no answer keeps the present filter, while an answer replaces
        // it, even with an empty list.
        if (ids && watch) events_.selectTagFilter(*ids);
      });
}

void EventsModulePage::showAiTools() {
  if (!services_.aiPending) return;
  EventAiToolsContext tools;
  tools.events = &events_;
  tools.pending = services_.aiPending;
  tools.catalog = &catalog_;
  // Without a session source, a function that answers nullopt stands in, so requestContext can be
  // called without a test for an empty function.
  tools.requestContext = services_.aiSession ? services_.aiSession
                                             : std::function<std::optional<AiRequestContext>()>([] {
                                                 return std::optional<AiRequestContext>();
                                               });
  // Made at the first opening and reused afterwards. The page owns it and hands the dialog a plain
  // pointer, which is null when there is no tasks holder.
  if (services_.tasks && !aiTasks_) {
    aiTasks_ = std::make_unique<TasksProviderAiTarget>(*services_.tasks);
  }
  tools.tasks = aiTasks_.get();
  showEventsAiToolsDialog(menu_, std::move(tools), services_.tasks);
}

// A null event together with a seed starts a new event at the seed's times; an event without a
// seed is opened with a default start. The seed is copied into start here, so the pointer is
// needed only during this call.
void EventsModulePage::openEditor(StoredEvent event, const EventDraftSeed* seed) {
  EventEditorSeed start;
  if (seed) start = {seed->start, seed->end, seed->allDay};
  EventEditorServices editor{events_, catalog_, services_.projects};
  editor.projectClearers = services_.projectClearers;
  if (services_.tasks) {
    // Captures the holders and not this, so a save that finishes after the page has closed can
    // still move the due date of the block's task.
    editor.afterSave = [tasks = services_.tasks,
                        links = services_.links](const StoredEvent& saved) {
      spawn(syncTaskBlockDueDate(*tasks, links, saved), "moving a task block's due date");
    };
  }
  EventEditorSheet::show(view_, std::move(editor), std::move(event), start);
}

void EventsModulePage::addDivider() {
  auto* divider = Gtk::make_managed<Gtk::Separator>();
  menu_.pack_start(*divider, false, false);
}

// Builds a row of icon and text and stores it with its predicate. The button and its parts are
// managed by their GTK containers, so rows_ keeps plain pointers that are valid as long as the
// menu holds the widgets.
void EventsModulePage::addRow(const char* icon, CatalogText label, std::function<void()> choose,
                              std::function<bool()> selected) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("left-menu-row");
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  const TabTheme& theme = menuTheme();
  auto* glyph = Gtk::make_managed<AppIcon>(icon, 24, theme.iconColor);
  auto* text = Gtk::make_managed<Gtk::Label>();
  {
    // Pango wants 16 bits a channel. Multiplying by 257 maps the 8-bit range exactly: 255 becomes
    // 65535 and 128 becomes 32896.
    Pango::AttrList attributes;
    auto foreground = Pango::Attribute::create_attr_foreground(
        static_cast<guint16>(color::redOf(theme.textColor) * 257),
        static_cast<guint16>(color::greenOf(theme.textColor) * 257),
        static_cast<guint16>(color::blueOf(theme.textColor) * 257));
    attributes.insert(foreground);
    text->set_attributes(attributes);
  }
  ellipsizeEnd(*text);
  bindText(*text, catalog_, label);
  box->pack_start(*glyph, false, false);
  box->pack_start(*text, true, true);
  button->add(*box);
  button->set_size_request(-1, 48);
  // The accessible name is set on the button itself, because menuRow finds rows by it and a closed
  // menu hides the label.
  relabel(*button, catalog_, [button, label](const AppLocalizations& l10n) {
    setAccessible(*button, ATK_ROLE_PUSH_BUTTON, (l10n.*label)());
  });
  button->signal_clicked().connect(std::move(choose));
  // The chosen row is filled with the set's first overlay, under the button's own drawing.
  button->signal_draw().connect(
      [button](const Cairo::RefPtr<Cairo::Context>& cr) {
        // The class set by refreshMenu is the only record of the choice, read at each draw;
        // refreshMenu queues that draw.
        if (button->get_style_context()->has_class("selected")) {
          setSourceArgb(cr, menuTheme().selectedColor);
          cr->paint();
        }
        // False lets GTK go on to the button's own drawing; true would end it here and leave the
        // icon and text unpainted.
        return false;
      },
      false);
  menu_.pack_start(*button, false, false);
  rows_.push_back({button, text, std::move(selected)});
}

// Brings the menu in line with the holders. The project row shows the selected project's name, or
// the general text when none is selected, and its accessible name changes with it.
void EventsModulePage::refreshMenu() {
  if (projectRowLabel_ && services_.projects) {
    auto project = services_.projects->selectedProject();
    const std::string text = project ? project->name : catalog_.l10n().projectView();
    projectRowLabel_->set_text(text);
    setAccessible(*rows_[projectRow_].button, ATK_ROLE_PUSH_BUTTON, text);
  }
  for (const auto& row : rows_) {
    auto style = row.button->get_style_context();
    if (row.selected()) {
      style->add_class("selected");
    } else {
      style->remove_class("selected");
    }
    row.button->queue_draw();
  }
  // The top bar names the scope the menu shows.
  signalChanged().emit();
}

// Closed, the menu asks for the rail's width and shows icons only; open, -1 gives the width back
// to its content. The no-show-all flag keeps a later show_all from bringing hidden labels back.
void EventsModulePage::setMenuOpen(bool open) {
  menuOpen_ = open;
  menu_.set_size_request(open ? -1 : kRailWidth, -1);
  for (const Row& row : rows_) {
    row.label->set_visible(open);
    row.label->set_no_show_all(!open);
  }
}

// Compares with the accessible name as it is now, in the current language; for the project row
// that is the selected project's name. The first match wins, and null means that no row has the
// name.
Gtk::Button* EventsModulePage::menuRow(const std::string& name) {
  for (const auto& row : rows_) {
    if (accessibleName(*row.button) == name) return row.button;
  }
  return nullptr;
}

// Goes from the narrowest scope to the widest: project, tags, quick range, then view mode. With a
// tag filter over the week view the title is therefore the tag text. A project view without a
// selected project falls back to the general text.
std::string EventsModulePage::title(const AppLocalizations& l10n) const {
  if (events_.projectViewActive()) {
    auto project = services_.projects ? services_.projects->selectedProject() : nullptr;
    return project ? project->name : l10n.projectView();
  }
  if (events_.tagViewActive()) return l10n.taskTagView();
  if (events_.quickRange() == EventsQuickRange::today) return l10n.today();
  if (events_.quickRange() == EventsQuickRange::thisWeek) return l10n.thisWeek();
  switch (events_.viewMode()) {
    case EventViewMode::month:
      return l10n.eventsViewMonth();
    case EventViewMode::day:
      return l10n.eventsViewDay();
    case EventViewMode::week:
      return l10n.eventsViewWeek();
    case EventViewMode::year:
      return l10n.eventsViewYear();
    case EventViewMode::upcomingList:
    case EventViewMode::upcomingCards:
    case EventViewMode::upcomingGrid:
      break;
  }
  return l10n.eventsUpcoming();
}

// Moves the view to the event's day before opening it. True means the id was found, even if no
// editor callback is set; an unknown id changes nothing and answers false.
bool EventsModulePage::openItem(std::string_view id) {
  for (const auto& event : events_.allEvents()) {
    if (event->id != id) continue;
    events_.setSelectedDate(event->startAt);
    if (view_.context().openEvent) view_.context().openEvent(event);
    return true;
  }
  return false;
}

void EventsModulePage::showCalendarManagement() {
  showEventsCalendarManagementDialog(view_, events_, catalog_);
}

bool EventsModulePage::isSyncingLinkedCalendars() const {
  return events_.isSyncingLinkedCalendars();
}

namespace {

// A free coroutine that does not touch the page, so the page may close while the pass runs. The
// holder and the catalog are references and must outlive it, while done is held by value in the
// coroutine.
Task<void> runForcedPass(EventsProvider& events, const CatalogHolder& catalog,
                         std::function<void(LinkedCalendarSyncReport)> done) {
  const LinkedCalendarSyncResult result = co_await events.syncLinkedCalendars(true);
  LinkedCalendarSyncReport report;
  // Both conditions count: a result with a success status that still carries a failure is reported
  // as unsuccessful.
  report.success =
      result.status == LinkedCalendarSyncStatus::success && !result.failure.has_value();
  report.message = linkedCalendarSyncMessage(catalog.l10n(), result, events.hasLinkedCalendars(),
                                             events.hasCalendarsAwaitingAuthorization());
  report.authorizationLost =
      result.failure && result.failure->kind() == CalendarFailureKind::authorizationLost;
  done(std::move(report));
}

}  // namespace

// Returns without waiting for the pass to end; the report arrives through done.
void EventsModulePage::syncLinkedCalendars(std::function<void(LinkedCalendarSyncReport)> done) {
  spawn(runForcedPass(events_, catalog_, std::move(done)), "syncing linked calendars");
}

// Empty for the views that are not upcoming ones, so a caller can tell that no list, cards or grid
// choice applies.
std::optional<UpcomingViewOption> EventsModulePage::upcomingMode() const {
  switch (events_.viewMode()) {
    case EventViewMode::upcomingList:
      return UpcomingViewOption::list;
    case EventViewMode::upcomingCards:
      return UpcomingViewOption::cards;
    case EventViewMode::upcomingGrid:
      return UpcomingViewOption::grid;
    default:
      return std::nullopt;
  }
}

// The reverse of upcomingMode. It also switches to the upcoming events from another view, since it
// sets the view mode whatever the present one is.
void EventsModulePage::setUpcomingMode(UpcomingViewOption mode) {
  events_.setViewMode(mode == UpcomingViewOption::list    ? EventViewMode::upcomingList
                      : mode == UpcomingViewOption::cards ? EventViewMode::upcomingCards
                                                          : EventViewMode::upcomingGrid);
}

}  // namespace quorvel::ui
