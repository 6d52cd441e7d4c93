// The task sheet's widgets, laid out once when it opens.
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/tasks/task_detail_sheet.h"

#include <algorithm>

#include "app/defines/task_colors.h"
#include "app/providers/projects_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/field_hints.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/sheet_sections.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/template_sheet.h"
#include "app/ui/components/tasks/task_detail_sheet_parts.h"

namespace quorvel::ui {

// Builds the task sheet's form and ties its widgets to fields_, the draft that holds what the user
// enters. build() packs the header and then the fields into body_, many of them through iconRow(),
// which puts an icon first, the title widget in the stretching middle and an optional control at
// the end. Text and choice widgets are filled from fields_ before their change handlers are
// connected, and later edits flow back through those handlers. Buttons open the picker methods or
// change the draft directly, and the refresh methods redraw what depends on it. They run for the
// first time at the end of build(), once the widgets are in place.
Gtk::Box& TaskDetailSheet::iconRow(const char* icon, Gtk::Widget& title, Gtk::Widget* end) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  row->pack_start(*Gtk::manage(new AppIcon(icon, 22)), Gtk::PACK_SHRINK);
  row->pack_start(title, Gtk::PACK_EXPAND_WIDGET);
  if (end) row->pack_end(*end, Gtk::PACK_SHRINK);
  body_.pack_start(*row, Gtk::PACK_SHRINK);
  return *row;
}

