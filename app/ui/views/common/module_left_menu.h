#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/models/app_module.h"
#include "app/providers/ai/task_ai_tools.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/components/common/reorderable_list.h"
#include "app/ui/components/sheets/list_background_picker.h"
#include "app/ui/components/sheets/project_picker_dialog.h"
#include "app/ui/shell/left_menu_caption.h"
#include "app/ui/views/common/left_menu_lists.h"
#include "app/ui/views/common/left_menu_panel.h"

namespace quorvel {
class AccountProvider;
class AiPendingChangeProvider;
class ProjectsProvider;
}  // namespace quorvel

namespace quorvel::ui {

struct TagPickerStore;

// What a module's left menu asks of the shell. Every hook is optional; an entry without one
// opens nothing.
struct ModuleLeftMenuHooks {
  // After an entry was chosen (the main view closes its floating menu).
  std::function<void()> itemChosen = {};
  std::function<void()> showToday = {};
  // Global search with the menu's module first.
  std::function<void()> showSearch = {};
  // The module's assistant tools open with these; without `aiPending` the entry opens nothing.
  AiPendingChangeProvider* aiPending = nullptr;
  std::function<std::optional<AiRequestContext>()> aiRequestContext = {};
  // Deleting a project in the project picker clears it from every module first.
  std::vector<ProjectReferenceClearer> projectClearers = {};
};

// The answers of a list's context menu, in the order offered.
enum class ListMenuOption { rename, share, background, archive, remove, removeShare };

// A text of the catalog.
using MenuText = const std::string& (AppLocalizations::*)() const;

// What a module calls its lists in the menu and its dialogs (a list, a folder).
struct ModuleListTexts {
  MenuText add = &AppLocalizations::taskListAdd;
  MenuText create = &AppLocalizations::taskListNew;
  MenuText nameHint = &AppLocalizations::taskListNameHint;
  MenuText rename = &AppLocalizations::taskListRename;
  MenuText remove = &AppLocalizations::taskListDelete;
  MenuText removeConfirm = &AppLocalizations::taskListDeleteConfirm;
  MenuText options = &AppLocalizations::taskListOptions;
};

// What tells one module's menu from another's.
struct ModuleLeftMenuLook {
  // The panel's colours when no set is given, and the colours of every dialog the menu opens.
  AppModule module;
  // The widget's name and style class; its lists carry "<name>-lists".
  const char* name;
  std::string_view allKey;
  std::string_view addKey;
  // The glyph of a list row, and the one shown where the icon font lacks it (none: no fallback).
  const char* listIcon;
  const char* listIconFallback;
  ListBackgroundPickerLook backgroundLook;
  const std::string& (AppLocalizations::*allText)() const;
  const std::string& (AppLocalizations::*searchText)() const;
  ModuleListTexts listTexts = {};
  MenuText tagViewText = &AppLocalizations::taskTagView;
  // The bottom entries are one group of equal rows with search first (search, Today, project
  // view, tags, assistant tools); otherwise search and the assistant tools follow the scopes
  // below a rule, with larger icons.
  bool searchLeads = false;
  // The add button always wears the highlight colour, with a small plus.
  bool addFilled = false;
  // The background and share dialogs wear the module's colours too, like every other dialog of
  // the menu; otherwise the background look's and the tasks' colours.
  bool listDialogsInModuleColours = false;
};

// The left menu of a list module: All and Add list, the lists (reorderable, with their context
// menu by sharing role), archived lists, the scopes that take the place of a list (the module's
// own, Today, project and tag), search and the assistant tools, as a wide menu or a rail of
// icons. It keeps no data: it shows the module's and the projects holders and changes them
// through their operations. An answer that comes after one of its dialogs closed is dropped only
// once the menu is destroyed (a hidden menu is still there).
//
// A module's menu gives its look and holder, adds its own scope entries with `addScopeEntry`,
// then calls `finishEntries`; it writes its assistant tools (`openAiTools`).
class ModuleLeftMenu : public Gtk::EventBox {
 public:
  // Keys of the fixed entries every module has (list rows are keyed by their list id).
  static constexpr std::string_view kToday = "__today__";
  static constexpr std::string_view kProjectView = "__project_view__";
  static constexpr std::string_view kTagView = "__tag_view__";
  static constexpr std::string_view kSearch = "__search__";
  static constexpr std::string_view kAiTools = "__ai_tools__";

  static constexpr int kRailWidth = 50;

  ~ModuleLeftMenu() override;

  // Open: the wide menu; closed: the narrow rail of icons.
  void setOpen(bool open);
  bool isOpen() const { return open_; }
  // The module's colour set for the panel; null follows the colour style. Dialogs keep the
  // module's colours whatever is set here.
  void setTabTheme(const TabTheme* theme);

