/*
 * Finds the task list that new tasks should go to, asking the user only when the lists leave a
 * choice open. A coroutine looks for the Inbox by name, settles the simple cases at once and
 * otherwise suspends on a dialog with one button per choice. The answer carries an id, not a list,
 * so it is looked up in lists read again after the wait.
 */
#include "app/ui/components/sheets/task_extraction_flow.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/common/text/unicode_text.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"

namespace quorvel::ui {
namespace {

struct TaskListChoice {
  std::optional<std::string> listId;  // none: create the Inbox
  std::string name;
};

std::shared_ptr<DialogHandle<TaskListChoice>> showTaskListChoiceDialog(
    Gtk::Widget& context, std::vector<TaskListChoice> choices, const CatalogHolder& catalog,
    const TabTheme* theme, DialogCallback<TaskListChoice> onResult) {
  const AppLocalizations& l10n = catalog.l10n();
  return showAppDialog<TaskListChoice>(
      context,
      [choices = std::move(choices), &l10n,
       theme](DialogHandle<TaskListChoice>& handle) -> Gtk::Widget* {
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        for (const TaskListChoice& choice : choices) {
          auto* row = Gtk::manage(new Gtk::Button());
          row->set_relief(Gtk::RELIEF_NONE);
          auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
          line->pack_start(*Gtk::manage(new AppIcon("list", 20)), false, false);
          auto* name = ellipsizedLabel(choice.name);
          line->pack_start(*name, true, true);
          row->add(*line);
          setAccessible(*row, ATK_ROLE_PUSH_BUTTON, choice.name);
          // A tap on a row answers at once, since the dialog has no action buttons. The choice is
          // copied because the handler outlives the loop.
          row->signal_clicked().connect([weak = handle.weak(), choice] {
            if (auto h = weak.lock()) h->close(choice);
          });
          column->pack_start(*row, false, false);
        }
        column->show_all();
        AppDialogParams dialog;
        dialog.title = l10n.aiChooseTaskList();
        dialog.content = column;
        dialog.tabTheme = theme;
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      std::move(onResult));
}

}  // namespace

Task<TaskListPtr> pickDestinationTaskList(Gtk::Widget& context, TasksProvider& tasks,
                                          const CatalogHolder& catalog, const TabTheme* theme) {
  const std::string inboxName = defaultInboxListName();
  // Both names are trimmed and lowercased before comparing, so with a default of "Inbox" a list
  // called " INBOX " matches.
  const std::string inboxKey = toLowerCase(trimUnicode(inboxName));
  std::vector<TaskListPtr> lists = tasks.lists();
  if (lists.empty()) co_return tasks.createList(inboxName);
  auto inbox = std::find_if(lists.begin(), lists.end(), [&inboxKey](const TaskListPtr& list) {
    return toLowerCase(trimUnicode(list->name)) == inboxKey;
  });
  // Taken before the rotation, which changes the element the iterator stands for.
  const bool hasInbox = inbox != lists.end();
  if (hasInbox) {
    // Moves the Inbox to the front and keeps the others in order: A, B, Inbox, C becomes Inbox, A,
    // B, C.
    std::rotate(lists.begin(), inbox, inbox + 1);
    if (lists.size() == 1) co_return lists.front();
  }
  std::vector<TaskListChoice> choices;
  // A single list that is not the Inbox also gets here, so the user sees two entries.
  if (!hasInbox) choices.push_back({std::nullopt, inboxName});
  for (const TaskListPtr& list : lists) choices.push_back({list->id, list->name});
  // A named awaiter: the opener's captures must not be temporaries of the co_await.
  DialogAwaiter<TaskListChoice> choice([&context, &catalog, theme, choices = std::move(choices)](
                                           DialogCallback<TaskListChoice> done) {
    return showTaskListChoiceDialog(context, choices, catalog, theme, std::move(done));
  });
  // The coroutine holds references to the context, the provider and the catalog, which must
  // outlive this wait.
  std::optional<TaskListChoice> chosen = co_await choice;
  if (!chosen) co_return nullptr;
  if (!chosen->listId) co_return tasks.createList(inboxName);
  // The lists may have changed while the dialog was open. If the chosen one is gone, the result is
  // null, as for a dismissal.
  for (const TaskListPtr& list : tasks.lists()) {
    if (list->id == *chosen->listId) co_return list;
  }
  co_return nullptr;
}

}  // namespace quorvel::ui
