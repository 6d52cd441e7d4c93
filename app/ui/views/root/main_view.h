#pragma once

#include <gtkmm.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/models/app_module.h"
#include "app/providers/widget_launch_service.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/avatar_widget.h"
#include "app/ui/components/common/page_tab.h"
#include "app/ui/shell/module_shell_page.h"
#include "app/ui/shell/page_backdrop.h"
#include "app/ui/shell/prompt_queue.h"
#include "app/ui/shell/shell_shortcuts.h"
#include "app/ui/shell/shell_style.h"
#include "app/ui/shell/today_button.h"
#include "app/ui/shell/window_buttons.h"
#include "app/ui/shell/window_chrome.h"
#include "app/ui/views/common/main_view_holders.h"

namespace quorvel::ui {

class CalendarLinkFeedback;

// The frame the five modules share while there is a session: the docked left menu with its resize
// handle, the page of the current module, the module bar floating over the bottom edge and the top
// bar floating over the top edge. Module pages come through `ModuleShellPage`; a module without
// screens yet gets an empty stand-in.
class MainView : public Gtk::Overlay {
 public:
  using ModulePages = std::array<std::unique_ptr<ModuleShellPage>, kAppModules.size()>;

  static constexpr int kTransitionMs = 300;
  static constexpr int kResizeHandleWidth = 6;
  static constexpr double kMinMenuWidth = 180;
  static constexpr double kMaxMenuWidth = 600;

  MainView(MainViewHolders holders, const CatalogHolder& catalog, ModulePages modules = {});
  ~MainView() override;

  AppModule currentModule() const { return current_; }
  // Shows the module; remembered for the next start when it differs from the current one.
  void switchToModule(AppModule module);
  // Switches to the module, then after the next frame opens the item; an unknown id opens nothing.
  void openItem(AppModule module, std::string id);
  // The quick capture sheet over the current page (the navigation holder's capture request).
  void openCapture();

  // What a shortcut, a palette entry or a navigation request asks of the shell.
  void runShellCommand(ShellCommand command);
  // The palette's commands, each running its shell command while this view lives.
  std::vector<AppCommand> buildCommands();
  ShellShortcuts& shortcuts() { return *shortcuts_; }

  bool menuOpen() const { return menuOpen_; }
  void setMenuOpen(bool open);
  void toggleMenu() { setMenuOpen(!menuOpen_); }
  double menuWidth() const { return menuWidth_; }
  // The last layout decision; none before the first layout.
  std::optional<bool> narrow() const { return narrow_; }

  // The resize drag, as the handle's gesture drives it.
  void beginResize();
  void resizeTo(double offsetX);
  void endResize();

  // Opens the prompt after the earlier ones have closed and a frame has been drawn.
  void queuePrompt(PromptQueue::Prompt prompt) { prompts_->queue(std::move(prompt)); }

  // Hands the day's summary to the desktop's home-screen panel: after the view appears, after
  // each sync pass and whenever the window goes to the background. Never fails.
  void publishHomeWidget();

