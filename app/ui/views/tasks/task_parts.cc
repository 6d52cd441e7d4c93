/*
 * Draws the shared pieces of a task's row or card and carries out what the user asks of a task.
 * Setters copy a task's state into the widgets; clicks and keys travel the other way, through
 * TaskActions to the tasks holder, and do not change the record here. The toggles, the status
 * change, the move and the colour change run as spawned tasks. CompletionCheck and SubtaskLines
 * tell their own updates from the user's clicks, so setting a box does not ask for a change.
 * Context menu commands act on menuTask_, which showMenu has to set before the menu opens.
 */
#include "app/ui/views/tasks/task_parts.h"

#include <algorithm>
#include <cmath>

#include "app/common/async/spawn.h"
#include "app/common/color/color_utils.h"
#include "app/common/text/utf16.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/task_color_picker.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/events/events_dates.h"
#include "app/ui/components/tasks/task_detail_state.h"

namespace quorvel::ui {
namespace {

const TabTheme* tasksTheme() { return &TabThemes::blue; }

// The mask drops the alpha byte, so 0xFFF44336 becomes "#F44336". That is seven characters plus
// the terminating zero, which fills the buffer exactly.
std::string hex(color::Argb c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(c & 0xFFFFFF));
  return buffer;
}

color::Argb taskHintColor() {
  const auto& scheme = UiTheme::instance().theme().colorScheme;
  return scheme.onSurfaceVariant;
}

// Keeps the theme's text colour but sets its alpha to 0.38; the text of completed subtasks uses
// it.
color::Argb disabledColor() {
  const auto& scheme = UiTheme::instance().theme().colorScheme;
  return color::withAlpha(scheme.onSurface, 0.38);
}

}  // namespace

// The pointers lead into task.subtasks, so they hold only while the task lives and that vector is
// unchanged. Callers keep the task for as long as they use the result.
std::vector<const TaskSubtask*> liveSubtasks(const TaskItem& task) {
  std::vector<const TaskSubtask*> live;
  for (const auto& subtask : task.subtasks) {
    if (!subtask.deletedAt) live.push_back(&subtask);
  }
  return live;
}

// Three parts, each limited to 0..1, are weighted 0.5, 0.35 and 0.15. A task with 110 UTF-16 units
// of text and notes, two live subtasks and a due date but no attachment gets 0.5 * 0.5 + 0.35 *
// 0.4 + 0.15 * 0.5 = 0.465. Beyond 220 units or five subtasks a part adds nothing more.
double taskContentScore(const TaskItem& task) {
  auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
  const double text =
      clamp01(static_cast<double>(utf16Length(task.text) + utf16Length(task.notes)) / 220.0);
  const double subtasks = clamp01(static_cast<double>(liveSubtasks(task).size()) / 5.0);
  const double detail =
      clamp01((task.dueDate ? 0.5 : 0.0) + (task.attachments.empty() ? 0.0 : 0.5));
  return clamp01(0.5 * text + 0.35 * subtasks + 0.15 * detail);
}

// Keeps the colour key rather than a finished colour: fill looks it up in the current theme each
// time, so a theme change needs only a redraw.
void TaskBoxPaint::setTask(const TaskItem& task) {
  colorKey_ = task.backgroundColorKey;
  accent_ = importanceAccent(task.importance);
}

