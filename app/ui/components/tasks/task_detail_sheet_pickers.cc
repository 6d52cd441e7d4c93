// The dialogs the task sheet opens to choose a field's value.
#include "app/ui/components/tasks/task_detail_sheet.h"

#include <cctype>

#include "app/common/async/spawn.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/time_picker.h"
#include "app/ui/components/sheets/item_sheet_pickers.h"
#include "app/ui/components/sheets/tag_picker_dialog.h"
#include "app/ui/components/tasks/task_detail_sheet_parts.h"

namespace quorvel::ui {

// Opens the dialogs in which the user picks a value for the task sheet. Each open method prepares
// the choices or the limits from fields_ and the providers, shows a dialog, and passes the answer
// to a method of the sheet such as chooseAssignee() or pickDueDay(). The assignee and blocking
// task lists are built here, while the other dialogs come from pickers(). Answers arrive later,
// when the sheet may already be gone, so they depend on a watch from alive_ and on open().
void TaskDetailSheet::openAssigneePicker() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  // Addresses are compared trimmed and in lower case, so "ANA " and "ana" count as the same. The
  // cast to unsigned char is needed because tolower is undefined for negative char values.
  auto lower = [](std::string text) {
    text = trimmedText(text);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  // When there is no account e-mail this is empty, and the test in the loop then keeps any member
  // from being labelled as the user.
  const std::string me = lower(services_.tasks.accountEmail().value_or(""));
  std::vector<std::pair<std::string, std::string>> entries{{l10n.taskAssigneeNobody(), ""}};
  // Only the label changes for the user's own entry; the second value keeps the member's spelling,
  // and that is what gets chosen.
  for (const auto& member : shareMembers())
    entries.emplace_back(!me.empty() && lower(member) == me ? l10n.taskAssigneeMe() : member,
                         member);
  showAppDialog<std::string>(
      *this,
      [entries, &l10n](DialogHandle<std::string>& handle) -> Gtk::Widget* {
        auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        for (const auto& [label, email] : entries) {
          auto* row = Gtk::manage(new Gtk::Button());
          row->set_relief(Gtk::RELIEF_NONE);
          row->add(*sheetLabel(label));
          row->get_accessible()->set_name(label);
          // Each button holds its own copy of the address. The entry for nobody closes with an
          // empty string, which is still an answer.
          row->signal_clicked().connect([&handle, email = email] { handle.close(email); });
          list->pack_start(*row, Gtk::PACK_SHRINK);
        }
        AppDialogParams dialog;
        dialog.title = l10n.taskAssigneeSelect();
        dialog.content = list;
        dialog.tabTheme = task_sheet::theme();
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      [this, watch = alive_.watch()](std::optional<std::string> email) {
        // An empty optional means nothing was chosen and leaves the assignee alone, while an empty
        // string passes and selects nobody. The watch is tested before open(), which may only be
        // called on a living sheet.
        if (email && watch && open()) chooseAssignee(*email);
      });
}

// The callbacks given to these pickers capture a bare this, so they rely on the watch and the
// open() test handed over here.
ItemSheetPickers TaskDetailSheet::pickers() {
  return ItemSheetPickers(*this, services_.catalog, task_sheet::theme(), alive_.watch(),
                          [this] { return open(); });
}

void TaskDetailSheet::openDueDatePicker() {
  const DateTime start = DateTime::local(2020, 1, 1);
  const DateTime end = DateTime::local(2099, 1, 1);
  DatePickerParams days;
  days.initial = fields_.dueDate.value_or(DateTime::now());
  // The range stretches to take in a due date outside it, so the initial day is always selectable.
  // A due date in 2015 becomes the first day itself; one in 2105 moves the last day to the day
  // after it.
  days.first = fields_.dueDate && fields_.dueDate->isBefore(start) ? *fields_.dueDate : start;
  days.last =
      fields_.dueDate && fields_.dueDate->isAfter(end) ? fields_.dueDate->addCalendarDays(1) : end;
  pickers().day(days, [this](DateTime day) { pickDueDay(day); });
}

void TaskDetailSheet::openReminderPickers() {
  // The watch is taken while the sheet surely exists, and the coroutine then runs on its own
  // without holding up the click.
  spawn(addReminderAfterPermission(alive_.watch()), "Adding a reminder");
}

// The watch is passed by value, so it lives in the coroutine's frame and stays valid even if the
// sheet is destroyed during the wait. After co_await no member may be touched before it has been
// tested.
Task<void> TaskDetailSheet::addReminderAfterPermission(AliveToken::Watch watch) {
  if (services_.requestNotificationPermission) {
    Task<bool> asking = services_.requestNotificationPermission();
    co_await asking;
  }
  if (watch && open()) openReminderDatePicker();
}

// The time offered is the time it is when the day is picked.
void TaskDetailSheet::openReminderDatePicker() {
  const DateTime now = DateTime::now();
  const DateTime today = DateTime::local(now.year(), now.month(), now.day());
  const DateTime last = DateTime::local(2099, 1, 1);
  DatePickerParams days;
  days.first = today;
  days.last = last;
  // The due day is suggested only if it lies after today's midnight and not beyond the last day. A
  // task due today at 09:00 offers its due date; an overdue one falls back to today, since earlier
  // days are outside the range.
  days.initial =
      fields_.dueDate && fields_.dueDate->isAfter(today) && !fields_.dueDate->isAfter(last)
          ? *fields_.dueDate
          : today;
  pickers().dayThenTime(days, std::nullopt, [this](DateTime at) { addReminder(at); });
}

void TaskDetailSheet::openTagPicker() {
  pickers().tags(TagPickerStore::forTasks(services_.tasks), services_.tasks.tags(), fields_.tagIds,
                 [this](std::vector<std::string> ids) { chooseTags(std::move(ids)); });
}

void TaskDetailSheet::openProjectPicker() {
  // The button is already disabled without a provider, but the reference taken below needs a
  // pointer that is not null whoever calls this.
  if (!services_.projects) return;
  pickers().project(*services_.projects, services_.projectClearers, fields_.projectId,
                    [this](std::optional<std::string> id) { chooseProject(std::move(id)); });
}

void TaskDetailSheet::openColorPicker() {
  pickers().backgroundColor(fields_.backgroundColorKey, [this](int key) { chooseColor(key); });
}

void TaskDetailSheet::openBlockingPicker() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  std::vector<TaskPtr> candidates;
  for (const auto& candidate : services_.tasks.repository().getAllTasks()) {
    if (candidate->completed) continue;
    // canBlock() needs a stored task to compare with. For a new task the check is skipped, so
    // every task that is not completed is offered.
    if (task_ && !services_.tasks.canBlock(*task_, *candidate)) continue;
    candidates.push_back(candidate);
  }
  showAppDialog<std::string>(
      *this,
      [candidates, &l10n](DialogHandle<std::string>& handle) -> Gtk::Widget* {
        AppDialogParams dialog;
        dialog.title = l10n.taskBlockedBy();
        dialog.tabTheme = task_sheet::theme();
        if (candidates.empty()) {
          auto* text = Gtk::manage(new Gtk::Label(l10n.taskBlockedByNoCandidates()));
          text->set_line_wrap(true);
          dialog.content = text;
        } else {
          auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
          scroller->set_size_request(360, 360);
          scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
          auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
          for (const auto& candidate : candidates) {
            auto* row = Gtk::manage(new Gtk::Button());
            row->set_relief(Gtk::RELIEF_NONE);
            row->add(*sheetLabel(candidate->text));
            row->signal_clicked().connect([&handle, id = candidate->id] { handle.close(id); });
            list->pack_start(*row, Gtk::PACK_SHRINK);
          }
          scroller->add(*list);
          dialog.content = scroller;
        }
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      [this, watch = alive_.watch()](std::optional<std::string> id) {
        // A dialog closed without a choice must stop here: passing its empty optional on would
        // clear the blocking task, as the clear button does.
        if (id && watch && open()) chooseBlockingTask(std::move(*id));
      });
}

}  // namespace quorvel::ui
