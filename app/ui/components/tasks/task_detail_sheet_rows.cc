// The task sheet's rows as the fields change: dates, tags, people, subtasks, reminders, files and
// colour.
#include "app/ui/components/tasks/task_detail_sheet.h"

#include <algorithm>

#include "app/common/locale/date_skeleton.h"
#include "app/common/locale/display_texts.h"
#include "app/defines/task_colors.h"
#include "app/providers/projects_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/task_color_picker.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/tasks/task_detail_sheet_parts.h"

namespace quorvel::ui {
namespace {

// The medium date with the year ('Jan 5, 2026' in English), in the interface language.
std::string mediumDate(const DateTime& d, const std::string& language) {
  return formatDateSkeleton(d, "yMMMd", language);
}
std::string mediumDateTime(const DateTime& d, const std::string& language) {
  return mediumDate(d, language) + " " + formatTimeOfDay(d, language);
}

}  // namespace

// The chip follows suggestion(): with nothing on offer it hides and its old label stays behind
// unseen. Otherwise the label is set before the chip is shown.
void TaskDetailSheet::refreshChip() {
  auto offered = suggestion();
  if (!offered) {
    chip_.hide();
    return;
  }
  // The date is taken without a check, so an offered parse has to carry one, which suggestedDate
  // requires. The reference points into the local `offered` and is good until this method returns.
  const DateTime& date = *offered->date;
  chipLabel_.set_text(formatDueDateLabel(date, services_.catalog.language()));
  chip_.show();
}

// Setting or clearing the due date can also withdraw or bring back the suggested date, so the chip
// is refreshed last, once the label and the clear button match the field.
void TaskDetailSheet::refreshDueDate() {
  dueLabel_.set_text(fields_.dueDate ? mediumDate(*fields_.dueDate, services_.catalog.language())
                                     : services_.catalog.l10n().taskNoDueDate());
  dueClear_.set_visible(fields_.dueDate.has_value());
  refreshChip();
}

// Hiding the row leaves the typed number in the fields. TaskDetailFields::repeatEveryDays ignores
// it while the repeat is not custom, and it shows again when the user returns to custom.
void TaskDetailSheet::refreshRepeatDays() {
  repeatDaysRow_.set_visible(fields_.repeat == TaskRepeatInterval::custom);
}

// The buttons follow the stored id, while the text follows the task found for it. With an id that
// matches no task in the repository the text is hidden, yet the clear button stays, so the user
// can still drop the link.
void TaskDetailSheet::refreshBlockedBy() {
  TaskPtr blocker;
  if (fields_.blockedByTaskId)
    for (const auto& candidate : services_.tasks.repository().getAllTasks())
      if (candidate->id == *fields_.blockedByTaskId) {
        blocker = candidate;
        break;
      }
  blockedText_.set_text(blocker ? blocker->text : "");
  blockedText_.set_visible(blocker != nullptr);
  blockedChoose_.set_visible(!fields_.blockedByTaskId);
  blockedClear_.set_visible(fields_.blockedByTaskId.has_value());
}

void TaskDetailSheet::refreshTags() {
  // The chips are rebuilt from nothing; without this, a second call would add them again beside
  // the old ones.
  deleteChildren(tagChips_);
  // Walking the ids first puts the chips in the order of the task's tags, not the provider's. An
  // id without a matching tag gets no chip but stays in the fields.
  for (const auto& id : fields_.tagIds)
    for (const auto& tag : services_.tasks.tags())
      if (tag->id == id) {
        auto* chip = Gtk::manage(new Gtk::Label(tag->name));
        styleTagChip(*chip, static_cast<color::Argb>(tag->colorValue),
                     {.fillAlpha = 0.15, .fontPx = 11});
        tagChips_.add(*chip);
        // The chips are shown, not chosen: the flow's cells take no focus.
        if (auto* cell = chip->get_parent()) cell->set_can_focus(false);
      }
  tagChips_.show_all();
}

// An existing task is looked up by its own list, a new one by the list the sheet was given. The
// result is empty when that list is not found, or is neither shared nor subscribed to.
std::vector<std::string> TaskDetailSheet::shareMembers() const {
  const std::string& listId = task_ ? task_->listId : listId_;
  for (const auto& list : services_.tasks.lists())
    if (list->id == listId && (list->isShared || list->sharingRole == "subscriber"))
      return list->shareMembers();
  return {};
}

void TaskDetailSheet::refreshAssignee() {
  assigneeText_.set_text(fields_.assigneeEmail ? *fields_.assigneeEmail
                                               : services_.catalog.l10n().taskAssigneeNobody());
}

// Without a projects provider, or when it finds no project for the id, the row reads as no
// project, while fields_.projectId keeps its value.
void TaskDetailSheet::refreshProject() {
  std::shared_ptr<const ProjectItem> project;
  if (services_.projects) project = services_.projects->projectById(fields_.projectId);
  projectName_.set_text(project ? project->name : services_.catalog.l10n().projectNone());
}

void TaskDetailSheet::refreshSubtasks() {
  // The keys are the ids of the subtasks without a deletion time, in list order. They decide which
  // rows exist and where.
  std::vector<std::string> keys;
  for (const TaskSubtask& subtask : fields_.subtasks)
    if (!subtask.deletedAt) keys.push_back(subtask.id);
  // Entries whose id has left the keys are dropped before the rows are updated, so the map keeps
  // no pointers to widgets of removed rows. erase returns the next iterator, which keeps the loop
  // valid.
  for (auto it = subtaskWidgets_.begin(); it != subtaskWidgets_.end();)
    it = std::find(keys.begin(), keys.end(), it->first) == keys.end() ? subtaskWidgets_.erase(it)
                                                                      : std::next(it);
  // Builds a row's widgets with an empty label and an unset check box; `update` below fills in
  // both from the subtask.
  auto create = [this](const std::string& id) -> Gtk::Widget* {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    auto* check = Gtk::manage(new Gtk::CheckButton());
    auto* text = sheetLabel("");
    // Flips the stored value instead of reading the check box, so the handler must run for the
    // user's clicks alone. The connection is kept so that `update` can block it. Refreshing at
    // once is fine here, because the subtask's id stays among the keys and its row is kept.
    auto toggled = check->signal_toggled().connect([this, id] {
      for (auto& s : fields_.subtasks)
        if (s.id == id) s = s.copyWith({.completed = !s.completed, .updatedAt = DateTime::now()});
      refreshSubtasks();
    });
    auto* remove = Gtk::manage(new Gtk::Button());
    sheetIconButton(*remove, "close", 18, services_.catalog.l10n().taskRemoveSubtask());
    remove->signal_clicked().connect([this, id] {
      std::erase_if(fields_.subtasks, [&](const TaskSubtask& s) { return s.id == id; });
      // The refresh drops the row that holds the clicked button, so it waits until the click has
      // been handled. The sheet may be gone by then, hence the check of `watch` before `this` is
      // used.
      Glib::signal_idle().connect_once([this, watch = alive_.watch()] {
        if (watch) refreshSubtasks();
      });
    });
    auto* handle = Gtk::manage(new Gtk::EventBox());
    handle->add(*Gtk::manage(new AppIcon("drag_handle", 20)));
    // Named as a task row's handle: an event box alone is nothing assistive technology can name.
    setAccessible(*handle, ATK_ROLE_PUSH_BUTTON, services_.catalog.l10n().taskDragToReorder());
    row->pack_start(*check, Gtk::PACK_SHRINK);
    row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    row->pack_end(*handle, Gtk::PACK_SHRINK);
    row->pack_end(*remove, Gtk::PACK_SHRINK);
    // `update` is handed a plain widget and an id, so the parts it changes are stored here under
    // that id.
    subtaskWidgets_[id] = SubtaskRow{check, text, toggled};
    row->show_all();
    subtaskRows_.setDragHandle(id, *handle);
    return row;
  };
  auto update = [this](Gtk::Widget&, const std::string& id) {
    auto widgets = subtaskWidgets_.find(id);
    if (widgets == subtaskWidgets_.end()) return;
    for (const TaskSubtask& subtask : fields_.subtasks) {
      if (subtask.id != id) continue;
      SubtaskRow& row = widgets->second;
      // set_active emits toggled when the state changes. Unblocked, showing a completed subtask in
      // an unset box would run the handler, which would flip the subtask back to open.
      row.toggled.block();
      row.check->set_active(subtask.completed);
      row.toggled.unblock();
      row.check->get_accessible()->set_name(subtask.text);
      row.text->set_text(subtask.text);
      // An open subtask gets this list empty, which clears the strikethrough left from when it was
      // completed; the style class has to be removed by hand.
      Pango::AttrList attributes;
      if (subtask.completed) {
        auto strike = Pango::Attribute::create_attr_strikethrough(true);
        attributes.insert(strike);
        row.text->get_style_context()->add_class("dim-label");
      } else {
        row.text->get_style_context()->remove_class("dim-label");
      }
      row.text->set_attributes(attributes);
    }
  };
  subtaskRows_.update(keys, create, update);
}

void TaskDetailSheet::refreshReminders() {
  deleteChildren(reminderRows_);
  const AppLocalizations& l10n = services_.catalog.l10n();
  std::string subtitle;
  // Intervals without a case here, custom among them, leave the subtitle empty, and the reminder
  // rows then show no repeat line.
  switch (fields_.repeat) {
    case TaskRepeatInterval::daily:
      subtitle = l10n.taskRepeatDaily();
      break;
    case TaskRepeatInterval::weekly:
      subtitle = l10n.taskRepeatWeekly();
      break;
    case TaskRepeatInterval::monthly:
      subtitle = l10n.taskRepeatMonthly();
      break;
    case TaskRepeatInterval::yearly:
      subtitle = l10n.taskRepeatYearly();
      break;
    default:
      break;
  }
  for (size_t i = 0; i < fields_.notifications.size(); ++i) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    row->pack_start(*Gtk::manage(new AppIcon("notifications", 20)), Gtk::PACK_SHRINK);
    auto* text = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    text->pack_start(
        *sheetLabel(mediumDateTime(fields_.notifications[i], services_.catalog.language())),
        Gtk::PACK_SHRINK);
    if (!subtitle.empty())
      text->pack_start(*sheetLabel(l10n.taskRepeat() + ": " + subtitle, true), Gtk::PACK_SHRINK);
    row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    auto* remove = Gtk::manage(new Gtk::Button());
    sheetIconButton(*remove, "close", 18, l10n.taskRemoveReminder());
    // A reminder has no id, so the handler holds its position at the time the row was built.
    // Removing one shifts those after it: with three reminders, removing index 0 moves the last
    // from 2 to 1. The rebuild gives the rows their new positions, and the bounds check covers an
    // index past the end.
    remove->signal_clicked().connect([this, i] {
      if (i < fields_.notifications.size())
        fields_.notifications.erase(fields_.notifications.begin() + static_cast<long>(i));
      // Put off as for subtasks: the rebuild deletes the button whose click is still being
      // handled.
      Glib::signal_idle().connect_once([this, watch = alive_.watch()] {
        if (watch) refreshReminders();
      });
    });
    row->pack_end(*remove, Gtk::PACK_SHRINK);
    reminderRows_.pack_start(*row, Gtk::PACK_SHRINK);
  }
  reminderRows_.show_all();
}

