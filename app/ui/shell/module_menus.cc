/*
 * Builds the options menus from named actions and runs what the entries choose. Each constructor
 * registers its actions once, while show() builds the entries afresh from the target's current
 * state and hands them to popup(). That call also records the anchor, which the submenus, the sort
 * dialog and the snack bars need later, so show() has to come before those actions can do
 * anything. Choices go straight to the target; nothing here keeps a copy of the layout or the
 * order. Work that finishes later checks alive_ before it touches the menu or its target.
 */
#include "app/ui/shell/module_menus.h"

#include <utility>

#include "app/common/async/spawn.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/notes/markdown_import_picker.h"

namespace quorvel::ui {

namespace {

constexpr color::Argb kSortMarkColor = 0xFF2196F3;

// Only the wanted name is looked up; the fallback is returned unchecked, so it has to be an icon
// that is sure to exist.
const char* menuIconOr(const char* wanted, const char* fallback) {
  return hasIcon(wanted) ? wanted : fallback;
}

// The addedDesc case breaks out to the last return, which gives the function a result on every
// path. With no default case, a compiler can warn when a new order is added to the enum but not
// here.
std::string sortText(const AppLocalizations& l10n, ListSortOption order) {
  switch (order) {
    case ListSortOption::manual:
      return l10n.taskSortManual();
    case ListSortOption::dueDateAsc:
      return l10n.taskSortDueDateAsc();
    case ListSortOption::dueDateDesc:
      return l10n.taskSortDueDateDesc();
    case ListSortOption::alphaAsc:
      return l10n.taskSortAlphaAsc();
    case ListSortOption::alphaDesc:
      return l10n.taskSortAlphaDesc();
    case ListSortOption::addedAsc:
      return l10n.taskSortAddedAsc();
    case ListSortOption::addedDesc:
      break;
  }
  return l10n.taskSortAddedDesc();
}

}  // namespace

ModuleOptionsMenu::ModuleOptionsMenu(std::string prefix, const CatalogHolder& catalog)
    : catalog_(catalog), actions_(std::move(prefix)) {}

// The token is invalidated first, so that answers arriving during or after the teardown find the
// menu gone. Closing the dialog with no order then applies nothing. The menu and the dialog must
// not stay on screen, since their entries run code that refers to this object and its target.
ModuleOptionsMenu::~ModuleOptionsMenu() {
  alive_.invalidate();
  if (auto menu = menu_.lock()) menu->close();
  if (sortDialog_ && sortDialog_->isOpen()) sortDialog_->close(std::nullopt);
}

// The lock is released on return, so the pointer is good only while the menu's owner keeps it; it
// is null once the menu is gone.
AppMenu* ModuleOptionsMenu::openMenu() const { return menu_.lock().get(); }

// Remembers the anchor for later submenus and dialogs as a plain pointer, so the widget must stay
// alive as long as the actions may use it. The action group is inserted again only when the anchor
// changes; without it the entries' "prefix.name" actions would not resolve from that widget.
void ModuleOptionsMenu::popup(Gtk::Widget& anchor, const std::vector<MenuEntry>& entries) {
  if (anchor_ != &anchor) {
    anchor_ = &anchor;
    // The group only: the anchor (the top bar's button) may outlive this menu's key handling.
    anchor.insert_action_group(actions_.prefix(), actions_.group());
  }
  // A submenu replaces the menu it was opened from, so this object has at most one menu open. The
  // new one is held weakly and may disappear at any time.
  if (auto open = menu_.lock()) open->close();
  menu_ = AppMenu::popupAtWidget(anchor, entries);
}

// The builder captures title, current and the texts by reference, so it has to run before this
// function returns. The theme is passed on by address and must outlive the dialog. Each row closes
// the dialog with its own order, and that result arrives in the last callback.
void ModuleOptionsMenu::showSortDialog(Gtk::Widget& anchor, const std::string& title,
                                       const TabTheme& theme, std::vector<ListSortOption> orders,
                                       ListSortOption current,
                                       std::function<void(ListSortOption)> apply) {
  const AppLocalizations& l10n = catalog_.l10n();
  sortDialog_ = showAppDialog<ListSortOption>(
      anchor,
      [&, list = std::move(orders)](DialogHandle<ListSortOption>& handle) -> Gtk::Widget* {
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        for (ListSortOption order : list) {
          column->pack_start(
              *radioChoiceRow(sortText(l10n, order), order == current, kSortMarkColor,
                              [&handle, order] { handle.close(order); }),
              false, false);
        }
        AppDialogParams params;
        params.title = title;
        params.content = column;
        params.tabTheme = &theme;
        params.scrollable = false;
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      [watch = alive_.watch(), apply = std::move(apply)](std::optional<ListSortOption> order) {
        // A dismissed dialog answers no order and leaves the target as it was. The watch matters
        // because apply refers to the target, which may be gone with the page.
        if (order && watch.alive()) apply(*order);
      });
}

// Target and theme are captured by reference and must outlive the action. The title is a pointer
// to a text method, resolved at each opening, so the dialog follows the current language. The
// order is read then too, so the mark is right even if it was changed elsewhere.
template <typename Target>
void ModuleOptionsMenu::addSortAction(Target& target, CatalogText title, const TabTheme& theme,
                                      std::vector<ListSortOption> orders) {
  actions_.add("sort", [this, &target, title, &theme, orders = std::move(orders)] {
    // Null until popup() has run once: an action triggered before that has no widget to open at.
    if (!anchor_) return;
    showSortDialog(*anchor_, (catalog_.l10n().*title)(), theme, orders, target.sortOrder(),
                   [&target](ListSortOption o) { target.setSortOrder(o); });
  });
}

// The actions keep a reference to the caller's array, not a copy, so `choices` must live as long
// as they do. That is why the constructors below pass static arrays; a local one would dangle once
// the constructor returned.
template <typename Target, typename Layout, size_t N>
void ModuleOptionsMenu::addLayoutActions(Target& target, const LayoutChoice<Layout> (&choices)[N]) {
  actions_.add("viewMode", [this, &target, &choices] {
    if (!anchor_) return;
    const AppLocalizations& l10n = catalog_.l10n();
    const Layout current = target.viewLayout();
    std::vector<MenuEntry> entries;
    for (const LayoutChoice<Layout>& choice : choices) {
      entries.push_back(MenuEntry{.action = actions_.detailed(choice.action),
                                  .label = (l10n.*choice.label)(),
                                  .icon = menuIconOr(choice.icon, choice.fallbackIcon),
                                  .selected = choice.layout == current});
    }
    popup(*anchor_, entries);
  });
  // The layout itself is copied into its action, so choosing an entry needs neither the open menu
  // nor the anchor.
  for (const LayoutChoice<Layout>& choice : choices) {
    actions_.add(choice.action,
                 [&target, layout = choice.layout] { target.setViewLayout(layout); });
  }
}

// ---- tasks

TaskOptionsMenu::TaskOptionsMenu(TaskOptionsTarget& target, const CatalogHolder& catalog)
    : ModuleOptionsMenu("taskoptions", catalog), target_(target) {
  addSortAction(target_, &AppLocalizations::taskSortTitle, TabThemes::blue,
                {ListSortOption::manual, ListSortOption::dueDateAsc, ListSortOption::dueDateDesc,
                 ListSortOption::alphaAsc, ListSortOption::alphaDesc, ListSortOption::addedAsc,
                 ListSortOption::addedDesc});
  // Static because addLayoutActions() keeps a reference. Sharing it between instances is fine, as
  // it holds no state of a single menu.
  static const LayoutChoice<TaskViewOption> layouts[] = {
      {"listLayout", TaskViewOption::listLayout, &AppLocalizations::taskViewList, "list", "list"},
      {"tilesLayout", TaskViewOption::tilesLayout, &AppLocalizations::taskViewTiles, "dashboard",
       "list"},
      {"cardsLayout", TaskViewOption::cardsLayout, &AppLocalizations::viewModeCards, "view_agenda",
       "list"},
      {"gridLayout", TaskViewOption::gridLayout, &AppLocalizations::viewModeGrid, "grid_view",
       "list"},
      {"boardLayout", TaskViewOption::boardLayout, &AppLocalizations::taskLayoutBoard,
       "view_kanban", "list"}};
  addLayoutActions(target_, layouts);
  actions_.add("subtasks", [this] { showSubtasksMenu(); });
  actions_.add("expandAll", [this] { target_.expandAll(); });
  actions_.add("collapseAll", [this] { target_.collapseAll(); });
  actions_.add("toggleCompleted", [this] { target_.toggleShowCompleted(); });
  // Reads the filter when the entry is chosen, not when the menu was built, so it flips the value
  // that holds at that moment.
  actions_.add("assignedToMe",
               [this] { target_.setAssignedToMeOnly(!target_.assignedToMeOnly()); });
}

void TaskOptionsMenu::show(Gtk::Widget& anchor) {
  const AppLocalizations& l10n = catalog_.l10n();
  const bool list = target_.viewLayout() == TaskViewOption::listLayout;
  // Expanding and collapsing apply to the list layout alone. In the board layout, for example, the
  // entry stays in its place but its action is disabled.
  actions_.setEnabled("subtasks", list);
  // The entry names what choosing it will do, not the present state: with completed tasks shown it
  // offers to hide them.
  const bool shown = target_.showCompleted();
  std::vector<MenuEntry> entries = {
      {.action = actions_.detailed("sort"), .label = l10n.taskMenuSort(), .icon = "sort"},
      {.action = actions_.detailed("viewMode"),
       .label = l10n.taskMenuViewMode(),
       .icon = menuIconOr("view_agenda", "list")},
      {.action = actions_.detailed("subtasks"),
       .label = l10n.taskMenuSubtasks(),
       .icon = menuIconOr("account_tree", "list")},
      {.action = actions_.detailed("toggleCompleted"),
       .label = shown ? l10n.taskHideCompleted() : l10n.taskShowCompleted(),
       .icon = shown ? menuIconOr("visibility_off", "close") : menuIconOr("visibility", "check")},
  };
  // Unlike the subtasks entry, this one is left out altogether when it does not apply. Its icon
  // shows the present state as a check box.
  if (target_.canFilterByAssignee()) {
    entries.push_back(
        {.action = actions_.detailed("assignedToMe"),
         .label = l10n.taskAssignedToMe(),
         .icon = target_.assignedToMeOnly() ? "check_box" : "check_box_outline_blank"});
  }
  popup(anchor, entries);
}

// Opens at the anchor of the menu it came from and replaces that menu, through popup().
void TaskOptionsMenu::showSubtasksMenu() {
  if (!anchor_) return;
  const AppLocalizations& l10n = catalog_.l10n();
  popup(*anchor_, {{.action = actions_.detailed("expandAll"),
                    .label = l10n.taskViewExpandAll(),
                    .icon = menuIconOr("unfold_more", "expand_more")},
                   {.action = actions_.detailed("collapseAll"),
                    .label = l10n.taskViewCollapseAll(),
                    .icon = menuIconOr("unfold_less", "expand_less")}});
}

// ---- notes

NoteOptionsMenu::NoteOptionsMenu(NoteOptionsTarget& target, const CatalogHolder& catalog)
    : ModuleOptionsMenu("noteoptions", catalog), target_(target) {
  // The same actions as for tasks, but without the two due date orders.
  addSortAction(target_, &AppLocalizations::noteSortTitle, TabThemes::green,
                {ListSortOption::manual, ListSortOption::alphaAsc, ListSortOption::alphaDesc,
                 ListSortOption::addedAsc, ListSortOption::addedDesc});
  static const LayoutChoice<NoteViewOption> layouts[] = {
      {"listLayout", NoteViewOption::listLayout, &AppLocalizations::noteViewList, "list", "list"},
      {"tilesLayout", NoteViewOption::tilesLayout, &AppLocalizations::noteViewCards, "dashboard",
       "list"},
      {"cardsLayout", NoteViewOption::cardsLayout, &AppLocalizations::viewModeCards, "view_agenda",
       "list"},
      {"gridLayout", NoteViewOption::gridLayout, &AppLocalizations::viewModeGrid, "grid_view",
       "list"}};
  addLayoutActions(target_, layouts);
  // The action returns at once; the import goes on as a coroutine and may outlast the menu.
  actions_.add("importMarkdown", [this] { spawn(importMarkdown(), "Markdown import"); });
}

void NoteOptionsMenu::show(Gtk::Widget& anchor) {
  const AppLocalizations& l10n = catalog_.l10n();
  popup(anchor, {{.action = actions_.detailed("sort"), .label = l10n.noteSort(), .icon = "sort"},
                 {.action = actions_.detailed("viewMode"),
                  .label = l10n.noteViewMode(),
                  .icon = menuIconOr("view_agenda", "list")},
                 {.action = actions_.detailed("importMarkdown"),
                  .label = l10n.noteImport(),
                  .icon = menuIconOr("file_open", "description")}});
}

Task<void> NoteOptionsMenu::importMarkdown() {
  // With no list there is nowhere to put the note: nothing happens, nothing is shown.
  const std::optional<std::string> listId = target_.importListId();
  if (!listId || !anchor_) co_return;
  // Taken before the first co_await, because after each one this object may be gone. The checks
  // below must stay ahead of any use of a member.
  const AliveToken::Watch watch = alive_.watch();
  // Another show() during the import may change anchor_. The copy keeps the picker and the snack
  // bar at the widget the import started from.
  Gtk::Widget* anchor = anchor_;
  std::optional<MarkdownNote> picked =
      co_await pickMarkdownNote(*anchor, alive_, target_.fileDialog(), catalog_.l10n());
  if (!picked || !watch.alive()) co_return;
  // Copied first, since the note is moved away in the next call and the message still needs its
  // title.
  const std::string title = picked->title;
  std::optional<std::string> id = co_await target_.createImportedNote(std::move(*picked), *listId);
  // No id means that no note was created: the import ends here without a message and without
  // opening anything.
  if (!id || !watch.alive()) co_return;
  // Without an overlay only the message is lost; the note is still opened.
  if (AppOverlay* overlay = AppOverlay::of(*anchor)) {
    overlay->snackBars().clear();
    overlay->snackBars().show(SnackBar{.text = catalog_.l10n().noteImported(title)});
  }
  target_.openNote(*id);
}

// ---- documents

DocumentsOptionsMenu::DocumentsOptionsMenu(DocumentsOptionsTarget& target,
                                           const CatalogHolder& catalog)
    : ModuleOptionsMenu("documentsoptions", catalog), target_(target) {
  // The dialog shows the orders as they are listed, so here the added ones come before the
  // alphabetical ones, newest first.
  addSortAction(target_, &AppLocalizations::documentsSortTitle, TabThemes::orange,
                {ListSortOption::manual, ListSortOption::addedDesc, ListSortOption::addedAsc,
                 ListSortOption::alphaAsc, ListSortOption::alphaDesc});
  static const LayoutChoice<DocumentsViewOption> layouts[] = {
      {"filesLayout", DocumentsViewOption::filesLayout, &AppLocalizations::documentsViewFiles,
       "folder_open", "description"},
      {"listLayout", DocumentsViewOption::listLayout, &AppLocalizations::documentsViewList, "list",
       "list"},
      {"tilesLayout", DocumentsViewOption::tilesLayout, &AppLocalizations::documentsViewTiles,
       "dashboard", "list"},
      {"cardsLayout", DocumentsViewOption::cardsLayout, &AppLocalizations::viewModeCards,
       "view_agenda", "list"},
      {"gridLayout", DocumentsViewOption::gridLayout, &AppLocalizations::viewModeGrid, "grid_view",
       "list"}};
  addLayoutActions(target_, layouts);
}

void DocumentsOptionsMenu::show(Gtk::Widget& anchor) {
  const AppLocalizations& l10n = catalog_.l10n();
  popup(anchor,
        {{.action = actions_.detailed("sort"), .label = l10n.documentsMenuSort(), .icon = "sort"},
         {.action = actions_.detailed("viewMode"),
          .label = l10n.documentsMenuViewMode(),
          .icon = menuIconOr("view_agenda", "list")}});
}

// ---- events

EventsOptionsMenu::EventsOptionsMenu(EventsOptionsTarget& target, const CatalogHolder& catalog)
    : ModuleOptionsMenu("eventsoptions", catalog), target_(target) {
  // This menu has no sort action, and its "viewMode" is its own, because the upcoming modes are
  // set through setUpcomingMode() rather than a layout setter.
  actions_.add("calendars", [this] { target_.showCalendarManagement(); });
  actions_.add("sync", [this] {
    // The entry is disabled while a pass runs; a second one is never started from here.
    if (target_.isSyncingLinkedCalendars()) return;
    // The pass may end after the page has gone, so the watch is tested before `this` is used.
    target_.syncLinkedCalendars([watch = alive_.watch(), this](LinkedCalendarSyncReport report) {
      if (watch.alive()) syncFinished(report);
    });
  });
  actions_.add("viewMode", [this] { showUpcomingMenu(); });
  static const std::pair<const char*, UpcomingViewOption> modes[] = {
      {"upcomingList", UpcomingViewOption::list},
      {"upcomingCards", UpcomingViewOption::cards},
      {"upcomingGrid", UpcomingViewOption::grid}};
  // The mode is copied into each action by the init capture, so the action does not depend on the
  // loop's binding.
  for (const auto& [name, mode] : modes) {
    actions_.add(name, [this, mode = mode] { target_.setUpcomingMode(mode); });
  }
}

void EventsOptionsMenu::show(Gtk::Widget& anchor) {
  const AppLocalizations& l10n = catalog_.l10n();
  // Read once, so that the enabled state, the label and the icon agree. They describe the moment
  // of opening; nothing here updates a menu that is already on screen.
  const bool syncing = target_.isSyncingLinkedCalendars();
  actions_.setEnabled("sync", !syncing);
  std::vector<MenuEntry> entries = {
      {.action = actions_.detailed("calendars"),
       .label = l10n.eventsManageCalendars(),
       .icon = menuIconOr("calendar_month", "event")},
      {.action = actions_.detailed("sync"),
       .label = syncing ? l10n.eventsCalendarSyncWorking() : l10n.eventsSyncCalendars(),
       .icon = syncing ? menuIconOr("sync_disabled", "sync") : "sync"}};
  // Without an upcoming mode there is nothing for the submenu to switch, so its entry is left out.
  if (target_.upcomingMode()) {
    entries.push_back({.action = actions_.detailed("viewMode"),
                       .label = l10n.view(),
                       .icon = menuIconOr("view_agenda", "list")});
  }
  popup(anchor, entries);
}

// Unlike the layout menus, this one does not mark the current mode.
void EventsOptionsMenu::showUpcomingMenu() {
  if (!anchor_) return;
  const AppLocalizations& l10n = catalog_.l10n();
  popup(*anchor_, {{.action = actions_.detailed("upcomingList"), .label = l10n.eventsListView()},
                   {.action = actions_.detailed("upcomingCards"), .label = l10n.eventsCardsView()},
                   {.action = actions_.detailed("upcomingGrid"), .label = l10n.eventsGridView()}});
}

// Reports failures alone; a success is silent. An ordinary failure gets a plain message, while a
// lost authorization adds an action. Without an anchor or an overlay there is nowhere to show
// either, and the report is dropped.
void EventsOptionsMenu::syncFinished(const LinkedCalendarSyncReport& report) {
  if (report.success || !anchor_) return;
  AppOverlay* overlay = AppOverlay::of(*anchor_);
  if (!overlay) return;
  SnackBar bar{.text = report.message};
  if (report.authorizationLost) {
    // Stays until dismissed and leads to where the calendar can be linked again.
    bar.actionLabel = catalog_.l10n().eventsManageCalendars();
    // A persistent bar can outlive the page, so its action checks the watch before it reaches for
    // the target.
    bar.action = [watch = alive_.watch(), this] {
      if (watch.alive()) target_.showCalendarManagement();
    };
    bar.persist = true;
  }
  overlay->snackBars().show(std::move(bar));
}

}  // namespace quorvel::ui
