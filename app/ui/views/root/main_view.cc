#include "app/ui/views/root/main_view.h"

#include "app/common/async/spawn.h"
#include "app/providers/account_provider.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/notifications_provider.h"
#include "app/providers/sync_provider.h"
#include "app/providers/tasks/reminder_actions.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/desktop_facades.h"
#include "app/ui/components/common/layer_focus.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/module_name.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/pull_to_search.h"
#include "app/ui/components/events/calendar_management_dialog.h"
#include "app/ui/shell/deferred_module_page.h"

// The module pages and their switching; the bars, the left menu and the shell's commands each
// have a file of their own beside this one.

namespace quorvel::ui {

MainView::MainView(MainViewHolders holders, const CatalogHolder& catalog, ModulePages modules)
    : holders_(std::move(holders)),
      catalog_(catalog),
      chrome_(holders_.chrome ? *holders_.chrome : plainChrome_),
      modules_(std::move(modules)),
      leadingButtons_(chrome_, WindowButtons::Side::leading, catalog),
      today_(
          [this] {
            if (holders_.showToday) holders_.showToday(false, {});
          },
          [this] {
            if (holders_.showToday) holders_.showToday(true, {});
          }),
      dragArea_(chrome_),
      trailingButtons_(chrome_, WindowButtons::Side::trailing, catalog),
      widgetLaunch_(holders_.navigation, desktopDeepLinks()) {
  set_name("main-view");
  get_style_context()->add_class("app-content");
  std::optional<ProjectPickerServices> projects;
  if (holders_.projects)
    projects.emplace(ProjectPickerServices{*holders_.projects, catalog_, holders_.projectClearers});
  for (AppModule module : kAppModules) {
    auto& slot = modules_[index(module)];
    if (!slot)
      slot = makeEmptyModulePage(module, catalog_, projects ? &*projects : nullptr, &chrome_);
  }
  // The stored width and module are taken over once; the settings are loaded before this view.
  menuWidth_ =
      AppSettingsProvider::normaliseLeftMenuWidth(holders_.settings.desktopLeftMenuWidth());
  current_ = appModuleFromIndex(holders_.settings.lastSelectedModule()).value_or(AppModule::tasks);
  breakpoint_ = holders_.settings.desktopLayoutBreakpoint();
  modules_[index(current_)]->prepare();

  buildMenuHost();
  buildPageArea();
  buildModuleBar();
  buildTopBar();
  // The window's focus starts on the module's page, under the bars; one still waiting for its
  // data takes it once built.
  setInitialFocus(pages_);
  tabIntoShownChildOnly(pages_);
  pageFocusPending_ = waitingForData(current_);

  row_.pack_start(menuHost_, false, false);
  row_.pack_start(content_, true, true);
  add(row_);
  add_overlay(handle_);
  row_.show_all();

  relabel(*this, catalog_, [this](const AppLocalizations& l10n) {
    for (AppModule module : kAppModules) {
      Tab& tab = tabs_[index(module)];
      tab.label->set_text(moduleName(l10n, module));
      setAccessibleName(*tab.button, tab.label->get_text());
      // The shown page is found by its module's name, whatever the page holds.
      if (Gtk::Widget* wrapper = modules_[index(module)]->page().get_parent())
        setAccessible(*wrapper, ATK_ROLE_PANEL, tab.label->get_text());
    }
    setAccessible(toggle_, ATK_ROLE_PUSH_BUTTON, l10n.leftMenuToggle());
    setAccessible(handle_, ATK_ROLE_SEPARATOR, l10n.leftMenuResizeHandle());
    today_.set_tooltip_text(l10n.todayTitle());
    nameFromTooltip(today_);
    setAccessible(avatarButton_, ATK_ROLE_PUSH_BUTTON, l10n.account());
    syncSpinner_.set_tooltip_text(l10n.syncStatusSyncing());
    syncProblem_.set_tooltip_text(l10n.syncStatusProblem());
    if (holders_.notifications) {
      holders_.notifications->setReminderActionLabels({l10n.reminderActionDone(),
                                                       l10n.reminderActionSnoozeHour(),
                                                       l10n.reminderActionSnoozeTomorrow()});
    }
    refreshTopBar();
  });

  connections_.push_back(holders_.settings.addListener([this] { settingsChanged(); }));
  connections_.push_back(holders_.navigation.addListener([this] { handlePendingNavigation(); }));
  if (holders_.notifications) {
    connections_.push_back(
        holders_.notifications->addListener([this] { handlePendingNotificationTarget(); }));
    // No reminder button reaches it on this desktop; it is there for when one does.
    holders_.notifications->setOnReminderAction(
        [watch = alive_.watch(), this](ReminderAction action, NotificationTarget target) {
          if (!watch.alive() || !holders_.tasks) return;
          spawn(applyReminderAction(*holders_.tasks, action, std::move(target)),
                "a reminder action");
        });
  }
  connections_.push_back(holders_.auth.addListener([this] { refreshSync(); }));
  connections_.push_back(holders_.auth.addListener([this] { resetTwoFactorOfferOnSignOut(); }));
  if (holders_.sync) {
    syncWasRunning_ = holders_.sync->isSyncing();
    connections_.push_back(holders_.sync->addListener([this] { syncChanged(); }));
  }
  if (holders_.account) {
    connections_.push_back(holders_.account->addListener([this] { refreshAvatar(); }));
    connections_.push_back(holders_.account->addListener([this] { maybeOfferTwoFactor(); }));
  }
  // The start of a day waits for the tasks and events to be read.
  if (holders_.tasks)
    connections_.push_back(holders_.tasks->addListener([this] { maybeShowTodayForNewDay(); }));
  if (holders_.events)
    connections_.push_back(holders_.events->addListener([this] { maybeShowTodayForNewDay(); }));
  for (AppModule module : kAppModules) {
    connections_.push_back(modules_[index(module)]->signalChanged().connect(
        [this, module] { moduleChanged(module); }));
  }
  // After the button rows' own listeners: they rebuild first.
  connections_.push_back(chrome_.signalChanged().connect([this] { refreshWindowButtons(); }));

  for (AppModule module : kAppModules)
    backdrops_[index(module)]->setBackground(modules_[index(module)]->background());
  showModule(current_);
  refreshWindowButtons();
  refreshSync();
  refreshAvatar();
  refreshHandle();
  if (holders_.events)
    linkFeedback_ = std::make_unique<CalendarLinkFeedback>(*this, *holders_.events, catalog_);
  prompts_ = std::make_unique<PromptQueue>(*this);
  shortcuts_ = std::make_unique<ShellShortcuts>(
      *this, [this](ShellCommand command) { runShellCommand(command); });
  // A pull on a page without an action of its own searches, the last selected module first.
  if (holders_.showSearch) {
    setPullSearch(*this, [this] {
      holders_.showSearch(
          appModuleFromIndex(holders_.settings.lastSelectedModule()).value_or(current_));
    });
  }
  // Requests raised before this view existed (a notification tapped at start) are taken once.
  Glib::signal_idle().connect_once([watch = alive_.watch(), this] {
    if (watch.alive()) runStartUpSequence();
  });
}

MainView::~MainView() {
  alive_.invalidate();
  widgetLaunch_.dispose();
  // Nothing queued opens over a view that is gone.
  prompts_.reset();
  if (holders_.notifications) holders_.notifications->setOnReminderAction({});
  windowActive_.disconnect();
  if (tookOver_) chrome_.giveBack();
  for (auto& connection : connections_) connection.disconnect();
  // The modules own their widgets: hand them back before the containers go.
  for (auto& module : modules_) {
    for (Gtk::Widget* widget : {&module->page(), &module->leftMenu()}) {
      if (auto* parent = dynamic_cast<Gtk::Container*>(widget->get_parent()))
        parent->remove(*widget);
    }
  }
}

void MainView::buildPageArea() {
  pages_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  pages_.set_transition_duration(kTransitionMs);
  pages_.set_hexpand(true);
  pages_.set_vexpand(true);
  pages_.get_style_context()->add_class("page-area");
  for (AppModule module : kAppModules) {
    // Pages learn from this marker how much of them the floating top bar covers.
    auto* overlap = Gtk::manage(new TopBarOverlap(appTopBarHeight));
    overlap->add(modules_[index(module)]->page());
    overlap->get_style_context()->add_class("module-page");
    auto* backdrop = Gtk::manage(new PageBackdrop());
    backdrop->add(*overlap);
    backdrops_[index(module)] = backdrop;
    pages_.add(*backdrop, std::string(backendKey(module)));
  }
  content_.add(pages_);
}

void MainView::showModule(AppModule module) {
  modules_[index(module)]->prepare();
  current_ = module;
  const std::string name(backendKey(module));
  pages_.set_visible_child(name);
  menus_.set_visible_child(name);
  for (AppModule other : kAppModules) {
    const std::string panel = "left-menu-" + std::to_string(appModuleIndex(other));
    if (other == module) {
      menus_.get_style_context()->add_class(panel);
    } else {
      menus_.get_style_context()->remove_class(panel);
    }
  }
  refreshTabs();
  refreshTopBar();
}

bool MainView::waitingForData(AppModule module) const {
  auto* deferred = dynamic_cast<const DeferredModulePage*>(modules_[index(module)].get());
  return deferred && !deferred->built();
}

void MainView::focusPage() {
  pageFocusPending_ = !focusFirstControl(pages_) && waitingForData(current_);
}

void MainView::tabPressed(AppModule module) {
  pageFocusPending_ = false;
  // The tab of the current module shows it again; the setting writes only a changed value.
  showModule(module);
  holders_.settings.setLastSelectedModule(appModuleIndex(module));
}

void MainView::switchToModule(AppModule module) {
  if (module == current_) return;
  showModule(module);
  holders_.settings.setLastSelectedModule(appModuleIndex(module));
}

void MainView::openItem(AppModule module, std::string id) {
  switchToModule(module);
  Glib::signal_idle().connect_once([watch = alive_.watch(), this, module, id = std::move(id)] {
    if (watch.alive()) modules_[index(module)]->openItem(id);
  });
}

void MainView::moduleChanged(AppModule module) {
  backdrops_[index(module)]->setBackground(modules_[index(module)]->background());
  if (module != current_) return;
  refreshTopBar();
  if (!pageFocusPending_ || waitingForData(module)) return;
  pageFocusPending_ = false;
  // Built now: the focus moves there unless a layer above took it meanwhile.
  AppOverlay* overlay = AppOverlay::of(*this);
  PageRoute* page = PageRoute::of(*this);
  if (overlay && page && overlay->topLayer() == page) focusFirstControl(pages_);
}

void MainView::on_map() {
  Gtk::Overlay::on_map();
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()); window && !windowActive_) {
    // The window going to the background is when the home-screen summary is refreshed.
    windowActive_ = window->property_is_active().signal_changed().connect([this, window] {
      if (!window->is_active()) publishHomeWidget();
    });
  }
  // The root frames the window for every screen; a main view on its own (no root around it)
  // takes the window over only while it is shown.
  if (!chrome_.usesHeaderBar() || tookOver_ || chrome_.window()) return;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    chrome_.takeOver(*window);
    tookOver_ = true;
  }
}

void MainView::on_unmap() {
  windowActive_.disconnect();
  if (tookOver_) {
    tookOver_ = false;
    chrome_.giveBack();
  }
  Gtk::Overlay::on_unmap();
}

std::vector<std::string> MainView::moduleLabels() const {
  std::vector<std::string> labels;
  for (const Tab& tab : tabs_) labels.push_back(tab.label->get_text());
  return labels;
}

}  // namespace quorvel::ui
