#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/note_body/markdown_import.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_actions.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_menu.h"
#include "app/ui/components/common/localized.h"
#include "toolkit/facades/file_dialog_facade.h"

// The options menus of the top bar's tune button, one per module, and the dialogs they open. A
// module page owns its menu and hands it what the menu needs of the module's holder (a target);
// the page maps these options onto the holder's own layouts and sort orders.
namespace quorvel::ui {

enum class ListSortOption {
  manual,
  dueDateAsc,
  dueDateDesc,
  alphaAsc,
  alphaDesc,
  addedAsc,
  addedDesc
};
enum class TaskViewOption { listLayout, tilesLayout, cardsLayout, gridLayout, boardLayout };
enum class NoteViewOption { listLayout, tilesLayout, cardsLayout, gridLayout };
enum class DocumentsViewOption { filesLayout, listLayout, tilesLayout, cardsLayout, gridLayout };
enum class UpcomingViewOption { list, cards, grid };

class TaskOptionsTarget {
 public:
  virtual ~TaskOptionsTarget() = default;
  virtual TaskViewOption viewLayout() const = 0;
  virtual void setViewLayout(TaskViewOption layout) = 0;
  virtual ListSortOption sortOrder() const = 0;
  virtual void setSortOrder(ListSortOption order) = 0;
  virtual void expandAll() = 0;
  virtual void collapseAll() = 0;
  virtual bool showCompleted() const = 0;
  virtual void toggleShowCompleted() = 0;
  // A shared list and an account e-mail; the entry is absent otherwise.
  virtual bool canFilterByAssignee() const = 0;
  virtual bool assignedToMeOnly() const = 0;
  virtual void setAssignedToMeOnly(bool only) = 0;
};

class NoteOptionsTarget {
 public:
  virtual ~NoteOptionsTarget() = default;
  virtual NoteViewOption viewLayout() const = 0;
  virtual void setViewLayout(NoteViewOption layout) = 0;
  virtual ListSortOption sortOrder() const = 0;
  virtual void setSortOrder(ListSortOption order) = 0;
  // The list an imported note goes to: the selected one, else the first; none without lists.
  virtual std::optional<std::string> importListId() const = 0;
  // Creates the note (with the selected project) and answers its id.
  virtual Task<std::optional<std::string>> createImportedNote(MarkdownNote note,
                                                              std::string listId) = 0;
  virtual void openNote(const std::string& id) = 0;
  virtual std::shared_ptr<FileDialogFacade> fileDialog() = 0;
};

class DocumentsOptionsTarget {
 public:
  virtual ~DocumentsOptionsTarget() = default;
  virtual DocumentsViewOption viewLayout() const = 0;
  virtual void setViewLayout(DocumentsViewOption layout) = 0;
  virtual ListSortOption sortOrder() const = 0;
  virtual void setSortOrder(ListSortOption order) = 0;
};

// What a linked-calendar sync pass answered, as the menu reports it.
struct LinkedCalendarSyncReport {
  bool success = true;  // a success without failure shows nothing
  std::string message;  // the text of the snack bar otherwise
  bool authorizationLost = false;
};

class EventsOptionsTarget {
 public:
  virtual ~EventsOptionsTarget() = default;
  virtual void showCalendarManagement() = 0;
  virtual bool isSyncingLinkedCalendars() const = 0;
  // A forced pass; `done` gets its report.
  virtual void syncLinkedCalendars(std::function<void(LinkedCalendarSyncReport)> done) = 0;
  // The current mode when it is one of the upcoming ones; none for month, day, week and year.
  virtual std::optional<UpcomingViewOption> upcomingMode() const = 0;
  virtual void setUpcomingMode(UpcomingViewOption mode) = 0;
};

// Base of the four menus: the commands live as long as the page, so an answer that comes after
// the page went changes nothing.
class ModuleOptionsMenu {
 public:
  virtual ~ModuleOptionsMenu();
  // Opens the module's menu below `anchor` (the tune button).
  virtual void show(Gtk::Widget& anchor) = 0;
  AppActions& actions() { return actions_; }
  // The menu on screen (its entries are found by command, "prefix.name"), for tests.
  AppMenu* openMenu() const;
  // The sort dialog on screen, if any.
  DialogHandle<ListSortOption>* openSortDialog() const { return sortDialog_.get(); }

 protected:
  ModuleOptionsMenu(std::string prefix, const CatalogHolder& catalog);
  void popup(Gtk::Widget& anchor, const std::vector<MenuEntry>& entries);
  void showSortDialog(Gtk::Widget& anchor, const std::string& title, const TabTheme& theme,
                      std::vector<ListSortOption> orders, ListSortOption current,
                      std::function<void(ListSortOption)> apply);

  // One entry of a module's layout menu and the action that chooses it.
  template <typename Layout>
  struct LayoutChoice {
    const char* action;
    Layout layout;
    CatalogText label;
    // The icon, and the one every font release has for when it is missing.
    const char* icon;
    const char* fallbackIcon;
  };
  // "sort": the dialog titled `title` offers `orders` with the target's order marked, and sets
  // the chosen one on the target.
  template <typename Target>
  void addSortAction(Target& target, CatalogText title, const TabTheme& theme,
                     std::vector<ListSortOption> orders);
  // An action per layout, and "viewMode", the menu of `choices` with the target's layout marked.
  template <typename Target, typename Layout, size_t N>
  void addLayoutActions(Target& target, const LayoutChoice<Layout> (&choices)[N]);

  const CatalogHolder& catalog_;
  AppActions actions_;
  Gtk::Widget* anchor_ = nullptr;
  AliveToken alive_;

 private:
  std::weak_ptr<AppMenu> menu_;
  std::shared_ptr<DialogHandle<ListSortOption>> sortDialog_;
};

class TaskOptionsMenu : public ModuleOptionsMenu {
 public:
  TaskOptionsMenu(TaskOptionsTarget& target, const CatalogHolder& catalog);
  void show(Gtk::Widget& anchor) override;
  void showSubtasksMenu();

 private:
  TaskOptionsTarget& target_;
};

class NoteOptionsMenu : public ModuleOptionsMenu {
 public:
  NoteOptionsMenu(NoteOptionsTarget& target, const CatalogHolder& catalog);
  void show(Gtk::Widget& anchor) override;
  // Picks a Markdown file and makes it a note of the import list, then opens it.
  Task<void> importMarkdown();

 private:
  NoteOptionsTarget& target_;
};

class DocumentsOptionsMenu : public ModuleOptionsMenu {
 public:
  DocumentsOptionsMenu(DocumentsOptionsTarget& target, const CatalogHolder& catalog);
  void show(Gtk::Widget& anchor) override;

 private:
  DocumentsOptionsTarget& target_;
};

class EventsOptionsMenu : public ModuleOptionsMenu {
 public:
  EventsOptionsMenu(EventsOptionsTarget& target, const CatalogHolder& catalog);
  void show(Gtk::Widget& anchor) override;
  void showUpcomingMenu();

 private:
  void syncFinished(const LinkedCalendarSyncReport& report);
  EventsOptionsTarget& target_;
};

}  // namespace quorvel::ui