// Paints in three pieces: the middle band, the right end and, without an accent, the left end.
// With an accent `left` is 0, so the band starts at the edge and the left corners stay square
// under the 3 px stripe. The clip set at the end stays in force, so the caller must save `cr`
// before the call and restore it afterwards.
void TaskBoxPaint::fill(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) const {
  const double left = accent_ ? 0 : radius_;
  const double right = std::min(radius_, w / 2);
  setSourceArgb(cr, taskColorOf(colorKey_, UiTheme::instance().theme()));
  // The band between the corners is a pixel-aligned rectangle, which cairo fills directly; only
  // the narrow ends go through the path rasteriser.
  cr->rectangle(left, 0, std::max(0.0, w - left - right), h);
  cr->fill();
  // An arc is joined by a line to the current point, if there is one. A new sub-path keeps the two
  // ends apart; without it the left end would be tied to the right one across the box.
  cr->begin_new_sub_path();
  cr->arc(w - right, right, right, -M_PI / 2, 0);
  cr->arc(w - right, h - right, right, 0, M_PI / 2);
  cr->close_path();
  if (left > 0) {
    cr->begin_new_sub_path();
    cr->arc(left, h - left, left, M_PI / 2, M_PI);
    cr->arc(left, left, left, M_PI, 3 * M_PI / 2);
    cr->close_path();
  }
  cr->fill();
  if (accent_) {
    setSourceArgb(cr, *accent_);
    cr->rectangle(0, 0, 3, h);
    cr->fill();
  }
  // The content is inset by the padding, clear of the corners: a plain rectangle clips it. (A
  // rounded clip made every label and check box of every row draw through a mask.)
  cr->rectangle(0, 0, w, h);
  cr->clip();
}

// Without a visible window of its own the box draws on its parent's surface, so what lies behind
// shows through at the rounded corners.
TaskBox::TaskBox(double radius) : paint_(radius) {
  set_visible_window(false);
  set_app_paintable(true);
}

void TaskBox::setTask(const TaskItem& task) {
  paint_.setTask(task);
  queue_draw();
}

// The order matters: the fill goes below the children, the children draw inside its clip, and the
// outline comes after the restore so that it lies on top of both and is not clipped.
bool TaskBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  cr->save();
  paint_.fill(cr, w, h);
  Gtk::EventBox::on_draw(cr);
  cr->restore();
  // A card that an acceptable drag hovers over is outlined.
  if (get_style_context()->has_class("app-drop-target")) paintDropOutline(cr, w, h, 8);
  return false;
}

void TaskRowBox::setTask(const TaskItem& task) {
  paint_.setTask(task);
  queue_draw();
}

// The save and restore pair undoes the clip that fill leaves on `cr`; otherwise it would stay in
// force for whatever is drawn next with the same context.
bool TaskRowBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->save();
  paint_.fill(cr, get_allocated_width(), get_allocated_height());
  ChildSizedBin::on_draw(cr);
  cr->restore();
  return false;
}

TaskDueLine::TaskDueLine() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4) {
  pack_start(icon_, false, false);
  pack_start(date_, false, false);
  badge_.set_margin_start(2);
  badge_.get_style_context()->add_class("task-overdue-badge");
  pack_start(badge_, false, false);
  show_all();
  // Set after show_all, which would otherwise skip the badge. From here on an ancestor's show_all
  // passes it by, so a badge that setTask has hidden stays hidden.
  badge_.set_no_show_all(true);
}

void TaskDueLine::setTask(const TaskItem& task, const AppLocalizations& l10n,
                          const std::string& language) {
  // The labels keep the previous task's text here. That does no harm while the line is hidden,
  // since the next task with a due date sets the text before the line is shown again.
  if (!task.dueDate) {
    hide();
    return;
  }
  const bool overdue = task.isOverdue();
  const color::Argb color = overdue ? kOverdueColor : taskHintColor();
  icon_.setIconColor(color);
  date_.set_text(formatDateSkeleton(*task.dueDate, "MMMd", language));
  styleLabel(date_, 12, color, false);
  if (overdue) {
    // The badge: red text on red at 15 %.
    badge_.set_markup("<span background=\"" + hex(kOverdueColor) + "\" bgalpha=\"15%\"> " +
                      Glib::Markup::escape_text(l10n.taskOverdue()) + " </span>");
    styleLabel(badge_, 10, kOverdueColor, false);
    badge_.show();
  } else {
    badge_.hide();
  }
  show();
}

SubtaskLines::SubtaskLines(int checkSize, int textSize, bool ellipsize)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      checkSize_(checkSize),
      textSize_(textSize),
      ellipsize_(ellipsize) {}

