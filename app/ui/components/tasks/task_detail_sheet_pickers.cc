// The dialogs the task sheet opens to choose a field's value.
#include "app/ui/components/tasks/task_detail_sheet.h"

#include <cctype>

#include "app/common/async/spawn.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/task_color_picker.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/time_picker.h"
#include "app/ui/components/sheets/project_picker_dialog.h"
#include "app/ui/components/sheets/tag_picker_dialog.h"
#include "app/ui/components/tasks/task_detail_sheet_parts.h"

namespace quorvel::ui {

void TaskDetailSheet::openAssigneePicker() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  auto lower = [](std::string text) {
    text = trimmedText(text);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const std::string me = lower(services_.tasks.accountEmail().value_or(""));
  std::vector<std::pair<std::string, std::string>> entries{{l10n.taskAssigneeNobody(), ""}};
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
          row->add(*task_sheet::labelText(label));
          row->get_accessible()->set_name(label);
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
        if (email && watch && open()) chooseAssignee(*email);
      });
}

void TaskDetailSheet::openDueDatePicker() {
  const DateTime start = DateTime::local(2020, 1, 1);
  const DateTime end = DateTime::local(2099, 1, 1);
  DatePickerParams params;
  params.initial = fields_.dueDate.value_or(DateTime::now());
  params.first = fields_.dueDate && fields_.dueDate->isBefore(start) ? *fields_.dueDate : start;
  params.last =
      fields_.dueDate && fields_.dueDate->isAfter(end) ? fields_.dueDate->addCalendarDays(1) : end;
  params.tabTheme = task_sheet::theme();
  showDatePickerDialog(*this, params, services_.catalog,
                       [this, watch = alive_.watch()](std::optional<DateTime> day) {
                         if (day && watch && open()) pickDueDay(*day);
                       });
}

void TaskDetailSheet::openReminderPickers() {
  spawn(addReminderAfterPermission(alive_.watch()), "Adding a reminder");
}

Task<void> TaskDetailSheet::addReminderAfterPermission(AliveToken::Watch watch) {
  if (services_.requestNotificationPermission) {
    Task<bool> asking = services_.requestNotificationPermission();
    co_await asking;
  }
  if (watch && open()) openReminderDatePicker();
}

void TaskDetailSheet::openReminderDatePicker() {
  const DateTime now = DateTime::now();
  const DateTime today = DateTime::local(now.year(), now.month(), now.day());
  const DateTime last = DateTime::local(2099, 1, 1);
  DatePickerParams params;
  params.first = today;
  params.last = last;
  params.initial =
      fields_.dueDate && fields_.dueDate->isAfter(today) && !fields_.dueDate->isAfter(last)
          ? *fields_.dueDate
          : today;
  params.tabTheme = task_sheet::theme();
  showDatePickerDialog(*this, params, services_.catalog,
                       [this, watch = alive_.watch()](std::optional<DateTime> day) {
                         if (!day || !watch || !open()) return;
                         const DateTime at = DateTime::now();
                         showTimePickerDialog(
                             *this, TimeOfDay{at.hour(), at.minute()}, task_sheet::theme(),
                             services_.catalog,
                             [this, watch, day = *day](std::optional<TimeOfDay> time) {
                               if (!time || !watch || !open()) return;
                               addReminder(DateTime::local(day.year(), day.month(), day.day(),
                                                           time->hour, time->minute));
                             });
                       });
}

void TaskDetailSheet::openTagPicker() {
  std::vector<TaskTagPtr> tags = services_.tasks.tags();
  TagPickerDialog::show(
      *this, std::move(tags), fields_.tagIds, services_.tasks, services_.catalog, true,
      [this, watch = alive_.watch()](std::optional<std::vector<std::string>> ids) {
        if (ids && watch && open()) chooseTags(std::move(*ids));
      });
}

void TaskDetailSheet::openProjectPicker() {
  if (!services_.projects) return;
  showProjectFieldPicker(
      *this, *services_.projects, services_.catalog, services_.projectClearers, fields_.projectId,
      task_sheet::theme(),
      [this, watch = alive_.watch()](const std::string& id) {
        if (watch && fields_.projectId == id) chooseProject(std::nullopt);
      },
      [this, watch = alive_.watch()](std::optional<std::string> id) {
        if (watch && open()) chooseProject(std::move(id));
      });
}

void TaskDetailSheet::openColorPicker() {
  showBackgroundColorPicker(*this, fields_.backgroundColorKey, task_sheet::theme(),
                            services_.catalog.l10n(),
                            [this, watch = alive_.watch()](std::optional<int64_t> key) {
                              if (watch && open()) chooseColor(static_cast<int>(key.value_or(0)));
                            });
}

void TaskDetailSheet::openBlockingPicker() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  std::vector<TaskPtr> candidates;
  for (const auto& candidate : services_.tasks.repository().getAllTasks()) {
    if (candidate->completed) continue;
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
            row->add(*task_sheet::labelText(candidate->text));
            row->signal_clicked().connect([&handle, id = candidate->id] { handle.close(id); });
            list->pack_start(*row, Gtk::PACK_SHRINK);
          }
          scroller->add(*list);
          dialog.content = scroller;
        }
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      [this, watch = alive_.watch()](std::optional<std::string> id) {
        if (id && watch && open()) chooseBlockingTask(std::move(*id));
      });
}

}  // namespace quorvel::ui
