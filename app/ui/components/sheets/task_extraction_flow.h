#pragma once

#include <gtkmm.h>

#include "app/common/async/task.h"
#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/repositories/tasks/tasks_repository.h"

namespace quorvel {
class TasksProvider;
}

namespace quorvel::ui {

// The task list that receives tasks an assistant tool made from a note or an event: the Inbox
// (found by name, whatever its case and spaces) when it is the only list, a new Inbox when there
// are no lists; otherwise the user chooses, the Inbox first (an entry that creates it when it is
// missing). None when the choice is dismissed. The choice opens over `context`.
Task<TaskListPtr> pickDestinationTaskList(Gtk::Widget& context, TasksProvider& tasks,
                                          const CatalogHolder& catalog, const TabTheme* theme);

}  // namespace quorvel::ui