// Rebuilds the lines from nothing on each call. The old toggle handlers are disconnected before
// their check boxes are deleted, so none can run during the teardown. A null task leaves the box
// empty, and passing an empty `toggle` with it also silences a request that fire has queued but
// not yet run.
void SubtaskLines::setTask(const TaskPtr& task,
                           std::function<void(const std::string& subtaskId)> toggle) {
  for (auto& connection : connections_) connection.disconnect();
  connections_.clear();
  for (Gtk::Widget* child : get_children()) delete child;
  toggle_ = std::move(toggle);
  if (!task) return;
  for (const TaskSubtask* subtask : liveSubtasks(*task)) {
    auto* line = Gtk::make_managed<Gtk::EventBox>();
    line->set_visible_window(false);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, textSize_ >= 13 ? 6 : 4);
    row->set_margin_top(2);
    row->set_margin_bottom(2);
    auto* check = Gtk::make_managed<Gtk::CheckButton>();
    check->set_active(subtask->completed);
    check->set_size_request(checkSize_, checkSize_);
    check->set_focus_on_click(false);
    setAccessible(*check, ATK_ROLE_CHECK_BOX, subtask->text);
    auto* text = Gtk::make_managed<Gtk::Label>(subtask->text);
    text->set_xalign(0);
    if (ellipsize_)
      text->set_ellipsize(Pango::ELLIPSIZE_END);
    else
      text->set_line_wrap(true);
    styleLabel(*text, textSize_, subtask->completed ? std::optional(disabledColor()) : std::nullopt,
               subtask->completed);
    row->pack_start(*check, false, false);
    row->pack_start(*text, true, true);
    line->add(*row);
    pack_start(*line, false, false);
    // Shown line by line: a card keeps the lines' box out of its own show-all, which would
    // leave them hidden.
    line->show_all();
    // The handlers below outlive this loop and must not hold `subtask`, which points into the task
    // record; they take copies of the id and of the completed state.
    const std::string id = subtask->id;
    // The holder's notification redraws the line; the box only asks.
    connections_.push_back(
        check->signal_toggled().connect([this, check, id, done = subtask->completed] {
          // `done` is the state at build time. For an open subtask the first click makes the box
          // active, which differs from false, and asks; a second click before the lines are
          // rebuilt brings it back to false and asks nothing.
          if (check->get_active() != done) fire(id);
        }));
    // A release on the check box is the box's own; the line only takes the rest, and keeps both
    // from the row or card around it.
    line->signal_button_release_event().connect(
        [this, id, check](GdkEventButton* event) {
          // Other buttons are passed on, so a right click can still reach the menu of the row or
          // card around the line.
          if (event->button != 1) return false;
          if (!fromControl(event, {check})) fire(id);
          return true;
        },
        false);
  }
  show_all();
}

// A click has already flipped the box when this runs. The handler notes the wanted state, puts the
// box back to the task's state and then asks for the toggle. For an open task: wanted is true, the
// box returns to false, and true != false sends the request. `currentTask` is called at each
// click, so one connection serves whatever task is bound at the time.
CompletionCheck::CompletionCheck(std::function<TaskPtr()> currentTask, TaskActions& actions) {
  set_focus_on_click(false);
  signal_toggled().connect([this, &actions, currentTask = std::move(currentTask)] {
    const TaskPtr task = currentTask();
    if (binding_ || !task) return;
    const bool wanted = get_active();
    // set_active emits the toggled signal again when it changes the box; binding_ makes that
    // nested call return at once instead of asking for another toggle.
    binding_ = true;
    set_active(task->completed);
    binding_ = false;
    if (wanted != task->completed) actions.toggleCompleted(task);
  });
}

// binding_ is raised around set_active so that showing a task in another state is not taken for a
// click. The accessible name is the action a click performs, and the task's text becomes the
// description.
void CompletionCheck::bind(const TaskItem& task, const AppLocalizations& l10n) {
  binding_ = true;
  set_active(task.completed);
  binding_ = false;
  setAccessible(*this, ATK_ROLE_CHECK_BOX,
                task.completed ? l10n.taskMarkAsUndone() : l10n.taskMarkAsDone());
  get_accessible()->set_description(task.text);
}

