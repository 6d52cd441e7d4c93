#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/models/scratchpad.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_actions.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_menu.h"
#include "app/ui/components/common/keyed_list.h"
#include "app/ui/components/sheets/project_picker_dialog.h"
#include "app/ui/views/common/left_menu_panel.h"

namespace quorvel {
class AccountProvider;
class ProjectsProvider;
class ScratchpadProvider;
}  // namespace quorvel

namespace quorvel::ui {

// What the scratchpad's menu asks of the shell. Every hook is optional.
struct ScratchpadLeftMenuHooks {
  // After an entry was chosen.
  std::function<void()> itemChosen = {};
  // The Today entry is shown only with it.
  std::function<void()> showToday = {};
  // Choosing a page (the main view first keeps the page view's title); none: the holder's choice.
  std::function<void(size_t index)> selectPage = {};
  // The generate entries are shown only with these.
  std::function<void()> generateForCurrentPage = {};
  std::function<void(size_t index)> generateForPage = {};
  std::vector<ProjectReferenceClearer> projectClearers = {};
};

// The answers of a page's menu, in the order offered.
enum class ScratchpadPageMenuAction { rename, generate, remove };

// The scratchpad module's left menu: the pages, oldest first, the current one lit, each with its
// menu (rename, generate, delete) from the ⋮ button of the wide menu, a right click or a press and
// hold; then Today, the project view and Generate. The wide menu shows labels, the rail (closed)
// only icons. It keeps no state: it follows the scratchpad and projects holders.
class ScratchpadLeftMenu : public Gtk::EventBox {
 public:
  // Open, the menu takes the width its host gives it (230 px unless the user resized it).
  static constexpr int kRailWidth = 50;
  static constexpr int kRowHeight = 48;

  ScratchpadLeftMenu(ScratchpadProvider& scratchpad, ProjectsProvider& projects,
                     const CatalogHolder& catalog, ScratchpadLeftMenuHooks hooks = {},
                     AccountProvider* account = nullptr);
  ~ScratchpadLeftMenu() override;

  void setOpen(bool open);
  bool isOpen() const { return open_; }

  // ---- What is shown (tests; the journeys find the same by accessible name)
  VirtualKeyedList& pageList() { return pages_; }
  Gtk::Button* pageButton(const std::string& pageId) const;
  // None in the rail.
  Gtk::Button* pageMoreButton(const std::string& pageId) const;
  bool isPageHighlighted(const std::string& pageId) const;
  bool pageLabelShown(const std::string& pageId) const;
  Gtk::Button& todayEntry() { return today_; }
  Gtk::Button& projectEntry() { return project_; }
  bool isProjectEntryHighlighted() const;
  Gtk::Button& generateEntry() { return generate_; }
  // The page menu or context menu on screen, and the dialogs it opened.
  AppMenu* openPageMenu() const { return pageMenu_.lock().get(); }
  DialogHandle<bool>* openDeleteConfirmation() const { return confirmation_.get(); }
  DialogHandle<std::string>* openRenameDialog() const { return rename_.get(); }

  // ---- The flows behind the entries
  void choosePage(size_t index);
  // The page's menu at the pointer of `trigger`, else below `anchor`.
  void showPageMenu(size_t index, Gtk::Widget& anchor, const GdkEvent* trigger = nullptr);
  void handlePageMenuAction(size_t index, ScratchpadPageMenuAction action);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  class PageRow;

  Gtk::Button& addEntry(Gtk::Button& button, Gtk::Label& label, const char* icon,
                        std::function<void()> tap);
  Gtk::Widget* makeRow(const std::string& pageId);
  void refresh();
  void refreshTexts();
  void refreshRow(PageRow& row);
  std::optional<size_t> indexOf(const std::string& pageId) const;
  PageRow* rowOf(const std::string& pageId) const;
  const TabTheme& panelTheme() const;
  // The page's name, or "Scratchpad" for a page without one.
  std::string shownName(const ScratchpadPage& page) const;
  const TabTheme* dialogTheme() const;
  void showProjectView();
  void confirmDeletePage(const std::string& pageId, const std::string& name);
  void showRenamePageDialog(const std::string& pageId, const std::string& name);
  void chosen();

  ScratchpadProvider& scratchpad_;
  ProjectsProvider& projects_;
  const CatalogHolder& catalog_;
  ScratchpadLeftMenuHooks hooks_;
  bool open_ = true;
  std::optional<size_t> menuIndex_;
  AppActions actions_{"scratchpad-menu"};

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<LeftMenuTop> top_;
  VirtualKeyedList pages_;
  Gtk::Button today_;
  Gtk::Label todayLabel_;
  Gtk::Button project_;
  Gtk::Label projectLabel_;
  Gtk::Button generate_;
  Gtk::Label generateLabel_;
  std::vector<std::pair<Gtk::Label*, AppIcon*>> entryParts_;

  std::weak_ptr<AppMenu> pageMenu_;
  std::shared_ptr<DialogHandle<bool>> confirmation_;
  std::shared_ptr<DialogHandle<std::string>> rename_;
  std::vector<sigc::connection> connections_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
