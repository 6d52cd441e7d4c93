#include "app/ui/components/tasks/task_detail_sheet.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "app/common/async/spawn.h"
#include "app/common/files/media_types.h"
#include "app/common/locale/display_texts.h"
#include "app/common/uuid.h"
#include "app/defines/tab_themes.h"
#include "app/defines/task_colors.h"
#include "app/providers/projects_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/providers/templates/templates_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/file_download_dialog.h"
#include "app/ui/components/common/open_local_file.h"
#include "app/ui/components/common/project_picker_dialog.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/task_color_picker.h"
#include "app/ui/components/common/template_sheet.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/time_picker.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/events/events_dates.h"
#include "app/ui/components/tasks/tag_picker_dialog.h"
#include "toolkit/facades/file_dialog_facade.h"
#include "toolkit/facades/url_opener_facade.h"

namespace quorvel::ui {
namespace {

const TabTheme* sheetTasksTheme() { return &TabThemes::blue; }

std::string textOf(Gtk::TextView& view) { return view.get_buffer()->get_text().raw(); }

// The medium date with the year ('Jan 5, 2026' in English), in the interface language.
std::string mediumDate(const DateTime& d, const std::string& language) {
  return formatDateSkeleton(d, "yMMMd", language);
}
std::string mediumDateTime(const DateTime& d, const std::string& language) {
  return mediumDate(d, language) + " " + formatTimeOfDay(d, language);
}

Gtk::Button& sheetIconButton(Gtk::Button& button, const char* icon, double size,
                             const std::string& tooltip) {
  button.set_relief(Gtk::RELIEF_NONE);
  button.add(*Gtk::manage(new AppIcon(icon, size)));
  if (!tooltip.empty()) {
    button.set_tooltip_text(tooltip);
    button.get_accessible()->set_name(tooltip);
  }
  return button;
}

Gtk::Label* labelText(const std::string& text, bool dim = false) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  if (dim) label->get_style_context()->add_class("dim-label");
  return label;
}

// Awaits the save and reports how it went; runs on the UI loop.
Task<void> saveTaskAndReport(TasksProvider& tasks, TaskSavePlan plan,
                             std::function<void(std::exception_ptr)> after) {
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
  // The frame is made before the sheet; it reaches the sheet through this link while it exists.
  struct Link {
    TaskDetailSheet* sheet = nullptr;
  };
  auto link = std::make_shared<Link>();
  DetailSheetFrame::Params params;
  params.save = [link](std::function<void(DetailSheetSaveResult)> done) {
    if (link->sheet)
      link->sheet->save(std::move(done));
    else
      done(DetailSheetSaveResult::saved);
  };
  params.hasChanges = [link] { return link->sheet && link->sheet->hasUnsavedChanges(); };
  params.tabTheme = sheetTasksTheme();
  params.catalog = &services.catalog;
  return showDetailSheet<bool>(
      context, std::move(params),
      [link, services, task, listId](DialogHandle<bool>& handle,
                                     const std::shared_ptr<DetailSheetFrame>& frame) {
        auto* sheet =
            Gtk::manage(new TaskDetailSheet(services, task, listId.value_or(""), handle, frame));
        link->sheet = sheet;
        sheet->onDestroyed_ = [link] { link->sheet = nullptr; };
        auto* body = Gtk::manage(new DetailDialogBody(*sheet, 500, 0.85));
        body->setTintKey(task ? task->backgroundColorKey : std::nullopt);
        body->set_name("__task_detail_sheet__");
        return body;
      },
      [onClosed](std::optional<bool>) {
        if (onClosed) onClosed();
      });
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
  savedSnapshot_ = fields_.snapshot();
}

TaskDetailSheet::~TaskDetailSheet() {
  for (auto& connection : connections_) connection.disconnect();
  if (onDestroyed_) onDestroyed_();
}

bool TaskDetailSheet::open() const {
  auto handle = handle_.lock();
  return handle && handle->isOpen();
}

void TaskDetailSheet::closeSheet() {
  if (auto handle = handle_.lock()) handle->close(true);
}

void TaskDetailSheet::showSnack(const std::string& text) {
  if (AppOverlay* overlay = AppOverlay::of(*this)) {
    overlay->snackBars().clear();
    overlay->snackBars().show(SnackBar{.text = text});
  }
}

Gtk::Box& TaskDetailSheet::iconRow(const char* icon, Gtk::Widget& title, Gtk::Widget* end) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  row->pack_start(*Gtk::manage(new AppIcon(icon, 22)), Gtk::PACK_SHRINK);
  row->pack_start(title, Gtk::PACK_EXPAND_WIDGET);
  if (end) row->pack_end(*end, Gtk::PACK_SHRINK);
  body_.pack_start(*row, Gtk::PACK_SHRINK);
  return *row;
}