  // The module names as shown in the module bar, in order.
  std::vector<std::string> moduleLabels() const;
  Gtk::Button& moduleTab(AppModule module) { return *tabs_[index(module)].button; }
  ModuleShellPage& modulePage(AppModule module) { return *modules_[index(module)]; }
  Gtk::Stack& pageArea() { return pages_; }
  Gtk::Revealer& leftMenuHost() { return menuHost_; }
  Gtk::Widget& resizeHandle() { return handle_; }
  Gtk::Button& menuToggle() { return toggle_; }
  Gtk::Button& optionsButton() { return options_; }
  TodayButton& todayButton() { return today_; }
  Gtk::Button& avatarButton() { return avatarButton_; }
  AvatarWidget& avatar() { return avatar_; }
  Gtk::Label& title() { return title_; }
  Gtk::Widget& syncIndicator() { return sync_; }
  Gtk::Box& topBar() { return topBar_; }
  // Whether the bar is the window's header bar (caption buttons, drag area).
  bool headerBar() const { return chrome_.usesHeaderBar(); }
  WindowButtons& leadingWindowButtons() { return leadingButtons_; }
  WindowButtons& trailingWindowButtons() { return trailingButtons_; }
  WindowDragArea& dragArea() { return dragArea_; }
  PageBackdrop& pageBackdrop(AppModule module) { return *backdrops_[index(module)]; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_map() override;
  void on_unmap() override;

 private:
  struct Tab {
    SelectableButton* button = nullptr;
    AppIcon* icon = nullptr;
    Gtk::Label* label = nullptr;
  };

  static size_t index(AppModule module) { return static_cast<size_t>(appModuleIndex(module)); }
  void buildMenuHost();
  void buildPageArea();
  void buildModuleBar();
  void buildTopBar();
  void showModule(AppModule module);
  void tabPressed(AppModule module);
  void decideLayout(int width);
  void settingsChanged();
  int tabWidth() const;
  void refreshTabs();
  void refreshTopBar();
  void refreshWindowButtons();
  void moduleChanged(AppModule module);
  // The shown module's page takes the focus (its first control, or its list).
  void focusPage();
  bool waitingForData(AppModule module) const;
  void syncChanged();
  void refreshSync();
  void refreshAvatar();
  void refreshHandle();
  void handlePendingNavigation();
  // What the view catches up on once it has appeared.
  void runStartUpSequence();
  void refreshInvitations();
  void handlePendingNotificationTarget();
  // Once per view while signed in and the account says the offer is due.
  void maybeOfferTwoFactor();
  void resetTwoFactorOfferOnSignOut();
  // The Today command: opens the panel unless one it opened is still open.
  void runTodayCommand();
  // Once per view, when the tasks and events are in: Today at the first start of a day.
  void maybeShowTodayForNewDay();
  std::optional<double> dragRootX() const;

  MainViewHolders holders_;
  const CatalogHolder& catalog_;
  WindowChrome plainChrome_{false};
  WindowChrome& chrome_;
  ModulePages modules_;
  AppModule current_ = AppModule::tasks;
  bool menuOpen_ = true;
  std::optional<bool> narrow_;
  std::optional<bool> pendingNarrow_;
  bool layoutScheduled_ = false;
  double menuWidth_ = 230;
  double resizeStartWidth_ = 230;
  bool resizing_ = false;
  bool tookOver_ = false;
  std::optional<double> dragStartRootX_;
  double breakpoint_ = 0;
  int windowWidth_ = 0;
  int appliedTabWidth_ = 0;
  bool syncWasRunning_ = false;
  bool todayShowing_ = false;
  bool todayCheckPending_ = false;
  bool twoFactorOffered_ = false;
  // The page takes the focus once its data is in and it is built.
  bool pageFocusPending_ = false;
  sigc::connection windowActive_;

  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Revealer menuHost_;
  Gtk::Stack menus_;
  Gtk::Overlay content_;
  Gtk::Stack pages_;
  Gtk::Box moduleBar_{Gtk::ORIENTATION_HORIZONTAL, 0};
  std::array<Tab, kAppModules.size()> tabs_;
  std::array<PageBackdrop*, kAppModules.size()> backdrops_{};
  Gtk::Box topBar_{Gtk::ORIENTATION_HORIZONTAL, 4};
  WindowButtons leadingButtons_;
  Gtk::Button toggle_;
  TodayButton today_;
  WindowDragArea dragArea_;
  Gtk::Label title_;
  Gtk::Stack sync_;
  Gtk::Spinner syncSpinner_;
  AppIcon syncProblem_{"sync_problem", 20};
  Gtk::Button options_;
  Gtk::Button avatarButton_;
  AvatarWidget avatar_{16};
  WindowButtons trailingButtons_;
  Gtk::EventBox handle_;
  Glib::RefPtr<Gtk::GestureDrag> handleDrag_;

  ShellStyle style_;
  std::unique_ptr<CalendarLinkFeedback> linkFeedback_;
  bool captureOpen_ = false;
  std::unique_ptr<ShellShortcuts> shortcuts_;
  std::unique_ptr<PromptQueue> prompts_;
  std::vector<sigc::connection> connections_;
  // The desktop's links to capture and Today, while this view lives.
  WidgetLaunchService widgetLaunch_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
