#include "app/ui/views/root/main_view.h"

#include <algorithm>
#include <cmath>

#include "app/common/async/spawn.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/account_provider.h"
#include "app/providers/ai/task_ai_tools.h"
#include "app/providers/app_lock_provider.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/invitations/invitations_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/notifications_provider.h"
#include "app/providers/overview/today_on_start.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/providers/sync_provider.h"
#include "app/providers/tasks/reminder_actions.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/services/home_widget_service.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/desktop_facades.h"
#include "app/ui/components/common/layer_focus.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/module_name.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/pull_to_search.h"
#include "app/ui/components/events/calendar_management_dialog.h"
#include "app/ui/components/sheets/quick_capture_sheet.h"
#include "app/ui/shell/deferred_module_page.h"
#include "app/ui/views/common/module_left_menu.h"
#include "app/ui/views/overview/command_palette.h"
#include "toolkit/error_reporting.h"

namespace quorvel::ui {

namespace {

constexpr int kTopBarHeight = static_cast<int>(appTopBarHeight);
constexpr int kWideTabWidth = 80;
// Room for a tab's icon when little is left of a narrow window.
constexpr int kLeastTabWidth = 32;

// Quick capture's text on the scratchpad's current page; false when there is none, or no text.
Task<bool> addCapturedText(ScratchpadProvider& scratchpad, std::string text) {
  if (!scratchpad.currentPage() || trimUnicode(text).empty()) co_return false;
  co_await scratchpad.addTextBlock(std::move(text));
  co_return true;
}

// Later ones fall back to an icon every font release has.
const char* moduleIconOr(const char* wanted, const char* fallback) {
  return hasIcon(wanted) ? wanted : fallback;
}

}  // namespace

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

void MainView::runStartUpSequence() {
  // One after another in this turn; none waits for what the one before started.
  refreshInvitations();
  publishHomeWidget();
  if (linkFeedback_) linkFeedback_->showPending();
  todayCheckPending_ = true;
  maybeShowTodayForNewDay();
  handlePendingNotificationTarget();
  widgetLaunch_.start();
  handlePendingNavigation();
  // The notification permission explainer would come here: this desktop never asks for one.
  maybeOfferTwoFactor();
}

void MainView::refreshInvitations() {
  if (!holders_.invitations) return;
  try {
    spawn(holders_.invitations->refresh(holders_.auth.accessToken(), holders_.auth.tokenType()),
          "refreshing the invitations");
  } catch (...) {
    // The refresh reports its own failures through its holder.
  }
}

void MainView::handlePendingNotificationTarget() {
  if (!holders_.notifications) return;
  // A clicked reminder opens its item.
  if (auto target = holders_.notifications->consumePendingNotificationTarget())
    openItem(appModuleOf(target->itemType()), target->itemId());
}

void MainView::maybeOfferTwoFactor() {
  if (twoFactorOffered_ || !holders_.showTwoFactorPrompt || !holders_.account) return;
  const AccountProvider& account = *holders_.account;
  if (!holders_.auth.isAuthenticated() || !account.twoFactorStatusLoaded() ||
      !account.twoFactorStatus().promptDue())
    return;
  twoFactorOffered_ = true;
  queuePrompt([this] { return holders_.showTwoFactorPrompt(*this); });
}

void MainView::resetTwoFactorOfferOnSignOut() {
  if (!holders_.auth.isAuthenticated()) twoFactorOffered_ = false;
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

void MainView::buildMenuHost() {
  menuHost_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_RIGHT);
  menuHost_.set_transition_duration(kTransitionMs);
  menuHost_.set_name("leftmenu");
  menus_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  menus_.set_size_request(static_cast<int>(menuWidth_), -1);
  menus_.get_style_context()->add_class("left-menu");
  for (AppModule module : kAppModules) {
    menus_.add(modules_[index(module)]->leftMenu(), std::string(backendKey(module)));
  }
  menuHost_.add(menus_);
  menuHost_.set_reveal_child(menuOpen_);

  handle_.set_name("leftmenu-resize-handle");
  handle_.set_size_request(kResizeHandleWidth, -1);
  handle_.set_halign(Gtk::ALIGN_START);
  handle_.set_valign(Gtk::ALIGN_FILL);
  handle_.set_visible_window(true);
  handle_.set_above_child(true);
  handle_.set_no_show_all(true);
  handle_.get_style_context()->add_class("resize-handle");
  handle_.signal_realize().connect([this] {
    auto window = handle_.get_window();
    if (window) window->set_cursor(Gdk::Cursor::create(get_display(), "col-resize"));
  });
  handleDrag_ = Gtk::GestureDrag::create(handle_);
  handleDrag_->set_button(GDK_BUTTON_PRIMARY);
  // Offsets are taken on the screen: the handle itself moves with the width it changes.
  handleDrag_->signal_drag_begin().connect([this](double, double) {
    beginResize();
    dragStartRootX_ = dragRootX();
  });
  handleDrag_->signal_drag_update().connect([this](double, double) {
    if (dragStartRootX_ && dragRootX()) resizeTo(*dragRootX() - *dragStartRootX_);
  });
  handleDrag_->signal_drag_end().connect([this](double, double) { endResize(); });
}

std::optional<double> MainView::dragRootX() const {
  GtkGesture* gesture = GTK_GESTURE(handleDrag_->gobj());
  const GdkEvent* event = gtk_gesture_get_last_event(
      gesture, gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(handleDrag_->gobj())));
  double x = 0;
  double y = 0;
  if (!event || !gdk_event_get_root_coords(event, &x, &y)) return std::nullopt;
  return x;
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

void MainView::buildModuleBar() {
  moduleBar_.set_name("module-bar");
  moduleBar_.get_style_context()->add_class("module-bar");
  moduleBar_.set_halign(Gtk::ALIGN_CENTER);
  moduleBar_.set_valign(Gtk::ALIGN_END);
  moduleBar_.set_margin_bottom(static_cast<int>(moduleBarBottomPadding(*this)));
  for (AppModule module : kAppModules) {
    Tab& tab = tabs_[index(module)];
    tab.button = Gtk::manage(new Gtk::Button());
    tab.button->set_relief(Gtk::RELIEF_NONE);
    tab.button->get_style_context()->add_class("module-tab");
    tab.button->get_style_context()->add_class("module-tab-" +
                                               std::to_string(appModuleIndex(module)));
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
    tab.icon = Gtk::manage(new AppIcon(moduleIconOr(moduleIconName(module), "list"), 20));
    tab.label = Gtk::manage(new Gtk::Label());
    // A tab squeezed beside the open menu shortens its name rather than pushing the bar out.
    tab.label->set_ellipsize(Pango::ELLIPSIZE_END);
    box->pack_start(*tab.icon, false, false);
    box->pack_start(*tab.label, false, false);
    tab.button->add(*box);
    tab.button->signal_clicked().connect([this, module] { tabPressed(module); });
    setAccessible(*tab.button, ATK_ROLE_PUSH_BUTTON, std::string(backendKey(module)));
    moduleBar_.pack_start(*tab.button, false, false);
  }
  content_.add_overlay(moduleBar_);
}

void MainView::buildTopBar() {
  topBar_.set_name("main-top-bar");
  topBar_.get_style_context()->add_class("main-top-bar");
  topBar_.set_valign(Gtk::ALIGN_START);
  topBar_.set_size_request(-1, kTopBarHeight);
  topBar_.set_margin_start(4);
  topBar_.set_margin_end(8);
  if (chrome_.usesHeaderBar()) topBar_.get_style_context()->add_class("header-bar");

  // Only while the menu is closed: with it open, the menu's header has the window's corner.
  topBar_.pack_start(leadingButtons_, false, false);

  toggle_.set_relief(Gtk::RELIEF_NONE);
  toggle_.set_valign(Gtk::ALIGN_CENTER);
  toggle_.add(*Gtk::manage(new AppIcon("menu", 24)));
  toggle_.signal_clicked().connect([this] { toggleMenu(); });
  topBar_.pack_start(toggle_, false, false);

  today_.set_no_show_all(true);
  today_.show_all_children();
  today_.set_visible(static_cast<bool>(holders_.showToday));
  topBar_.pack_start(today_, false, false);

  title_.set_name("main-top-bar-title");
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_single_line_mode(true);
  title_.get_style_context()->add_class("top-bar-title");
  Pango::AttrList attrs;
  auto weight = Pango::Attribute::create_attr_weight(Pango::Weight(500));
  attrs.insert(weight);
  // The window's own header bar takes a slightly smaller title.
  const double titleSize = chrome_.usesHeaderBar() ? 17.5 : 18;
  auto size = Pango::Attribute::create_attr_size_absolute(
      static_cast<int>(std::lround(titleSize * PANGO_SCALE)));
  attrs.insert(size);
  title_.set_attributes(attrs);
  title_.set_valign(Gtk::ALIGN_CENTER);
  // With the header bar, the title's whole stretch moves the window.
  dragArea_.add(title_);
  topBar_.pack_start(dragArea_, true, true);

  sync_.set_size_request(36, 36);
  sync_.set_valign(Gtk::ALIGN_CENTER);
  sync_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  sync_.set_transition_duration(200);
  syncSpinner_.set_size_request(16, 16);
  syncProblem_.get_style_context()->add_class("error");
  nameFromTooltip(syncSpinner_);
  nameFromTooltip(syncProblem_);
  sync_.add(*Gtk::manage(new Gtk::Box()), "idle");
  sync_.add(syncSpinner_, "syncing");
  sync_.add(syncProblem_, "problem");
  sync_.set_no_show_all(true);
  topBar_.pack_start(sync_, false, false);

  options_.set_relief(Gtk::RELIEF_NONE);
  options_.set_valign(Gtk::ALIGN_CENTER);
  options_.add(*Gtk::manage(new AppIcon("tune", 24)));
  options_.set_no_show_all(true);
  options_.signal_clicked().connect([this] { modules_[index(current_)]->showOptions(options_); });
  topBar_.pack_start(options_, false, false);

  avatarButton_.set_name("main-top-bar-avatar");
  avatarButton_.set_relief(Gtk::RELIEF_NONE);
  avatarButton_.set_valign(Gtk::ALIGN_CENTER);
  avatarButton_.add(avatar_);
  avatarButton_.show_all_children();
  avatarButton_.set_no_show_all(true);
  avatarButton_.signal_clicked().connect([this] {
    if (holders_.openAccount) holders_.openAccount();
  });
  topBar_.pack_start(avatarButton_, false, false);

  trailingButtons_.set_size_request(-1, kTopBarHeight);
  topBar_.pack_start(trailingButtons_, false, false);

  content_.add_overlay(topBar_);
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

void MainView::handlePendingNavigation() {
  NavigationProvider& navigation = holders_.navigation;
  if (auto module = navigation.consumePendingModule()) switchToModule(*module);
  if (auto item = navigation.consumePendingItem()) openItem(item->module, item->id);
  if (holders_.showToday && navigation.consumePendingToday()) runShellCommand(ShellCommand::today);
  if (navigation.consumePendingCapture()) runShellCommand(ShellCommand::capture);
  // Search stays pending for the screen that takes it.
}

void MainView::runTodayCommand() {
  if (todayShowing_ || !holders_.showToday) return;
  // Set before opening: a second request in the same turn opens nothing.
  todayShowing_ = true;
  try {
    holders_.showToday(false, [watch = alive_.watch(), this] {
      if (watch.alive()) todayShowing_ = false;
    });
  } catch (...) {
    // Called from the main loop, where nothing may escape: the failure goes to the reporter.
    todayShowing_ = false;
    reportException("while opening Today");
  }
}

void MainView::maybeShowTodayForNewDay() {
  if (!todayCheckPending_) return;
  if ((holders_.tasks && !holders_.tasks->isInitialized()) ||
      (holders_.events && !holders_.events->isInitialized()))
    return;
  todayCheckPending_ = false;
  if (!holders_.showToday) return;
  bool show = false;
  try {
    show = takeTodayForNewDay(
        holders_.settings, holders_.tasks ? holders_.tasks->allTasks() : std::vector<TaskPtr>{},
        holders_.events ? holders_.events->allEvents() : std::vector<StoredEvent>{},
        DateTime::now());
  } catch (const std::exception&) {
    // Unreadable holders skip the panel; the next start of the day asks again.
    return;
  }
  if (show) runTodayCommand();
}

void MainView::openCapture() {
  // One sheet at a time: a second request while it is open is the same one.
  if (captureOpen_) return;
  QuickCaptureServices services{catalog_, holders_.settings};
  services.tasks = holders_.tasks;
  services.notes = holders_.notes;
  services.events = holders_.events;
  if (ScratchpadProvider* scratchpad = holders_.scratchpad)
    services.addToScratchpad = [scratchpad](std::string text) {
      return addCapturedText(*scratchpad, std::move(text));
    };
  captureOpen_ = true;
  QuickCaptureSheet::show(*this, std::move(services), [watch = alive_.watch(), this] {
    if (watch.alive()) captureOpen_ = false;
  });
}

void MainView::runShellCommand(ShellCommand command) {
  switch (command) {
    case ShellCommand::module1:
    case ShellCommand::module2:
    case ShellCommand::module3:
    case ShellCommand::module4:
    case ShellCommand::module5:
      switchToModule(kAppModules[static_cast<size_t>(command)]);
      focusPage();
      break;
    case ShellCommand::search:
      if (holders_.showSearch) holders_.showSearch(current_);
      break;
    case ShellCommand::today:
      runTodayCommand();
      break;
    case ShellCommand::sync:
      if (holders_.sync) spawn(holders_.sync->requestManualSync(), "sync command");
      break;
    case ShellCommand::toggleMenu:
      toggleMenu();
      break;
    case ShellCommand::settings:
      if (holders_.showSettings) holders_.showSettings();
      break;
    case ShellCommand::palette: {
      CommandPaletteServices services{catalog_, holders_.navigation};
      if (holders_.links) services.sources = &holders_.links->sources();
      CommandPalette::show(*this, services, buildCommands());
      break;
    }
    case ShellCommand::capture:
      openCapture();
      break;
  }
}

std::vector<AppCommand> MainView::buildCommands() {
  return shellCommands(
      [watch = alive_.watch(), this](ShellCommand command) {
        if (watch.alive()) runShellCommand(command);
      },
      [this](ShellCommand command) {
        switch (command) {
          case ShellCommand::search:
            return static_cast<bool>(holders_.showSearch);
          case ShellCommand::today:
            return static_cast<bool>(holders_.showToday);
          case ShellCommand::sync:
            return holders_.sync != nullptr;
          case ShellCommand::settings:
            return static_cast<bool>(holders_.showSettings);
          default:
            return true;
        }
      });
}

void MainView::setMenuOpen(bool open) {
  if (menuOpen_ == open) return;
  menuOpen_ = open;
  menuHost_.set_reveal_child(open);
  refreshTabs();
  refreshHandle();
  refreshWindowButtons();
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

void MainView::refreshWindowButtons() {
  leadingButtons_.set_visible(!menuOpen_ && !leadingButtons_.empty());
  // The caption buttons bring their own gap at the right edge.
  topBar_.set_margin_end(trailingButtons_.empty() ? 8 : 0);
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

void MainView::beginResize() {
  resizing_ = true;
  resizeStartWidth_ = menuWidth_;
  menuHost_.set_transition_duration(0);
}

void MainView::resizeTo(double offsetX) {
  if (!resizing_ || !std::isfinite(offsetX)) return;
  menuWidth_ = std::clamp(resizeStartWidth_ + offsetX, kMinMenuWidth, kMaxMenuWidth);
  menus_.set_size_request(static_cast<int>(std::lround(menuWidth_)), -1);
  refreshHandle();
}

void MainView::endResize() {
  if (!resizing_) return;
  resizing_ = false;
  menuHost_.set_transition_duration(kTransitionMs);
  holders_.settings.setDesktopLeftMenuWidth(menuWidth_);
}

void MainView::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Overlay::on_size_allocate(allocation);
  decideLayout(allocation.get_width());
}

void MainView::decideLayout(int width) {
  windowWidth_ = width;
  // An undefined comparison gives the wide layout.
  const bool narrow = static_cast<double>(width) < breakpoint_;
  pendingNarrow_ = narrow;
  // The bar beside an open menu also follows the width within the narrow layout.
  const bool tabsOutdated = narrow_ == narrow && tabWidth() != appliedTabWidth_;
  if ((narrow_ == narrow && !tabsOutdated) || layoutScheduled_) return;
  layoutScheduled_ = true;
  // Applied after this frame: the open flag and the sizes must not change while GTK allocates.
  Glib::signal_idle().connect_once([watch = alive_.watch(), this] {
    if (!watch.alive()) return;
    layoutScheduled_ = false;
    if (pendingNarrow_ && narrow_ != pendingNarrow_) {
      narrow_ = pendingNarrow_;
      setMenuOpen(!*narrow_);
      refreshHandle();
    }
    refreshTabs();
  });
}

void MainView::settingsChanged() {
  const double breakpoint = holders_.settings.desktopLayoutBreakpoint();
  if (breakpoint != breakpoint_) {
    breakpoint_ = breakpoint;
    if (get_allocated_width() > 1) decideLayout(get_allocated_width());
  }
}

int MainView::tabWidth() const {
  if (!narrow_.value_or(false)) return kWideTabWidth;
  const int width = std::clamp((windowWidth_ - 16) / 5, 56, 72);
  if (!menuOpen_) return width;
  // The docked menu leaves the bar only the rest of the window: all five tabs stay in it. The
  // menu takes the width its content asks for when that is more than its set width.
  int menuMinimum = 0, menuNatural = 0;
  menus_.get_preferred_width(menuMinimum, menuNatural);
  const int menu = std::max(static_cast<int>(std::lround(menuWidth_)), menuNatural);
  const int room = (windowWidth_ - menu - 16) / 5;
  return std::clamp(room, kLeastTabWidth, width);
}

void MainView::refreshTabs() {
  const int width = tabWidth();
  appliedTabWidth_ = width;
  for (AppModule module : kAppModules) {
    Tab& tab = tabs_[index(module)];
    const bool selected = module == current_;
    tab.button->set_size_request(width, -1);
    auto style = tab.button->get_style_context();
    if (selected) {
      style->add_class("selected");
    } else {
      style->remove_class("selected");
    }
    Pango::AttrList attrs;
    auto weight = Pango::Attribute::create_attr_weight(selected ? Pango::WEIGHT_SEMIBOLD
                                                                : Pango::WEIGHT_NORMAL);
    attrs.insert(weight);
    auto size = Pango::Attribute::create_attr_size_absolute(11 * PANGO_SCALE);
    attrs.insert(size);
    tab.label->set_attributes(attrs);
    tab.button->set_opacity(selected ? 1.0 : 0.6);
  }
}

void MainView::refreshTopBar() {
  ModuleShellPage& module = *modules_[index(current_)];
  const AppLocalizations& l10n = catalog_.l10n();
  today_.refreshDay();
  std::string title = module.title(l10n);
  if (auto count = module.count()) title += " (" + std::to_string(*count) + ")";
  title_.set_text(title);
  if (module.hasOptions()) {
    options_.set_tooltip_text(module.optionsTooltip(l10n));
    nameFromTooltip(options_);
    options_.show_all_children();
    options_.show();
  } else {
    options_.hide();
  }
}

void MainView::syncChanged() {
  const bool running = holders_.sync->isSyncing();
  // A pass has just ended, well or not.
  if (syncWasRunning_ && !running) {
    refreshInvitations();
    publishHomeWidget();
  }
  syncWasRunning_ = running;
  refreshSync();
}

void MainView::publishHomeWidget() {
  try {
    std::vector<std::shared_ptr<const TaskItem>> tasks;
    if (holders_.tasks) tasks = holders_.tasks->allTasks();
    std::vector<std::shared_ptr<const EventItem>> events;
    if (holders_.events) events = holders_.events->allEvents();
    const AppLocalizations& l10n = catalog_.l10n();
    HomeWidgetSnapshot snapshot = HomeWidgetSnapshot::build(
        events, [&l10n](int count) { return l10n.widgetOverdueCount(count); }, tasks);
    if (holders_.appLock && holders_.appLock->isEnabled())
      snapshot = snapshot.redacted(l10n.widgetLocked());
    HomeWidgetService::instance().publish(snapshot);
  } catch (...) {
    // The summary is a courtesy to the desktop; its failures never reach the user.
  }
}

void MainView::refreshSync() {
  if (!holders_.auth.isAuthenticated()) {
    sync_.hide();
    return;
  }
  const char* state = "idle";
  if (holders_.sync && holders_.sync->isSyncing()) {
    state = "syncing";
    syncSpinner_.start();
  } else {
    syncSpinner_.stop();
    if (holders_.sync && holders_.sync->lastErrorKey()) state = "problem";
  }
  // Kept out of the view's show_all (no_show_all), so shown here by hand.
  sync_.show_all_children();
  sync_.show();
  sync_.set_visible_child(state);
}

void MainView::refreshAvatar() {
  avatarButton_.set_visible(static_cast<bool>(holders_.openAccount));
  if (!holders_.account) return;
  avatar_.set(holders_.account->avatarFile(), holders_.account->avatarRevision());
}

void MainView::refreshHandle() {
  const bool shown = menuOpen_ && !narrow_.value_or(false);
  handle_.set_margin_start(std::max(0, static_cast<int>(std::lround(menuWidth_)) - 3));
  handle_.set_visible(shown);
}

std::vector<std::string> MainView::moduleLabels() const {
  std::vector<std::string> labels;
  for (const Tab& tab : tabs_) labels.push_back(tab.label->get_text());
  return labels;
}

}  // namespace quorvel::ui