void TaskDetailSheet::build() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  set_name("__task_detail_sheet__");

  // Header.
  heading_.set_text(isNew() ? l10n.taskNew() : l10n.taskEdit());
  heading_.set_xalign(0);
  heading_.get_style_context()->add_class("app-dialog-title");
  header_.pack_start(heading_, Gtk::PACK_EXPAND_WIDGET);
  if (isNew()) {
    multiple_.set_label(l10n.taskMultipleAdd());
    header_.pack_start(multiple_, Gtk::PACK_SHRINK);
  }
  closeButton_ = Gtk::manage(new DetailSheetCloseButton(frame_));
  header_.pack_end(*closeButton_, Gtk::PACK_SHRINK);
  if (isNew() && services_.templates) {
    templatesButton_ = makeTemplateHeaderButton(services_.catalog, [this] { openTemplates(); });
    header_.pack_end(*templatesButton_, Gtk::PACK_SHRINK);
  }
  header_.set_margin_start(20);
  header_.set_margin_end(12);
  header_.set_margin_top(12);
  header_.set_margin_bottom(8);
  pack_start(header_, Gtk::PACK_SHRINK);
  pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  connections_.push_back(frame_->signalBusyChanged().connect([this] {
    if (!frame_->busy() && saving_) saving_ = false;
  }));

  body_.set_margin_start(20);
  body_.set_margin_end(20);
  body_.set_margin_top(12);
  body_.set_margin_bottom(20);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The sheet is as tall as its fields, up to the frame's limit; beyond it the fields scroll.
  scroller_.set_propagate_natural_height(true);
  scroller_.add(body_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

  // Title.
  title_.set_text(fields_.title);
  title_.set_placeholder_text(l10n.taskTextHint());
  title_.get_accessible()->set_name(l10n.taskTextHint());
  title_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  title_.signal_changed().connect([this] { onTitleChanged(); });
  title_.signal_activate().connect([this] {
    if (!saving_) frame_->saveAndClose();
  });
  if (services_.dictate) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    row->pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
    auto* mic = Gtk::manage(new Gtk::Button());
    sheetIconButton(*mic, "mic", 20, l10n.dictation());
    mic->signal_clicked().connect([this, watch = alive_.watch()] {
      services_.dictate(trimmedText(title_.get_text()), [this, watch](const std::string& text) {
        if (watch.alive()) takeDictatedTitle(text);
      });
    });
    row->pack_start(*mic, Gtk::PACK_SHRINK);
    body_.pack_start(*row, Gtk::PACK_SHRINK);
  } else {
    body_.pack_start(title_, Gtk::PACK_SHRINK);
  }
  // A new task is typed right away.
  if (isNew()) setInitialFocus(title_);

  // The typed-date suggestion.
  chip_.get_style_context()->add_class("app-chip");
  chip_.get_style_context()->add_class("app-suggestion-chip");
  chip_.pack_start(*Gtk::manage(new AppIcon("event_available", 18)), Gtk::PACK_SHRINK);
  chip_.pack_start(chipLabel_, Gtk::PACK_SHRINK);
  sheetIconButton(chipDismiss_, "cancel", 16, l10n.dialogCancel());
  chipDismiss_.signal_clicked().connect([this] {
    suggestionDismissed_ = true;
    refreshChip();
  });
  chip_.pack_start(chipDismiss_, Gtk::PACK_SHRINK);
  chip_.set_halign(Gtk::ALIGN_START);
  chip_.show_all_children();
  chip_.set_no_show_all(true);
  body_.pack_start(chip_, Gtk::PACK_SHRINK);

  // Notes.
  notes_.get_buffer()->set_text(fields_.notes);
  notes_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  notes_.set_accepts_tab(false);  // Tab moves on to the next field
  notes_.get_accessible()->set_name(l10n.taskNotesHint());
  notes_.set_tooltip_text(l10n.taskNotesHint());
  notes_.set_size_request(-1, 60);
  notes_.get_buffer()->signal_changed().connect([this] { fields_.notes = textOf(notes_); });
  // A text view has no hint of its own: it is drawn in the text's place while there is none.
  notes_.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        notesHintDrawn_ = notes_.get_buffer()->size() == 0;
        if (notesHintDrawn_) drawNotesHint(cr);
        return false;
      },
      true);
  if (services_.dictate) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    row->pack_start(notes_, Gtk::PACK_EXPAND_WIDGET);
    auto* mic = Gtk::manage(new Gtk::Button());
    sheetIconButton(*mic, "mic", 20, l10n.dictation());
    mic->set_valign(Gtk::ALIGN_START);
    mic->signal_clicked().connect([this, watch = alive_.watch()] {
      services_.dictate(trimmedText(textOf(notes_)), [this, watch](const std::string& text) {
        if (watch.alive()) takeDictatedNotes(text);
      });
    });
    row->pack_start(*mic, Gtk::PACK_SHRINK);
    body_.pack_start(*row, Gtk::PACK_SHRINK);
  } else {
    body_.pack_start(notes_, Gtk::PACK_SHRINK);
  }
  body_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);

  // Due date.
  auto* dueButton = Gtk::manage(new Gtk::Button());
  dueButton->set_relief(Gtk::RELIEF_NONE);
  dueLabel_.set_xalign(0);
  dueButton->add(dueLabel_);
  dueButton->signal_clicked().connect([this] { openDueDatePicker(); });
  sheetIconButton(dueClear_, "clear", 18, l10n.taskClearDueDate());
  dueClear_.show_all_children();
  dueClear_.set_no_show_all(true);
  dueClear_.signal_clicked().connect([this] {
    fields_.dueDate.reset();
    refreshDueDate();
  });
  iconRow("calendar_today", *dueButton, &dueClear_);

  // Importance.
  for (const std::string& label :
       {l10n.taskImportanceNone(), l10n.taskImportanceLow(), l10n.taskImportanceMedium(),
        l10n.taskImportanceHigh(), l10n.taskImportanceCritical()})
    importance_.append(label);
  importance_.set_active(static_cast<int>(fields_.importance));
  importance_.get_accessible()->set_name(l10n.taskImportance());
  importance_.signal_changed().connect([this] {
    if (importance_.get_active_row_number() >= 0)
      fields_.importance = static_cast<TaskImportance>(importance_.get_active_row_number());
    importanceFlag_->setIconColor(importanceFlagColor(fields_.importance));
  });
  Gtk::Box& importanceRow = iconRow("flag", *labelText(l10n.taskImportance()), &importance_);
  importanceFlag_ = dynamic_cast<AppIcon*>(importanceRow.get_children().front());
  importanceFlag_->setIconColor(importanceFlagColor(fields_.importance));

  // Repeat and its days.
  for (const std::string& label :
       {l10n.taskRepeatNone(), l10n.taskRepeatDaily(), l10n.taskRepeatWeekly(),
        l10n.taskRepeatMonthly(), l10n.taskRepeatYearly(), l10n.taskRepeatCustom()})
    repeat_.append(label);
  repeat_.set_active(static_cast<int>(fields_.repeat));
  repeat_.get_accessible()->set_name(l10n.taskRepeat());
  repeat_.signal_changed().connect([this] {
    if (repeat_.get_active_row_number() < 0) return;
    fields_.repeat = static_cast<TaskRepeatInterval>(repeat_.get_active_row_number());
    refreshRepeatDays();
    refreshReminders();
  });
  iconRow("repeat", *labelText(l10n.taskRepeat()), &repeat_);
  repeatDays_.set_text(fields_.repeatEveryDaysInput);
  repeatDays_.set_placeholder_text("3");
  repeatDays_.set_width_chars(5);
  repeatDays_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  repeatDays_.get_accessible()->set_name(l10n.taskRepeatEveryDaysSuffix());
  repeatDays_.signal_changed().connect(
      [this] { fields_.repeatEveryDaysInput = repeatDays_.get_text().raw(); });
  repeatDaysRow_.set_margin_start(40);
  repeatDaysRow_.pack_start(repeatDays_, Gtk::PACK_SHRINK);
  repeatDaysRow_.pack_start(*labelText(l10n.taskRepeatEveryDaysSuffix()), Gtk::PACK_SHRINK);
  repeatDaysRow_.show_all_children();
  repeatDaysRow_.set_no_show_all(true);
  body_.pack_start(repeatDaysRow_, Gtk::PACK_SHRINK);

  // Estimate.
  estimate_.set_text(fields_.estimateInput);
  estimate_.set_placeholder_text(l10n.taskEstimateHint());
  estimate_.set_width_chars(8);
  estimate_.set_alignment(Gtk::ALIGN_END);
  estimate_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  estimate_.get_accessible()->set_name(l10n.taskEstimate());
  estimate_.signal_changed().connect(
      [this] { fields_.estimateInput = estimate_.get_text().raw(); });
  iconRow("timer", *labelText(l10n.taskEstimate()), &estimate_);

  // Blocked by.
  {
    auto* text = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    text->pack_start(*labelText(l10n.taskBlockedBy()), Gtk::PACK_SHRINK);
    blockedText_.set_xalign(0);
    blockedText_.set_ellipsize(Pango::ELLIPSIZE_END);
    blockedText_.get_style_context()->add_class("dim-label");
    text->pack_start(blockedText_, Gtk::PACK_SHRINK);
    auto* end = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    blockedChoose_.set_label(l10n.taskBlockedByChoose());
    blockedChoose_.set_relief(Gtk::RELIEF_NONE);
    AppButton::moduleTextStyle(blockedChoose_, sheetTasksTheme());
    blockedChoose_.signal_clicked().connect([this] { openBlockingPicker(); });
    sheetIconButton(blockedClear_, "close", 18, l10n.taskBlockedByClear());
    blockedClear_.signal_clicked().connect([this] { chooseBlockingTask(std::nullopt); });
    blockedClear_.show_all_children();
    blockedChoose_.set_no_show_all(true);
    blockedClear_.set_no_show_all(true);
    end->pack_start(blockedChoose_, Gtk::PACK_SHRINK);
    end->pack_start(blockedClear_, Gtk::PACK_SHRINK);
    iconRow("block", *text, end);
  }

  // Colour.
  {
    auto* button = Gtk::manage(new Gtk::Button());
    button->set_relief(Gtk::RELIEF_NONE);
    button->add(colorLabel_);
    AppButton::moduleTextStyle(*button, sheetTasksTheme());
    button->signal_clicked().connect([this] { openColorPicker(); });
    iconRow("palette", *labelText(l10n.taskBgColor()), button);
  }

  // Tags.
  {
    tagChips_.set_selection_mode(Gtk::SELECTION_NONE);
    tagChips_.set_row_spacing(4);
    tagChips_.set_column_spacing(4);
    tagChips_.set_homogeneous(false);
    tagChips_.set_max_children_per_line(64);
    tagChips_.set_can_focus(false);
    auto* text = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    text->pack_start(*labelText(l10n.taskTags()), Gtk::PACK_SHRINK);
    text->pack_start(tagChips_, Gtk::PACK_SHRINK);
    auto* select = Gtk::manage(new Gtk::Button(l10n.taskTagSelect()));
    select->set_relief(Gtk::RELIEF_NONE);
    AppButton::moduleTextStyle(*select, sheetTasksTheme());
    select->signal_clicked().connect([this] { openTagPicker(); });
    iconRow("label", *text, select);
    connections_.push_back(services_.tasks.addListener([this] { refreshTags(); }));
  }

  // Assignee, for a task in a shared list.
  if (!shareMembers().empty()) {
    auto* text = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    text->pack_start(*labelText(l10n.taskAssignee()), Gtk::PACK_SHRINK);
    assigneeText_.set_xalign(0);
    assigneeText_.get_style_context()->add_class("dim-label");
    text->pack_start(assigneeText_, Gtk::PACK_SHRINK);
    auto* select = Gtk::manage(new Gtk::Button(l10n.taskAssigneeSelect()));
    select->set_relief(Gtk::RELIEF_NONE);
    AppButton::moduleTextStyle(*select, sheetTasksTheme());
    select->signal_clicked().connect([this] { openAssigneePicker(); });
    iconRow("person", *text, select);
  }

  // Project.
  {
    auto* text = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    text->pack_start(*labelText(l10n.project()), Gtk::PACK_SHRINK);
    projectName_.set_xalign(0);
    projectName_.get_style_context()->add_class("dim-label");
    text->pack_start(projectName_, Gtk::PACK_SHRINK);
    auto* select = Gtk::manage(new Gtk::Button(l10n.projectSelect()));
    select->set_relief(Gtk::RELIEF_NONE);
    AppButton::moduleTextStyle(*select, sheetTasksTheme());
    select->set_sensitive(services_.projects != nullptr);
    select->signal_clicked().connect([this] { openProjectPicker(); });
    iconRow("workspaces", *text, select);
    if (services_.projects)
      connections_.push_back(services_.projects->addListener([this] { refreshProject(); }));
  }

  // Subtasks.
  body_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  body_.pack_start(*labelText(l10n.taskSubtasks()), Gtk::PACK_SHRINK);
  subtaskRows_.set_selection_mode(Gtk::SELECTION_NONE);
  subtaskRows_.onReorder = [this](const std::string& id, int, int newIndex) {
    fields_.moveSubtask(id, static_cast<size_t>(std::max(newIndex, 0)));
  };
  body_.pack_start(subtaskRows_, Gtk::PACK_SHRINK);
  {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    subtaskInput_.set_placeholder_text(l10n.taskSubtaskHint());
    subtaskInput_.get_accessible()->set_name(l10n.taskSubtaskHint());
    subtaskInput_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
    auto add = [this] {
      if (fields_.addSubtaskFromInput(DateTime::now())) {
        subtaskInput_.set_text("");
        refreshSubtasks();
      }
    };
    subtaskInput_.signal_changed().connect(
        [this] { fields_.subtaskInput = subtaskInput_.get_text().raw(); });
    subtaskInput_.signal_activate().connect(add);
    auto* addButton = Gtk::manage(new Gtk::Button());
    sheetIconButton(*addButton, "add", 20, l10n.taskSubtaskHint());
    addButton->signal_clicked().connect(add);
    row->pack_start(subtaskInput_, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(*addButton, Gtk::PACK_SHRINK);
    body_.pack_start(*row, Gtk::PACK_SHRINK);
  }

  // Reminders.
  body_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  {
    auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    header->pack_start(*labelText(l10n.taskNotifications()), Gtk::PACK_EXPAND_WIDGET);
    auto* add = Gtk::manage(new Gtk::Button(l10n.taskAddNotification()));
    add->set_relief(Gtk::RELIEF_NONE);
    AppButton::moduleTextStyle(*add, sheetTasksTheme());
    add->signal_clicked().connect([this] { openReminderPickers(); });
    header->pack_end(*add, Gtk::PACK_SHRINK);
    body_.pack_start(*header, Gtk::PACK_SHRINK);
    body_.pack_start(reminderRows_, Gtk::PACK_SHRINK);
  }

  // Attachments.
  body_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  {
    auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    header->pack_start(*labelText(l10n.taskAttachments()), Gtk::PACK_EXPAND_WIDGET);
    auto* add = Gtk::manage(new Gtk::Button(l10n.taskAddAttachment()));
    add->set_relief(Gtk::RELIEF_NONE);
    AppButton::moduleTextStyle(*add, sheetTasksTheme());
    add->set_sensitive(services_.fileDialog != nullptr);
    add->signal_clicked().connect([this] { openFilePicker(); });
    header->pack_end(*add, Gtk::PACK_SHRINK);
    body_.pack_start(*header, Gtk::PACK_SHRINK);
    body_.pack_start(attachmentRows_, Gtk::PACK_SHRINK);
  }

  // Links, for a task that exists.
  if (task_ && services_.links) {
    linksSection_ = Gtk::manage(new ItemLinksSection(ItemLinksSectionParams{
        .links = services_.links,
        .navigation = services_.navigation,
        .catalog = services_.catalog,
        .module = AppModule::tasks,
        .itemId = task_->id,
        // Leaving through the frame keeps the edits, as every other way out does.
        .closeRoute = [this] { frame_->saveAndClose(); }}));
    body_.pack_start(*linksSection_, Gtk::PACK_SHRINK);
  }

  for (Gtk::Widget* field : std::initializer_list<Gtk::Widget*>{&title_, &notes_, &repeatDays_,
                                                                &estimate_, &subtaskInput_})
    styleDetailField(*field, sheetTasksTheme());
  show_all();
  refreshChip();
  refreshDueDate();
  refreshRepeatDays();
  refreshBlockedBy();
  refreshColor();
  refreshAssignee();
  refreshTags();
  refreshProject();
  refreshSubtasks();
  refreshReminders();
  refreshAttachments();
}