// Only the Ctrl bit is tested, so Ctrl+Shift+Enter counts too. nullopt means the key is not one of
// these; true is returned even for a null task, which toggleCompleted ignores.
std::optional<bool> completionKey(const GdkEventKey& key, TaskActions& actions,
                                  const TaskPtr& task) {
  if ((key.state & GDK_CONTROL_MASK) == 0 ||
      (key.keyval != GDK_KEY_Return && key.keyval != GDK_KEY_KP_Enter))
    return std::nullopt;
  actions.toggleCompleted(task);
  return true;
}

// The id is taken by value because the line it came from may be gone when the idle call runs.
// track_obj ties the call to this box, so destroying the box cancels it. toggle_ is looked up only
// then, so a rebind in between uses the new callback.
void SubtaskLines::fire(std::string subtaskId) {
  Glib::signal_idle().connect_once(sigc::track_obj(
      [this, subtaskId] {
        if (toggle_) toggle_(subtaskId);
      },
      *this));
}

// The four names are the commands behind the context menu's entries. Each is registered with
// menuTask_, so a command applies to the task whose menu was opened last.
TaskActions::TaskActions(TasksViewContext& context, Gtk::Widget& page)
    : ModuleItemActions(page, "taskitem"), context_(context) {
  addItemCommand("toggle", menuTask_, &TaskActions::toggleCompleted);
  addItemCommand("color", menuTask_, &TaskActions::showColorPicker);
  addItemCommand("move", menuTask_, &TaskActions::showMoveToList);
  addItemCommand("delete", menuTask_, &TaskActions::confirmDelete);
  attachActions();
}

void TaskActions::open(const TaskPtr& task) {
  if (task && context_.openTask) context_.openTask(task);
}

void TaskActions::toggleCompleted(const TaskPtr& task) {
  if (task) spawn(runToggle(task), "task completion");
}

// The task is passed by value so that the coroutine holds it while suspended. The page may close
// during the wait, so the watch is taken before co_await and tested before `this` is used again. A
// non-null result is the task that blocks this one.
Task<void> TaskActions::runToggle(TaskPtr task) {
  auto watch = alive_.watch();
  TaskPtr blocker = co_await context_.tasks.toggleTaskCompleted(task);
  if (blocker && watch) reportBlocked(blocker);
}

// The caller has only an id, so the task is searched for among all tasks; an unknown id does
// nothing.
void TaskActions::setStatus(const std::string& taskId, TaskStatus status) {
  TaskPtr task;
  for (const auto& candidate : context_.tasks.repository().getAllTasks()) {
    if (candidate->id == taskId) {
      task = candidate;
      break;
    }
  }
  if (task) spawn(runStatus(task, status), "task status");
}

// Follows runToggle: the watch is taken before the wait, and a blocking task is reported only if
// this object still exists.
Task<void> TaskActions::runStatus(TaskPtr task, TaskStatus status) {
  auto watch = alive_.watch();
  TaskPtr blocker = co_await context_.tasks.setTaskStatus(task, status);
  if (blocker && watch) reportBlocked(blocker);
}

void TaskActions::reportBlocked(const TaskPtr& blocker) {
  showSnackBar(SnackBar{.text = context_.catalog.l10n().taskBlockedBySnack(blocker->text)}, true);
}

void TaskActions::toggleSubtask(const TaskPtr& task, const std::string& subtaskId) {
  if (task) spawn(context_.tasks.toggleSubtaskCompleted(task, subtaskId), "subtask completion");
}

