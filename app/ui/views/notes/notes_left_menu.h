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
#include "app/providers/ai/task_ai_tools.h"
#include "app/providers/notes/notes_provider.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/components/common/project_picker_dialog.h"
#include "app/ui/components/common/reorderable_list.h"
#include "app/ui/shell/left_menu_caption.h"

namespace quorvel {
class AccountProvider;
class AiPendingChangeProvider;
class ProjectsProvider;
class TasksProvider;
class TasksProviderAiTarget;
}  // namespace quorvel

namespace quorvel::ui {

// What the menu asks of the shell. Every hook is optional; an entry without one opens nothing.
struct NotesLeftMenuHooks {
  // After an entry was chosen (the main view closes its floating menu).
  std::function<void()> itemChosen = {};
  std::function<void()> showToday = {};
  // Global search with the notes module first.
  std::function<void()> showSearch = {};
  // The notes assistant tools open with these; without `aiPending` the entry opens nothing.
  AiPendingChangeProvider* aiPending = nullptr;
  std::function<std::optional<AiRequestContext>()> aiRequestContext = {};
  // Where "Action items to tasks" puts its tasks; without it that tool finds no list.
  TasksProvider* tasks = nullptr;
  // Deleting a project in the project picker clears it from every module first.
  std::vector<ProjectReferenceClearer> projectClearers = {};
};

// The answers of a note list's context menu, in the order offered.
enum class NoteListMenuOption { rename, share, background, archive, remove, removeShare };

// The left menu of the notes module: All Notes and Add list, the lists (reorderable, with their
// context menu), archived lists, Today, the project and tag scopes, search and the assistant
// tools. It keeps no data: it shows the notes and projects holders and changes them through their
// operations. An answer that comes after one of its dialogs closed is dropped only once the menu
// is destroyed.
class NotesLeftMenu : public Gtk::EventBox {
 public:
  // Keys of the fixed entries (list rows are keyed by their list id).
  static constexpr std::string_view kAllNotes = "__all_notes__";
  static constexpr std::string_view kAddList = "__add_note_list__";
  static constexpr std::string_view kToday = "__today__";
  static constexpr std::string_view kProjectView = "__project_view__";
  static constexpr std::string_view kTagView = "__tag_view__";
  static constexpr std::string_view kSearch = "__search__";
  static constexpr std::string_view kAiTools = "__ai_tools__";

  static constexpr int kRailWidth = 50;

  NotesLeftMenu(NotesProvider& notes, ProjectsProvider& projects, const CatalogHolder& catalog,
                NotesLeftMenuHooks hooks = {}, AccountProvider* account = nullptr);
  ~NotesLeftMenu() override;

  // Open: the wide menu; closed: the narrow rail of icons.
  void setOpen(bool open);
  bool isOpen() const { return open_; }
  // The module's colour set for the panel; null follows the colour style.
  void setTabTheme(const TabTheme* theme);

  // ---- What is shown (tests read it; the end-to-end tests find the same by accessible name)
  Gtk::Button* entry(std::string_view key) const;
  bool isHighlighted(std::string_view key) const;
  std::string entryText(std::string_view key) const;
  bool labelShown(std::string_view key) const;
  ReorderableList& listRows() { return lists_; }
  Gtk::Button* listButton(const std::string& listId) const;
  Gtk::Button* listMoreButton(const std::string& listId) const;
  bool showsOwnerBadge(const std::string& listId) const;
  bool showsSharedChip(const std::string& listId) const;
  ArchivedListsSection& archivedSection() { return archived_; }

  // ---- The flows behind the entries (the buttons run these)
  void chooseAllNotes();
  void chooseList(const std::string& listId);
  void createList();
  void showListOptions(const std::string& listId);
  void applyListOption(const std::string& listId, NoteListMenuOption option);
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
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  struct Entry {
    Gtk::Button* button = nullptr;
    Gtk::Label* label = nullptr;
    AppIcon* icon = nullptr;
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
                         std::function<void()> tap, std::function<bool()> highlighted);
  Gtk::Widget* makeListRow(const std::string& listId);
  void refresh();
  void refreshTexts();
  void recolor();
  void refreshListRow(const std::string& listId);
  void chosen();
  NoteListPtr findList(const std::string& listId) const;
  const TabTheme& panelTheme() const;
  void setHighlight(Gtk::Widget& widget, bool on);

  NotesProvider& notes_;
  ProjectsProvider& projects_;
  const CatalogHolder& catalog_;
  NotesLeftMenuHooks hooks_;
  AccountProvider* account_;
  const TabTheme* tabTheme_ = nullptr;
  const TabTheme* colored_ = nullptr;
  bool open_ = true;
  std::unique_ptr<TasksProviderAiTarget> aiTasks_;

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<LeftMenuHeader> header_;
  Gtk::Box headerSpace_;
  std::unique_ptr<LeftMenuCaption> caption_;
  Gtk::Box topRow_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ScrolledWindow scroll_;
  Gtk::Box scrolled_{Gtk::ORIENTATION_VERTICAL};
  ReorderableList lists_;
  ArchivedListsSection archived_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::map<std::string, ListRow> rows_;
  std::set<std::string> dragEnabled_;
  bool dropped_ = false;
  std::vector<sigc::connection> connections_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