void TaskDetailSheet::refreshAttachments() {
  deleteChildren(attachmentRows_);
  const AppLocalizations& l10n = services_.catalog.l10n();
  for (size_t i = 0; i < fields_.attachments.size(); ++i) {
    const TaskAttachment& attachment = fields_.attachments[i];
    // A file counts as present when it was picked in this sheet or the provider holds it. This
    // decides the icon and whether the size is followed by the note that the file is not on this
    // device.
    const bool here =
        picked_.contains(attachment.id) || services_.tasks.holdsAttachmentFile(attachment);
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    auto* openButton = Gtk::manage(new Gtk::Button());
    openButton->set_relief(Gtk::RELIEF_NONE);
    auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    inner->pack_start(*Gtk::manage(new AppIcon(here ? "insert_drive_file" : "cloud_download", 20)),
                      Gtk::PACK_SHRINK);
    auto* text = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    text->pack_start(*sheetLabel(attachment.fileName), Gtk::PACK_SHRINK);
    std::string size = formatFileBytes(attachment.fileSize);
    if (!here) size += " · " + l10n.fileNotOnThisDevice();
    text->pack_start(*sheetLabel(size, true), Gtk::PACK_SHRINK);
    inner->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    openButton->add(*inner);
    setAccessibleName(*openButton, attachment.fileName);
    // The id is copied because `attachment` refers into the vector, whose elements move when one
    // is removed. Both handlers look the attachment up by id when clicked, and opening does
    // nothing if it has gone.
    const std::string id = attachment.id;
    openButton->signal_clicked().connect([this, id] {
      for (const auto& a : fields_.attachments)
        if (a.id == id) return openAttachment(a);
    });
    auto* remove = Gtk::manage(new Gtk::Button());
    sheetIconButton(*remove, "close", 18, l10n.taskRemoveAttachment());
    remove->signal_clicked().connect([this, id] {
      std::erase_if(fields_.attachments, [&](const TaskAttachment& a) { return a.id == id; });
      Glib::signal_idle().connect_once([this, watch = alive_.watch()] {
        if (watch) refreshAttachments();
      });
    });
    row->pack_start(*openButton, Gtk::PACK_EXPAND_WIDGET);
    row->pack_end(*remove, Gtk::PACK_SHRINK);
    attachmentRows_.pack_start(*row, Gtk::PACK_SHRINK);
  }
  attachmentRows_.show_all();
}

// The tint is applied when the sheet's direct parent is a DetailDialogBody; under another parent
// just the colour's name changes.
void TaskDetailSheet::refreshColor() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  // The sheet wears the colour being chosen, not the one stored.
  if (auto* body = dynamic_cast<DetailDialogBody*>(get_parent()))
    body->setTintKey(fields_.backgroundColorKey);
  colorLabel_.set_text(backgroundColorName(l10n, fields_.backgroundColorKey));
}

}  // namespace quorvel::ui