  // ---- What is shown (tests read it; the end-to-end tests find the same by accessible name)
  Gtk::Button* entry(std::string_view key) const;
  bool isHighlighted(std::string_view key) const;
  std::string entryText(std::string_view key) const;
  bool labelShown(std::string_view key) const;
  ReorderableList& listRows() { return listRows_; }
  Gtk::Button* listButton(const std::string& listId) const;
  Gtk::Button* listMoreButton(const std::string& listId) const;
  bool showsOwnerBadge(const std::string& listId) const;
  bool showsSharedChip(const std::string& listId) const;
  ArchivedListsSection& archivedSection() { return archived_; }

  // ---- The flows behind the entries (the buttons run these)
  void chooseAll();
  void chooseList(const std::string& listId);
  void createList();
  void showListOptions(const std::string& listId);
  void applyListOption(const std::string& listId, ListMenuOption option);
  void renameList(const std::string& listId);
  void shareList(const std::string& listId);
  void chooseListBackground(const std::string& listId);
  void archiveList(const std::string& listId);
  void deleteList(const std::string& listId);
  void leaveSharedList(const std::string& listId);
  void showProjectView();
  void showTagView();
  void showToday();
  void showSearch();
  void showAiTools();

 protected:
  // Builds the menu down to the lists; the module then adds its scopes and calls
  // `finishEntries`.
  ModuleLeftMenu(ModuleLeftMenuLook look, std::shared_ptr<LeftMenuLists> lists,
                 ProjectsProvider& projects, const CatalogHolder& catalog,
                 ModuleLeftMenuHooks hooks, AccountProvider* account);

  // A scope of the module's own, above Today. `highlighted` may be empty (never highlighted).
  void addScopeEntry(std::string_view key, const char* icon,
                     std::function<std::string(const AppLocalizations&)> text,
                     std::function<void()> tap, std::function<bool()> highlighted);
  // The common scopes, search and the assistant tools; then the menu follows its holders.
  void finishEntries();

  // A scope of the module's own is chosen: All is not highlighted then.
  virtual bool moduleScopeChosen() const { return false; }
  // Opens the module's assistant tools (only called with `hooks().aiPending` set).
  virtual void openAiTools() = 0;
  // The module's title, texts and width of the tag filter.
  virtual void styleTagFilter(TagPickerStore& store) const { static_cast<void>(store); }

  // The module's colours of the coloured style, for every dialog the menu opens.
  const TabTheme* dialogTheme() const;
  // Tells the shell an entry was chosen.
  void chosen();
  const ModuleLeftMenuHooks& hooks() const { return hooks_; }
  ProjectsProvider& projects() const { return projects_; }
  const CatalogHolder& catalog() const { return catalog_; }
  // A module's assistant tools context with what every module hands its tools: the holder of
  // pending changes, the catalog and the request context.
  template <typename Context>
  Context aiToolsContext() const {
    Context tools;
    tools.pending = hooks().aiPending;
    tools.catalog = &catalog();
    tools.requestContext = hooks().aiRequestContext;
    return tools;
  }
  AliveToken::Watch aliveWatch() const { return alive_.watch(); }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  struct Entry {
    Gtk::Button* button = nullptr;
    Gtk::Label* label = nullptr;
    AppIcon* icon = nullptr;
    std::function<std::string(const AppLocalizations&)> text;
    std::function<bool()> highlighted;
  };
  struct ListRow {
    Gtk::Box* box = nullptr;
    Gtk::Button* button = nullptr;
    AppIcon* glyph = nullptr;
    Gtk::Label* label = nullptr;
    AppIcon* badge = nullptr;
    Gtk::Label* chip = nullptr;
    Gtk::Button* more = nullptr;
    AppIcon* moreIcon = nullptr;
  };

  Gtk::Button* makeEntry(std::string_view key, const char* icon, int iconSize,
                         std::function<std::string(const AppLocalizations&)> text,
                         std::function<void()> tap, std::function<bool()> highlighted);
  Gtk::Widget* makeListRow(const std::string& listId);
  void refresh();
  void refreshTexts();
  void recolor();
  void refreshListRow(const std::string& listId);
  TaskListPtr findList(const std::string& listId) const;
  const TabTheme& panelTheme() const;

  ModuleLeftMenuLook look_;
  std::shared_ptr<LeftMenuLists> lists_;
  ProjectsProvider& projects_;
  const CatalogHolder& catalog_;
  ModuleLeftMenuHooks hooks_;
  AccountProvider* account_;
  const TabTheme* tabTheme_ = nullptr;
  const TabTheme* colored_ = nullptr;
  bool open_ = true;

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<LeftMenuTop> top_;
  Gtk::Box topRow_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ScrolledWindow scroll_;
  Gtk::Box scrolled_{Gtk::ORIENTATION_VERTICAL};
  ReorderableList listRows_;
  ArchivedListsSection archived_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::map<std::string, ListRow> rows_;
  std::set<std::string> dragEnabled_;
  bool dropped_ = false;
  std::vector<sigc::connection> connections_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