void TaskDetailSheet::openTemplates() {
  if (!services_.templates || !isNew() || (templateSheet_ && templateSheet_->isOpen())) return;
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
  importance_.set_active(static_cast<int>(filled.importance));
  repeat_.set_active(static_cast<int>(filled.repeat));
  repeatDays_.set_text(filled.repeatEveryDaysInput);
  estimate_.set_text(filled.estimateInput);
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
  title_.set_position(-1);
}

void TaskDetailSheet::takeDictatedNotes(const std::string& text) {
  notes_.get_buffer()->set_text(text);
}

void TaskDetailSheet::onTitleChanged() {
  fields_.title = title_.get_text().raw();
  if (!isNew()) return;
  ParsedDate parse = NaturalDate::parse(fields_.title, services_.catalog.language());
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

void TaskDetailSheet::refreshChip() {
  auto offered = suggestion();
  if (!offered) {
    chip_.hide();
    return;
  }
  const DateTime& date = *offered->date;
  chipLabel_.set_text(formatDueDateLabel(date, services_.catalog.language()));
  chip_.show();
}

void TaskDetailSheet::refreshDueDate() {
  dueLabel_.set_text(fields_.dueDate ? mediumDate(*fields_.dueDate, services_.catalog.language())
                                     : services_.catalog.l10n().taskNoDueDate());
  dueClear_.set_visible(fields_.dueDate.has_value());
  refreshChip();
}

void TaskDetailSheet::refreshRepeatDays() {
  repeatDaysRow_.set_visible(fields_.repeat == TaskRepeatInterval::custom);
}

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
  for (Gtk::Widget* child : tagChips_.get_children()) delete child;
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

void TaskDetailSheet::chooseAssignee(const std::string& email) {
  if (email.empty())
    fields_.assigneeEmail.reset();
  else
    fields_.assigneeEmail = email;
  refreshAssignee();
}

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
          row->add(*labelText(label));
          row->get_accessible()->set_name(label);
          row->signal_clicked().connect([&handle, email = email] { handle.close(email); });
          list->pack_start(*row, Gtk::PACK_SHRINK);
        }
        AppDialogParams dialog;
        dialog.title = l10n.taskAssigneeSelect();
        dialog.content = list;
        dialog.tabTheme = sheetTasksTheme();
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      [this, watch = alive_.watch()](std::optional<std::string> email) {
        if (email && watch && open()) chooseAssignee(*email);
      });
}

