/*
 * Runs the task sheet's life from opening to saving. The form lives in fields_: change handlers
 * and the choose methods write into it, and the refresh methods bring the widgets back in line.
 * savedSnapshot_ is the state that counts as unchanged, and save() compares against it before it
 * plans and spawns the write. Callbacks that can arrive late test the alive watch before they
 * touch the sheet. New tasks additionally get templates and a due date suggested from the title.
 */
#include "app/ui/components/tasks/task_detail_sheet.h"

#include <exception>

#include "app/common/async/spawn.h"
#include "app/providers/projects_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/providers/templates/templates_provider.h"
#include "app/ui/components/common/item_sheet_opening.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/sheets/item_sheet_pickers.h"
#include "app/ui/components/sheets/template_sheet.h"
#include "app/ui/components/tasks/task_detail_sheet_parts.h"

namespace quorvel::ui {
namespace {

// Awaits the save and reports how it went; runs on the UI loop.
Task<void> saveTaskAndReport(TasksProvider& tasks, TaskSavePlan plan,
                             std::function<void(std::exception_ptr)> after) {
  // The failure is carried out of the try block so that after() runs outside it; an exception
  // thrown by after() is then not mistaken for a failed save.
  std::exception_ptr failure;
  try {
    co_await runTaskSave(tasks, std::move(plan));
  } catch (...) {
    failure = std::current_exception();
  }
  after(failure);
}

}  // namespace

std::shared_ptr<DialogHandle<bool>> TaskDetailSheet::show(Gtk::Widget& context,
                                                          TaskDetailServices services, TaskPtr task,
                                                          std::optional<std::string> listId,
                                                          std::function<void()> onClosed) {
  ItemSheetOpening<TaskDetailSheet> opening;
  opening.tabTheme = task_sheet::theme();
  opening.catalog = &services.catalog;
  opening.save = [](TaskDetailSheet& sheet, DetailSheetSaveMoment moment,
                    std::function<void(DetailSheetSaveResult)> done) {
    sheet.save(std::move(done), moment);
  };
  opening.make = [services, task, listId](DialogHandle<bool>& handle,
                                          const std::shared_ptr<DetailSheetFrame>& frame) {
    return Gtk::manage(new TaskDetailSheet(services, task, listId.value_or(""), handle, frame));
  };
  opening.onDestroyed = &TaskDetailSheet::onDestroyed_;
  opening.body = [task](TaskDetailSheet& sheet) {
    auto* body = Gtk::manage(new DetailDialogBody(sheet, 500, 0.85));
    body->setTintKey(task ? task->backgroundColorKey : std::nullopt);
    body->set_name("__task_detail_sheet__");
    return body;
  };
  opening.closed = [onClosed](TaskDetailSheet*) {
    if (onClosed) onClosed();
  };
  return showItemSheet(context, std::move(opening));
}

TaskDetailSheet::TaskDetailSheet(TaskDetailServices services, TaskPtr task, std::string listId,
                                 DialogHandle<bool>& handle,
                                 std::shared_ptr<DetailSheetFrame> frame)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      services_(services),
      task_(std::move(task)),
      listId_(std::move(listId)),
      handle_(handle.weak()),
      frame_(std::move(frame)) {
  const std::optional<std::string> selectedProject =
      services_.projects ? services_.projects->selectedProjectId() : std::nullopt;
  fields_ = task_ ? TaskDetailFields::forTask(*task_, selectedProject)
                  : TaskDetailFields::forNewTask(selectedProject);
  build();
  // Taken after build(), so whatever building the widgets writes into fields_ does not count as a
  // change by the user.
  savedSnapshot_ = fields_.snapshot();
}

TaskDetailSheet::~TaskDetailSheet() {
  // Disconnected first, so that none of these signals can call into a sheet that is being torn
  // down.
  for (auto& connection : connections_) connection.disconnect();
  if (onDestroyed_) onDestroyed_();
}

bool TaskDetailSheet::open() const { return itemSheetOpen(handle_); }

void TaskDetailSheet::closeSheet() { closeItemSheet(handle_); }

void TaskDetailSheet::showSnack(const std::string& text) { showSheetSnack(*this, text); }

void TaskDetailSheet::openTemplates() {
  // Templates are for new tasks, and a second request while the template sheet is open is ignored.
  if (!services_.templates || !isNew() || (templateSheet_ && templateSheet_->isOpen())) return;
  // The form is encoded at this moment, so edits made to it afterwards are not part of what the
  // template sheet can save.
  const TaskTemplatePayload payload = fields_.templatePayload();
  templateSheet_ =
      TemplateSheet::show(*this,
                          TemplateSheet::Params{.templates = *services_.templates,
                                                .catalog = services_.catalog,
                                                .module = TemplateModule::task,
                                                .formEmpty = payload.isEmpty(),
                                                .payloadJson = payload.encode()},
                          [this, watch = alive_.watch()](std::optional<std::string> id) {
                            if (id && watch.alive() && open()) applyTemplate(*id);
                          });
}

void TaskDetailSheet::applyTemplate(const std::string& templateId) {
  if (!services_.templates) return;
  auto payload = services_.templates->taskPayload(templateId);
  if (!payload) return;
  auto found = services_.templates->byId(templateId);
  fields_.applyTemplate(*payload, DateTime::now());
  // This has to precede the reset of lastParse_: setting the title can run onTitleChanged, which
  // stores a new parse.
  fillWidgetsFromFields();
  // A date read from the old title does not carry over to the template's text.
  lastParse_.reset();
  refreshChip();
  showSnack(services_.catalog.l10n().templatesApplied(found ? found->name : ""));
}

void TaskDetailSheet::fillWidgetsFromFields() {
  filling_ = true;
  // The widgets report their new text back into the fields; the fields already hold it.
  const TaskDetailFields filled = fields_;
  title_.set_text(filled.title);
  notes_.get_buffer()->set_text(filled.notes);
  // The enum's value is used as the row number, so the rows of this box and of the repeat box must
  // stand in enum order.
  importance_.set_active(static_cast<int>(filled.importance));
  repeat_.set_active(static_cast<int>(filled.repeat));
  repeatDays_.set_text(filled.repeatEveryDaysInput);
  estimate_.set_text(filled.estimateInput);
  // Puts the copy back over whatever the change handlers wrote while the widgets were half filled.
  // filling_ is lowered only after that.
  fields_ = filled;
  filling_ = false;
  refreshRepeatDays();
  refreshColor();
  refreshTags();
  refreshProject();
  refreshSubtasks();
  refreshReminders();
}

void TaskDetailSheet::takeDictatedTitle(const std::string& text) {
  // Setting the text runs the title step (the typed-date suggestion) as typing would.
  title_.set_text(text);
  // A position of -1 puts the cursor behind the last character.
  title_.set_position(-1);
}

void TaskDetailSheet::takeDictatedNotes(const std::string& text) {
  notes_.get_buffer()->set_text(text);
}

void TaskDetailSheet::onTitleChanged() {
  fields_.title = title_.get_text().raw();
  if (!isNew()) return;
  ParsedDate parse = NaturalDate::parse(fields_.title, services_.catalog.language());
  // Has to be read before lastParse_ is replaced. A dismissed suggestion returns only when the
  // parsed date appears, disappears or moves to another moment: typing more words after a date
  // that still parses to the same moment keeps it dismissed.
  const bool hadDate = lastParse_ && lastParse_->date;
  const bool changed = hadDate != parse.date.has_value() ||
                       (hadDate && parse.date && !lastParse_->date->isAtSameMomentAs(*parse.date));
  lastParse_ = std::move(parse);
  if (changed) suggestionDismissed_ = false;
  refreshChip();
}

std::optional<ParsedDate> TaskDetailSheet::suggestion() const {
  return suggestedDate(isNew(), suggestionDismissed_, fields_.dueDate, lastParse_);
}

void TaskDetailSheet::chooseAssignee(const std::string& email) {
  if (email.empty())
    fields_.assigneeEmail.reset();
  else
    fields_.assigneeEmail = email;
  refreshAssignee();
}

// Compares contents and does not track edits, so typing something and taking it back counts as
// unchanged.
bool TaskDetailSheet::hasUnsavedChanges() const { return fields_.snapshot() != savedSnapshot_; }

// Changes the day and keeps the time already set. A task due on 3 May at 14:30 moves to 7 May at
// 14:30 when the 7th is picked; without an earlier due date the time becomes 00:00.
void TaskDetailSheet::pickDueDay(const DateTime& day) {
  const int hour = fields_.dueDate ? fields_.dueDate->hour() : 0;
  const int minute = fields_.dueDate ? fields_.dueDate->minute() : 0;
  fields_.dueDate = DateTime::local(day.year(), day.month(), day.day(), hour, minute);
  refreshDueDate();
}

void TaskDetailSheet::addReminder(const DateTime& at) {
  fields_.notifications.push_back(at);
  refreshReminders();
}

void TaskDetailSheet::chooseProject(std::optional<std::string> projectId) {
  fields_.projectId = std::move(projectId);
  refreshProject();
}

void TaskDetailSheet::chooseTags(std::vector<std::string> tagIds) {
  fields_.tagIds = std::move(tagIds);
  refreshTags();
}

void TaskDetailSheet::chooseColor(int key) {
  fields_.backgroundColorKey = colorKeyOf(key);
  refreshColor();
}

void TaskDetailSheet::chooseBlockingTask(std::optional<std::string> taskId) {
  fields_.blockedByTaskId = std::move(taskId);
  refreshBlockedBy();
}

// Every path answers through done, also when the sheet is gone by the time the write finishes. A
// call made while saving_ is set starts no second write.
void TaskDetailSheet::save(std::function<void(DetailSheetSaveResult)> done,
                           DetailSheetSaveMoment moment) {
  if (saving_) return done(DetailSheetSaveResult::saved);
  if (trimmedText(fields_.title).empty() && moment == DetailSheetSaveMoment::leaving)
    return done(DetailSheetSaveResult::nothing);
  // Text still standing in the subtask field is taken in as a subtask. This must come before
  // hasUnsavedChanges(), or a sheet with just that text would close as unchanged.
  if (fields_.addSubtaskFromInput(DateTime::now())) {
    subtaskInput_.set_text("");
    refreshSubtasks();
  }
  // A custom repeat without a usable number of days is refused, and the sheet stays open for the
  // user to fill it in.
  if (fields_.repeat == TaskRepeatInterval::custom && !fields_.repeatEveryDays()) {
    showSnack(services_.catalog.l10n().taskRepeatCustomDaysRequired());
    return done(DetailSheetSaveResult::rejected);
  }
  if (!hasUnsavedChanges()) {
    if (open()) closeSheet();
    return done(DetailSheetSaveResult::saved);
  }
  // Raised before the write is spawned, so a second tap cannot save twice. A failure or
  // resetForNextTask() lowers it; when the sheet closes after a successful write it stays raised,
  // and a later save() returns at once.
  saving_ = true;
  // A date read from the title that the user has not dismissed goes into the plan along with the
  // fields.
  TaskSavePlan plan = planTaskSave(task_, listId_, fields_, suggestion());
  spawn(saveTaskAndReport(services_.tasks, std::move(plan),
                          [this, watch = alive_.watch(), done](std::exception_ptr failure) {
                            if (failure) {
                              // The frame clears its busy state and says so while the sheet is
                              // still there.
                              if (watch) saving_ = false;
                              done(DetailSheetSaveResult::failed);
                              return;
                            }
                            // The write has succeeded even if the sheet is gone, so the answer is
                            // still saved. The watch comes first because open() and the lines
                            // below use the sheet.
                            if (!watch || !open()) return done(DetailSheetSaveResult::saved);
                            if (isNew() && multiple_.get_active()) {
                              resetForNextTask();
                              done(DetailSheetSaveResult::saved);
                              return;
                            }
                            closeSheet();
                            done(DetailSheetSaveResult::saved);
                          }),
        "task sheet save");
}

// Readies the sheet for another new task. Title, subtasks, attachments and the date suggestion are
// cleared; the other fields, such as due date, project and tags, carry over to the next one.
void TaskDetailSheet::resetForNextTask() {
  title_.set_text("");
  fields_.title.clear();
  fields_.subtasks.clear();
  fields_.attachments.clear();
  // Comes after the title is emptied, because that can run onTitleChanged and store a parse of the
  // empty text.
  lastParse_.reset();
  suggestionDismissed_ = false;
  saving_ = false;
  refreshSubtasks();
  refreshAttachments();
  refreshChip();
  // The carried-over fields become the new baseline, so hasUnsavedChanges() stays false until the
  // user enters something.
  savedSnapshot_ = fields_.snapshot();
  title_.grab_focus();
}

}  // namespace quorvel::ui