// `task` must not be null. Storing it in menuTask_ keeps the record alive while the menu is open,
// even if the row is bound to another task meanwhile. Both variants of the first entry run the
// same "toggle" command; only the label and icon follow the task's state.
std::shared_ptr<AppMenu> TaskActions::showMenu(Gtk::Widget& anchor, const TaskPtr& task,
                                               const GdkEvent* trigger) {
  menuTask_ = task;
  const AppLocalizations& l10n = context_.catalog.l10n();
  std::vector<MenuEntry> entries{
      task->completed ? MenuEntry{.action = actions_.detailed("toggle"),
                                  .label = l10n.taskMarkAsUndone(),
                                  .icon = "undo"}
                      : MenuEntry{.action = actions_.detailed("toggle"),
                                  .label = l10n.taskMarkAsDone(),
                                  .icon = "check"},
  };
  for (MenuEntry& entry : listItemMenuEntries(actions_, l10n, l10n.taskDelete()))
    entries.push_back(std::move(entry));
  return AppMenu::popup(anchor, entries, trigger);
}

void TaskActions::confirmDelete(const TaskPtr& task) {
  const AppLocalizations& l10n = context_.catalog.l10n();
  confirmThen(ConfirmDialogParams{.message = l10n.taskDeleteConfirm(),
                                  .cancelLabel = l10n.dialogCancel(),
                                  .confirmLabel = l10n.taskDelete(),
                                  .tabTheme = tasksTheme()},
              [this, id = task->id] { context_.tasks.deleteTask(id); });
}

// Copies the ids and names of the lists first, so the dialog does not depend on the holder's list
// objects. The builder makes one button per list, and the chosen id comes back through the second
// callback.
void TaskActions::showMoveToList(const TaskPtr& task) {
  const AppLocalizations& l10n = context_.catalog.l10n();
  std::vector<std::pair<std::string, std::string>> lists;
  for (const auto& list : context_.tasks.lists()) lists.emplace_back(list->id, list->name);
  showAppDialog<std::string>(
      page_,
      [lists, current = task->listId, &l10n](DialogHandle<std::string>& handle) -> Gtk::Widget* {
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        for (const auto& [id, name] : lists) {
          auto* row = Gtk::make_managed<Gtk::Button>();
          row->set_relief(Gtk::RELIEF_NONE);
          auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
          line->pack_start(*Gtk::make_managed<AppIcon>("list", 20), false, false);
          auto* text = Gtk::make_managed<Gtk::Label>(name);
          text->set_xalign(0);
          line->pack_start(*text, true, true);
          row->add(*line);
          setAccessible(*row, ATK_ROLE_PUSH_BUTTON, name);
          // The task's present list is shown but cannot be chosen.
          row->set_sensitive(id != current);
          // `id = id` copies the string into the handler; the loop's own name refers to an element
          // of `lists`, which the button must not rely on.
          row->signal_clicked().connect([&handle, id = id] { handle.close(id); });
          column->pack_start(*row, false, false);
        }
        AppDialogParams dialog;
        dialog.title = l10n.moveToList();
        dialog.content = column;
        dialog.tabTheme = tasksTheme();
        dialog.contentPadding = AppDialogStyle::Insets{8, 8, 8, 8};
        return Gtk::make_managed<AppDialog>(std::move(dialog));
      },
      [this, task, watch = alive_.watch()](std::optional<std::string> listId) {
        // No id means that nothing was chosen. The watch is tested before context_ is touched,
        // because the page may have gone while the dialog was open.
        if (!listId || !watch || *listId == task->listId) return;
        spawn(context_.tasks.moveTaskToList(task, *listId), "move task");
      });
}

// Unlike showMoveToList, an empty `chosen` is not taken as a cancelled dialog: it is handed on as
// it is, and a task's colour key may itself be unset.
void TaskActions::showColorPicker(const TaskPtr& task) {
  showBackgroundColorPicker(page_, task->backgroundColorKey, tasksTheme(), context_.catalog.l10n(),
                            [this, task, watch = alive_.watch()](std::optional<int64_t> chosen) {
                              if (!watch) return;
                              spawn(context_.tasks.setTaskBackgroundColor(task, chosen),
                                    "task colour");
                            });
}

}  // namespace quorvel::ui