// Needs fields_ to be loaded already, since the widgets take their first values from it. It must
// run only once: the member widgets are packed here, and GTK refuses to pack a widget that already
// has a parent.
void TaskDetailSheet::build() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  set_name("__task_detail_sheet__");

  // Header.
  heading_.set_text(isNew() ? l10n.taskNew() : l10n.taskEdit());
  heading_.set_xalign(0);
  heading_.get_style_context()->add_class("app-dialog-title");
  header_.pack_start(heading_, Gtk::PACK_EXPAND_WIDGET);
  // The check for adding several tasks is packed only for a new task; when an existing task is
  // edited, multiple_ stays without a parent and is not shown.
  if (isNew()) {
    multiple_.set_label(l10n.taskMultipleAdd());
    header_.pack_start(multiple_, Gtk::PACK_SHRINK);
  }
  // pack_end fills from the outer edge inwards, so the close button goes in first to stay
  // outermost, with the templates button beside it.
  closeButton_ = Gtk::manage(new DetailSheetCloseButton(frame_));
  header_.pack_end(*closeButton_, Gtk::PACK_SHRINK);
  // templatesButton_ stays null for an existing task or without a templates provider, so users of
  // templatesButton() must test it.
  if (isNew() && services_.templates) {
    templatesButton_ = makeTemplateHeaderButton(services_.catalog, [this] { openTemplates(); });
    header_.pack_end(*templatesButton_, Gtk::PACK_SHRINK);
  }
  packSheetHeader(*this, header_);
  // saving_ drops as soon as the frame is no longer busy. If the sheet is still open after a save,
  // Enter in the title works again, because its handler tests this flag.
  connections_.push_back(frame_->signalBusyChanged().connect([this] {
    if (!frame_->busy() && saving_) saving_ = false;
  }));

  packSheetFields(*this, scroller_, body_);

  // Title.
  title_.set_text(fields_.title);
  title_.set_placeholder_text(l10n.taskTextHint());
  title_.get_accessible()->set_name(l10n.taskTextHint());
  title_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  title_.signal_changed().connect([this] { onTitleChanged(); });
  // Enter in the title saves and closes through the frame, and is ignored while a save is running
  // so that it cannot start a second one.
  title_.signal_activate().connect([this] {
    if (!saving_) frame_->saveAndClose();
  });
  // The button exists only when a dictate function was given, so its click handler can call that
  // function without testing it again.
  if (services_.dictate) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    row->pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
    auto* mic = Gtk::manage(new Gtk::Button());
    sheetIconButton(*mic, "mic", 20, l10n.dictation());
    // Dictated text can arrive after the sheet has been destroyed. The inner callback therefore
    // carries a watch and touches this only while the watch reports the sheet alive.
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
  sheetIconButton(chipDismiss_, "cancel", 16, l10n.taskDateSuggestionDismiss());
  // The flag is set before the redraw, so that refreshChip() already sees the suggestion as
  // dismissed.
  chipDismiss_.signal_clicked().connect([this] {
    suggestionDismissed_ = true;
    refreshChip();
  });
  chip_.pack_start(chipDismiss_, Gtk::PACK_SHRINK);
  chip_.set_halign(Gtk::ALIGN_START);
  // The children are shown one level down first, because set_no_show_all makes the later
  // show_all() skip the chip together with its contents. Without this step the chip would appear
  // empty once it is made visible.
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
  notes_.get_buffer()->signal_changed().connect(
      [this] { fields_.notes = task_sheet::textOf(notes_); });
  setTextViewHint(notes_, l10n.taskNotesHint());
  // Same arrangement as for the title, but the button is aligned to the top so that it stays by
  // the first line when the notes grow.
  if (services_.dictate) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    row->pack_start(notes_, Gtk::PACK_EXPAND_WIDGET);
    auto* mic = Gtk::manage(new Gtk::Button());
    sheetIconButton(*mic, "mic", 20, l10n.dictation());
    mic->set_valign(Gtk::ALIGN_START);
    mic->signal_clicked().connect([this, watch = alive_.watch()] {
      services_.dictate(trimmedText(task_sheet::textOf(notes_)),
                        [this, watch](const std::string& text) {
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
  // The icon inside must be shown before the button is excluded from show_all(); after that only
  // the button's own visibility has to change.
  dueClear_.show_all_children();
  dueClear_.set_no_show_all(true);
  // Clearing empties the whole due date in the draft, day and time together. The task itself is
  // not touched here.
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
  // The enum value is used as the row number, so the labels above must stay in the order of
  // TaskImportance. The row with index 2, for instance, is the medium label and is read back as
  // the enum value 2.
  importance_.set_active(static_cast<int>(fields_.importance));
  importance_.get_accessible()->set_name(l10n.taskImportance());
  // GTK reports row -1 when nothing is active; the test keeps that from being cast to an
  // importance. The handler also uses importanceFlag_, which is set only below, so nothing may
  // change the choice before then.
  importance_.signal_changed().connect([this] {
    if (importance_.get_active_row_number() >= 0)
      fields_.importance = static_cast<TaskImportance>(importance_.get_active_row_number());
    importanceFlag_->setIconColor(importanceFlagColor(fields_.importance));
  });
  Gtk::Box& importanceRow = iconRow("flag", *sheetLabel(l10n.taskImportance()), &importance_);
  // iconRow() packs its icon first, so the front child is the flag. If that order changed, the
  // cast would give null and the next line would dereference it.
  importanceFlag_ = dynamic_cast<AppIcon*>(importanceRow.get_children().front());
  importanceFlag_->setIconColor(importanceFlagColor(fields_.importance));

  // Repeat and its days.
  for (const std::string& label :
       {l10n.taskRepeatNone(), l10n.taskRepeatDaily(), l10n.taskRepeatWeekly(),
        l10n.taskRepeatMonthly(), l10n.taskRepeatYearly(), l10n.taskRepeatCustom()})
    repeat_.append(label);
  // Here too the row number is the enum value: the labels must follow the order of
  // TaskRepeatInterval, from index 0 for no repeat to index 5 for the custom one.
  repeat_.set_active(static_cast<int>(fields_.repeat));
  repeat_.get_accessible()->set_name(l10n.taskRepeat());
  // The new interval is stored before the two refreshes, which redraw the day count row and the
  // reminders from the draft.
  repeat_.signal_changed().connect([this] {
    if (repeat_.get_active_row_number() < 0) return;
    fields_.repeat = static_cast<TaskRepeatInterval>(repeat_.get_active_row_number());
    refreshRepeatDays();
    refreshReminders();
  });
  iconRow("repeat", *sheetLabel(l10n.taskRepeat()), &repeat_);
  repeatDays_.set_text(fields_.repeatEveryDaysInput);
  repeatDays_.set_placeholder_text("3");
  repeatDays_.set_width_chars(5);
  // The digits purpose is only a hint to input methods and filters nothing. The draft therefore
  // keeps the raw text, which may be empty or hold other characters.
  repeatDays_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  repeatDays_.get_accessible()->set_name(l10n.taskRepeatEveryDaysSuffix());
  repeatDays_.signal_changed().connect(
      [this] { fields_.repeatEveryDaysInput = repeatDays_.get_text().raw(); });
  repeatDaysRow_.set_margin_start(40);
  repeatDaysRow_.pack_start(repeatDays_, Gtk::PACK_SHRINK);
  repeatDaysRow_.pack_start(*sheetLabel(l10n.taskRepeatEveryDaysSuffix()), Gtk::PACK_SHRINK);
  // Contents first, then the exclusion from show_all(), as with the chip; refreshRepeatDays() is
  // left to decide whether the row is seen.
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
  // As with the repeat days, the text is stored as typed and no number is made of it at this
  // point.
  estimate_.signal_changed().connect(
      [this] { fields_.estimateInput = estimate_.get_text().raw(); });
  iconRow("timer", *sheetLabel(l10n.taskEstimate()), &estimate_);

  // Blocked by.
  {
    auto* text = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    text->pack_start(*sheetLabel(l10n.taskBlockedBy()), Gtk::PACK_SHRINK);
    ellipsizeEnd(blockedText_);
    blockedText_.get_style_context()->add_class("dim-label");
    text->pack_start(blockedText_, Gtk::PACK_SHRINK);
    auto* end = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    blockedChoose_.set_label(l10n.taskBlockedByChoose());
    sheetTextButton(blockedChoose_, task_sheet::theme());
    blockedChoose_.signal_clicked().connect([this] { openBlockingPicker(); });
    sheetIconButton(blockedClear_, "close", 18, l10n.taskBlockedByClear());
    // An empty optional is how chooseBlockingTask() is told that no task blocks this one.
    blockedClear_.signal_clicked().connect([this] { chooseBlockingTask(std::nullopt); });
    blockedClear_.show_all_children();
    // Both buttons are kept out of show_all(), so that it does not reveal the two together; their
    // visibility is left to refreshBlockedBy().
    blockedChoose_.set_no_show_all(true);
    blockedClear_.set_no_show_all(true);
    end->pack_start(blockedChoose_, Gtk::PACK_SHRINK);
    end->pack_start(blockedClear_, Gtk::PACK_SHRINK);
    iconRow("block", *text, end);
  }

  // Colour.
  {
    auto* button = Gtk::manage(new Gtk::Button());
    button->add(colorLabel_);
    sheetTextButton(*button, task_sheet::theme());
    button->signal_clicked().connect([this] { openColorPicker(); });
    iconRow("palette", *sheetLabel(l10n.taskBgColor()), button);
  }

  // Tags.
  {
    tagChips_.set_selection_mode(Gtk::SELECTION_NONE);
    tagChips_.set_row_spacing(4);
    tagChips_.set_column_spacing(4);
    tagChips_.set_homogeneous(false);
    // A FlowBox starts a new line after seven children by default. The higher limit lets the
    // available width decide where the chips wrap.
    tagChips_.set_max_children_per_line(64);
    tagChips_.set_can_focus(false);
    auto* text = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    text->pack_start(*sheetLabel(l10n.taskTags()), Gtk::PACK_SHRINK);
    text->pack_start(tagChips_, Gtk::PACK_SHRINK);
    auto* select = Gtk::manage(new Gtk::Button(l10n.taskTagSelect()));
    sheetTextButton(*select, task_sheet::theme());
    select->signal_clicked().connect([this] { openTagPicker(); });
    iconRow("label", *text, select);
    // Tags can change in the provider while the sheet is open, and the listener redraws the chips
    // then. The provider is not owned by the sheet, so the connection is kept in connections_.
    connections_.push_back(services_.tasks.addListener([this] { refreshTags(); }));
  }

  // Assignee, for a task in a shared list.
  if (!shareMembers().empty()) {
    auto* text = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    text->pack_start(*sheetLabel(l10n.taskAssignee()), Gtk::PACK_SHRINK);
    assigneeText_.set_xalign(0);
    assigneeText_.get_style_context()->add_class("dim-label");
    text->pack_start(assigneeText_, Gtk::PACK_SHRINK);
    auto* select = Gtk::manage(new Gtk::Button(l10n.taskAssigneeSelect()));
    sheetTextButton(*select, task_sheet::theme());
    select->signal_clicked().connect([this] { openAssigneePicker(); });
    iconRow("person", *text, select);
  }

  // Project.
  {
    auto* text = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    text->pack_start(*sheetLabel(l10n.project()), Gtk::PACK_SHRINK);
    projectName_.set_xalign(0);
    projectName_.get_style_context()->add_class("dim-label");
    text->pack_start(projectName_, Gtk::PACK_SHRINK);
    auto* select = Gtk::manage(new Gtk::Button(l10n.projectSelect()));
    sheetTextButton(*select, task_sheet::theme());
    // Without a projects provider the row stays visible but its button is disabled, and no
    // listener is registered.
    select->set_sensitive(services_.projects != nullptr);
    select->signal_clicked().connect([this] { openProjectPicker(); });
    iconRow("workspaces", *text, select);
    if (services_.projects)
      connections_.push_back(services_.projects->addListener([this] { refreshProject(); }));
  }

  // Subtasks.
  body_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  body_.pack_start(*sheetLabel(l10n.taskSubtasks()), Gtk::PACK_SHRINK);
  subtaskRows_.set_selection_mode(Gtk::SELECTION_NONE);
  // A drop changes only the order in the draft. The index is raised to at least 0 before the cast,
  // since -1 would otherwise turn into a huge size_t.
  subtaskRows_.onReorder = [this](const std::string& id, int, int newIndex) {
    fields_.moveSubtask(id, static_cast<size_t>(std::max(newIndex, 0)));
  };
  body_.pack_start(subtaskRows_, Gtk::PACK_SHRINK);
  {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    subtaskInput_.set_placeholder_text(l10n.taskSubtaskHint());
    subtaskInput_.get_accessible()->set_name(l10n.taskSubtaskHint());
    subtaskInput_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
    // The text comes from fields_.subtaskInput, which the changed handler below keeps up to date.
    // If nothing was added, the entry keeps its text. After an addition, set_text("") fires that
    // same handler and so empties the draft's input too. The lambda captures only this, so Enter
    // and the button can each hold a copy after build() returns.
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
    header->pack_start(*sheetLabel(l10n.taskNotifications()), Gtk::PACK_EXPAND_WIDGET);
    auto* add = Gtk::manage(new Gtk::Button(l10n.taskAddNotification()));
    sheetTextButton(*add, task_sheet::theme());
    add->signal_clicked().connect([this] { openReminderPickers(); });
    header->pack_end(*add, Gtk::PACK_SHRINK);
    body_.pack_start(*header, Gtk::PACK_SHRINK);
    body_.pack_start(reminderRows_, Gtk::PACK_SHRINK);
  }

  // Attachments.
  body_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  {
    auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    header->pack_start(*sheetLabel(l10n.taskAttachments()), Gtk::PACK_EXPAND_WIDGET);
    auto* add = Gtk::manage(new Gtk::Button(l10n.taskAddAttachment()));
    sheetTextButton(*add, task_sheet::theme());
    // The picker needs the file dialog service, so the button is disabled when there is none.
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
    styleDetailField(*field, task_sheet::theme());
  // show_all() passes over the widgets marked above, such as the chip, the clear buttons and the
  // repeat days row. The refresh calls that follow settle those and fill in the texts and lists.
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

}  // namespace quorvel::ui