void TaskDetailSheet::refreshProject() {
  std::shared_ptr<const ProjectItem> project;
  if (services_.projects) project = services_.projects->projectById(fields_.projectId);
  projectName_.set_text(project ? project->name : services_.catalog.l10n().projectNone());
}

void TaskDetailSheet::refreshSubtasks() {
  std::vector<std::string> keys;
  for (const TaskSubtask& subtask : fields_.subtasks)
    if (!subtask.deletedAt) keys.push_back(subtask.id);
  for (auto it = subtaskWidgets_.begin(); it != subtaskWidgets_.end();)
    it = std::find(keys.begin(), keys.end(), it->first) == keys.end() ? subtaskWidgets_.erase(it)
                                                                      : std::next(it);
  auto create = [this](const std::string& id) -> Gtk::Widget* {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    auto* check = Gtk::manage(new Gtk::CheckButton());
    auto* text = labelText("");
    auto toggled = check->signal_toggled().connect([this, id] {
      for (auto& s : fields_.subtasks)
        if (s.id == id) s = s.copyWith({.completed = !s.completed, .updatedAt = DateTime::now()});
      refreshSubtasks();
    });
    auto* remove = Gtk::manage(new Gtk::Button());
    sheetIconButton(*remove, "close", 18, "");
    remove->signal_clicked().connect([this, id] {
      std::erase_if(fields_.subtasks, [&](const TaskSubtask& s) { return s.id == id; });
      Glib::signal_idle().connect_once([this, watch = alive_.watch()] {
        if (watch) refreshSubtasks();
      });
    });
    auto* handle = Gtk::manage(new Gtk::EventBox());
    handle->add(*Gtk::manage(new AppIcon("drag_handle", 20)));
    row->pack_start(*check, Gtk::PACK_SHRINK);
    row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    row->pack_end(*handle, Gtk::PACK_SHRINK);
    row->pack_end(*remove, Gtk::PACK_SHRINK);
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
      row.toggled.block();
      row.check->set_active(subtask.completed);
      row.toggled.unblock();
      row.check->get_accessible()->set_name(subtask.text);
      row.text->set_text(subtask.text);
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
  for (Gtk::Widget* child : reminderRows_.get_children()) delete child;
  const AppLocalizations& l10n = services_.catalog.l10n();
  std::string subtitle;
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
        *labelText(mediumDateTime(fields_.notifications[i], services_.catalog.language())),
        Gtk::PACK_SHRINK);
    if (!subtitle.empty())
      text->pack_start(*labelText(l10n.taskRepeat() + ": " + subtitle, true), Gtk::PACK_SHRINK);
    row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    auto* remove = Gtk::manage(new Gtk::Button());
    sheetIconButton(*remove, "close", 18, "");
    remove->signal_clicked().connect([this, i] {
      if (i < fields_.notifications.size())
        fields_.notifications.erase(fields_.notifications.begin() + static_cast<long>(i));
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
  for (Gtk::Widget* child : attachmentRows_.get_children()) delete child;
  const AppLocalizations& l10n = services_.catalog.l10n();
  for (size_t i = 0; i < fields_.attachments.size(); ++i) {
    const TaskAttachment& attachment = fields_.attachments[i];
    const bool here =
        picked_.contains(attachment.id) || services_.tasks.holdsAttachmentFile(attachment);
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    auto* openButton = Gtk::manage(new Gtk::Button());
    openButton->set_relief(Gtk::RELIEF_NONE);
    auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    inner->pack_start(*Gtk::manage(new AppIcon(here ? "insert_drive_file" : "cloud_download", 20)),
                      Gtk::PACK_SHRINK);
    auto* text = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    text->pack_start(*labelText(attachment.fileName), Gtk::PACK_SHRINK);
    std::string size = formatFileBytes(attachment.fileSize);
    if (!here) size += " · " + l10n.fileNotOnThisDevice();
    text->pack_start(*labelText(size, true), Gtk::PACK_SHRINK);
    inner->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    openButton->add(*inner);
    setAccessibleName(*openButton, attachment.fileName);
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

bool TaskDetailSheet::hasUnsavedChanges() const { return fields_.snapshot() != savedSnapshot_; }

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

void TaskDetailSheet::addAttachmentFile(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  const std::filesystem::path file(path);
  TaskAttachment attachment;
  attachment.id = newUuidV4();
  attachment.fileName = file.filename().string();
  attachment.filePath = path;
  attachment.fileSize = error ? 0 : static_cast<int64_t>(size);
  attachment.mimeType = mimeTypeForFileName(attachment.fileName);
  attachment.createdAt = DateTime::now();
  // Until the save takes it into managed storage, the file is where the user picked it.
  picked_.insert(attachment.id);
  fields_.attachments.push_back(std::move(attachment));
  refreshAttachments();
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
  if (key == 0)
    fields_.backgroundColorKey.reset();
  else
    fields_.backgroundColorKey = key;
  refreshColor();
}

void TaskDetailSheet::chooseBlockingTask(std::optional<std::string> taskId) {
  fields_.blockedByTaskId = std::move(taskId);
  refreshBlockedBy();
}

void TaskDetailSheet::openDueDatePicker() {
  const DateTime start = DateTime::local(2020, 1, 1);
  const DateTime end = DateTime::local(2099, 1, 1);
  DatePickerParams params;
  params.initial = fields_.dueDate.value_or(DateTime::now());
  params.first = fields_.dueDate && fields_.dueDate->isBefore(start) ? *fields_.dueDate : start;
  params.last =
      fields_.dueDate && fields_.dueDate->isAfter(end) ? fields_.dueDate->addCalendarDays(1) : end;
  params.tabTheme = sheetTasksTheme();
  showDatePickerDialog(*this, params, services_.catalog,
                       [this, watch = alive_.watch()](std::optional<DateTime> day) {
                         if (day && watch && open()) pickDueDay(*day);
                       });
}

void TaskDetailSheet::openReminderPickers() {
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
  params.tabTheme = sheetTasksTheme();
  showDatePickerDialog(*this, params, services_.catalog,
                       [this, watch = alive_.watch()](std::optional<DateTime> day) {
                         if (!day || !watch || !open()) return;
                         const DateTime at = DateTime::now();
                         showTimePickerDialog(
                             *this, TimeOfDay{at.hour(), at.minute()}, sheetTasksTheme(),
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
      sheetTasksTheme(),
      [this, watch = alive_.watch()](const std::string& id) {
        if (watch && fields_.projectId == id) chooseProject(std::nullopt);
      },
      [this, watch = alive_.watch()](std::optional<std::string> id) {
        if (watch && open()) chooseProject(std::move(id));
      });
}

void TaskDetailSheet::drawNotesHint(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto layout = notes_.create_pango_layout(services_.catalog.l10n().taskNotesHint());
  // Where the caret stands in the empty field.
  Gdk::Rectangle caret;
  notes_.get_iter_location(notes_.get_buffer()->begin(), caret);
  int left = 0, top = 0;
  notes_.buffer_to_window_coords(Gtk::TEXT_WINDOW_WIDGET, caret.get_x(), caret.get_y(), left, top);
  const int width = notes_.get_allocated_width() - left - notes_.get_right_margin();
  layout->set_width(std::max(0, width) * PANGO_SCALE);
  layout->set_wrap(Pango::WRAP_WORD_CHAR);
  const color::Argb hint = UiTheme::instance().theme().colorScheme.onSurfaceVariant;
  cr->save();
  setSourceArgb(cr, hint);
  cr->move_to(left, top);
  layout->show_in_cairo_context(cr);
  cr->restore();
}

void TaskDetailSheet::refreshColor() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  // The sheet wears the colour being chosen, not the one stored.
  if (auto* body = dynamic_cast<DetailDialogBody*>(get_parent()))
    body->setTintKey(fields_.backgroundColorKey);
  if (!fields_.backgroundColorKey) {
    colorLabel_.set_text(l10n.taskBgColorNone());
    return;
  }
  auto name = taskColorLabelForKey(colorNames(), static_cast<int>(*fields_.backgroundColorKey));
  colorLabel_.set_text(name && !name->empty() ? *name : l10n.taskBgColor());
}

CatalogLookup TaskDetailSheet::colorNames() const {
  return taskColorNames(services_.catalog.l10n());
}

void TaskDetailSheet::openColorPicker() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  TaskColorPickerTexts texts{l10n.taskBgColor(), l10n.taskBgColorNone(), l10n.dialogCancel(),
                             colorNames()};
  std::optional<int> current;
  if (fields_.backgroundColorKey) current = static_cast<int>(*fields_.backgroundColorKey);
  showTaskColorPickerDialog(*this, current, sheetTasksTheme(), texts,
                            [this, watch = alive_.watch()](std::optional<int> key) {
                              if (key && watch && open()) chooseColor(*key);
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
        dialog.tabTheme = sheetTasksTheme();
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
            row->add(*labelText(candidate->text));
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

void TaskDetailSheet::openFilePicker() {
  if (!services_.fileDialog) return;
  OpenFileOptions options;
  options.title = services_.catalog.l10n().taskAddAttachment();
  services_.fileDialog->openFiles(options,
                                  [this, watch = alive_.watch()](std::vector<std::string> paths) {
                                    if (paths.empty() || !watch || !open()) return;
                                    addAttachmentFile(paths.front());
                                  });
}

void TaskDetailSheet::openAttachment(const TaskAttachment& attachment) {
  if (picked_.contains(attachment.id)) return openFile(attachment.filePath);
  auto file = services_.tasks.lookupAttachmentFile(attachment);
  if (file && !file->path.empty()) return openFile(file->path);
  if (isNew() || attachment.storagePath.empty()) {
    showSnack(services_.catalog.l10n().documentsExternalOpenMissing());
    return;
  }
  downloadAttachment(attachment);
}

void TaskDetailSheet::downloadAttachment(const TaskAttachment& attachment) {
  // Signed out: nothing to download with, and nothing to say.
  auto session = services_.session ? services_.session() : std::nullopt;
  if (!session) return;
  showFileDownloadDialog(
      *this, attachment.fileName, sheetTasksTheme(), services_.catalog,
      [&tasks = services_.tasks, attachment, session, taskId = task_->id](
          DownloadCancellationTest isCancelled, DownloadProgress onProgress) {
        return tasks.ensureAttachmentAvailable(attachment, session->first, std::move(isCancelled),
                                               std::move(onProgress), taskId, session->second);
      },
      [this, watch = alive_.watch(), id = attachment.id](std::optional<LocalFile> file) {
        if (!watch.alive() || !file || file->path.empty() || !open()) return;
        // The store recorded where the file now lies; a save must keep that, not the old row.
        for (const auto& stored : services_.tasks.repository().getAllTasks()) {
          if (stored->id != task_->id) continue;
          for (const auto& fetched : stored->attachments)
            for (auto& shown : fields_.attachments)
              if (shown.id == id && fetched.id == id) shown.filePath = fetched.filePath;
        }
        refreshAttachments();
        openFile(file->path);
      });
}

void TaskDetailSheet::openFile(const std::string& path) {
  openLocalFile(*this, LocalFile{.path = path, .bytes = std::nullopt}, services_.catalog,
                services_.opener);
}

void TaskDetailSheet::save(std::function<void(DetailSheetSaveResult)> done) {
  if (saving_) return done(DetailSheetSaveResult::saved);
  if (trimmedText(fields_.title).empty()) return done(DetailSheetSaveResult::nothing);
  if (fields_.addSubtaskFromInput(DateTime::now())) {
    subtaskInput_.set_text("");
    refreshSubtasks();
  }
  if (fields_.repeat == TaskRepeatInterval::custom && !fields_.repeatEveryDays()) {
    showSnack(services_.catalog.l10n().taskRepeatCustomDaysRequired());
    return done(DetailSheetSaveResult::rejected);
  }
  if (!hasUnsavedChanges()) {
    if (open()) closeSheet();
    return done(DetailSheetSaveResult::saved);
  }
  saving_ = true;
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

void TaskDetailSheet::resetForNextTask() {
  title_.set_text("");
  fields_.title.clear();
  fields_.subtasks.clear();
  fields_.attachments.clear();
  lastParse_.reset();
  suggestionDismissed_ = false;
  saving_ = false;
  refreshSubtasks();
  refreshAttachments();
  refreshChip();
  savedSnapshot_ = fields_.snapshot();
  title_.grab_focus();
}

}  // namespace quorvel::ui
