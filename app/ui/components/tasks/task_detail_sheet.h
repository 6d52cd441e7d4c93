#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/common/async/task.h"
#include "app/defines/task_colors.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/detail_sheet_frame.h"
#include "app/ui/components/common/reorderable_list.h"
#include "app/ui/components/sheets/item_links_section.h"
#include "app/ui/components/sheets/project_picker_dialog.h"
#include "app/ui/components/tasks/task_detail_state.h"

namespace quorvel {
class FileDialogFacade;
class LinksProvider;
class NavigationProvider;
class ProjectsProvider;
class TemplatesProvider;
class UrlOpenerFacade;
class TasksProvider;
}  // namespace quorvel

namespace quorvel::ui {

class ItemSheetPickers;

struct TaskDetailServices {
  TasksProvider& tasks;
  const CatalogHolder& catalog;
  ProjectsProvider* projects = nullptr;
  // Attachments are picked with the file dialog and handed to the desktop's default application.
  std::shared_ptr<FileDialogFacade> fileDialog = nullptr;
  std::shared_ptr<UrlOpenerFacade> opener = nullptr;
  // The links section of an existing task; a tapped link opens through the navigation holder.
  LinksProvider* links = nullptr;
  NavigationProvider* navigation = nullptr;
  // The templates of a new task.
  TemplatesProvider* templates = nullptr;
  // The session a download of an attachment uses: the access token and its type; none when
  // signed out.
  std::function<std::optional<std::pair<std::string, std::string>>()> session = {};
  // Dictation into the title or the notes: starts listening from the field's trimmed text and
  // hands back the field's new text; none where the desktop has no speech recognition (then no
  // dictation button shows).
  std::function<void(std::string current, std::function<void(const std::string&)> onText)> dictate =
      {};
  // A project deleted from the sheet's picker is first removed from every module's items.
  std::vector<ProjectReferenceClearer> projectClearers = {};
  // Asked, and awaited, before the pickers of a new reminder open; its answer stops nothing.
  std::function<Task<bool>()> requestNotificationPermission = {};
};

// The one place where a task is created and all its fields are edited. Saves when it closes;
// a long press on its close button discards. A new task needs the id of its list.
class TaskDetailSheet : public Gtk::Box {
 public:
  // Opens the sheet over `context`; `onClosed` runs once it has gone.
  static std::shared_ptr<DialogHandle<bool>> show(Gtk::Widget& context, TaskDetailServices services,
                                                  TaskPtr task, std::optional<std::string> listId,
                                                  std::function<void()> onClosed = {});

  TaskDetailSheet(TaskDetailServices services, TaskPtr task, std::string listId,
                  DialogHandle<bool>& handle, std::shared_ptr<DetailSheetFrame> frame);
  ~TaskDetailSheet() override;

  bool isNew() const { return !task_; }
  bool hasUnsavedChanges() const;
  void save(std::function<void(DetailSheetSaveResult)> done,
            DetailSheetSaveMoment moment = DetailSheetSaveMoment::leaving);
  const TaskDetailFields& fields() const { return fields_; }
  std::optional<ParsedDate> suggestion() const;
  bool saving() const { return saving_; }

  // What the file dialog answers: appends the file as a new attachment (not yet copied).
  void addAttachmentFile(const std::string& path);
  // Sets the due day, keeping the time of day of the previous due date (00:00 without one).
  void pickDueDay(const DateTime& day);
  void addReminder(const DateTime& at);
  // Fills the form from a saved template (a new task only), as picking it in the template sheet.
  void applyTemplate(const std::string& templateId);
  void openTemplates();
  // What dictation delivers replaces the field's text (the caret goes to its end).
  void takeDictatedTitle(const std::string& text);
  void takeDictatedNotes(const std::string& text);

  // The widgets, for keyboard paths and tests.
  Gtk::Entry& titleField() { return title_; }
  Gtk::TextView& notesField() { return notes_; }
  // Whether the notes field last drew its hint (it does while it is empty).
  Gtk::Entry& subtaskField() { return subtaskInput_; }
  Gtk::Widget& suggestionChip() { return chip_; }
  Gtk::Button& dismissSuggestionButton() { return chipDismiss_; }
  Gtk::ComboBoxText& importanceChoice() { return importance_; }
  Gtk::ComboBoxText& repeatChoice() { return repeat_; }
  Gtk::Entry& repeatDaysField() { return repeatDays_; }
  Gtk::Entry& estimateField() { return estimate_; }
  ReorderableList& subtaskRows() { return subtaskRows_; }
  Gtk::Box& reminderRows() { return reminderRows_; }
  Gtk::FlowBox& tagChips() { return tagChips_; }
  Gtk::Label& dueDateLabel() { return dueLabel_; }
  AppIcon& importanceFlag() { return *importanceFlag_; }
  Gtk::Label& projectLabel() { return projectName_; }
  DetailSheetCloseButton& closeButton() { return *closeButton_; }
  Gtk::CheckButton& multipleAddCheck() { return multiple_; }
  // None for a new task or without links holder.
  ItemLinksSection* linksSection() { return linksSection_; }
  Gtk::Button* templatesButton() { return templatesButton_; }

  // The answers of the pickers (the buttons open them and pass the answer here).
  void chooseProject(std::optional<std::string> projectId);
  void chooseTags(std::vector<std::string> tagIds);
  void chooseColor(int key);
  void chooseBlockingTask(std::optional<std::string> taskId);
  // An empty e-mail: nobody.
  void chooseAssignee(const std::string& email);
  // The members of the task's list when it is shared; empty otherwise (no assignee row).
  std::vector<std::string> shareMembers() const;

 private:
  void build();
  Gtk::Box& iconRow(const char* icon, Gtk::Widget& title, Gtk::Widget* end = nullptr);
  void onTitleChanged();
  void refreshChip();
  void refreshDueDate();
  void refreshRepeatDays();
  void refreshSubtasks();
  void refreshReminders();
  void refreshAttachments();
  void refreshTags();
  void refreshProject();
  void refreshAssignee();
  void openAssigneePicker();
  void refreshColor();
  void refreshBlockedBy();
  void resetForNextTask();
  void closeSheet();
  bool open() const;
  void showSnack(const std::string& text);
  void openDueDatePicker();
  void openReminderPickers();
  Task<void> addReminderAfterPermission(AliveToken::Watch watch);
  void openReminderDatePicker();
  void openTagPicker();
  void openProjectPicker();
  void openColorPicker();
  void openBlockingPicker();
  // The shared pickers, answering while this sheet is open.
  ItemSheetPickers pickers();
  void openFilePicker();
  void openAttachment(const TaskAttachment& attachment);
  void downloadAttachment(const TaskAttachment& attachment);
  void openFile(const std::string& path);
  void fillWidgetsFromFields();

  TaskDetailServices services_;
  TaskPtr task_;
  std::string listId_;
  std::weak_ptr<DialogHandle<bool>> handle_;
  std::shared_ptr<DetailSheetFrame> frame_;
  TaskDetailFields fields_;
  std::vector<std::string> savedSnapshot_;
  std::optional<ParsedDate> lastParse_;
  bool suggestionDismissed_ = false;
  bool saving_ = false;
  bool filling_ = false;

  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label heading_;
  Gtk::CheckButton multiple_;
  DetailSheetCloseButton* closeButton_ = nullptr;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Entry title_;
  Gtk::Box chip_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label chipLabel_;
  Gtk::Button chipDismiss_;
  Gtk::TextView notes_;
  Gtk::Label dueLabel_;
  Gtk::Button dueClear_;
  Gtk::ComboBoxText importance_;
  AppIcon* importanceFlag_ = nullptr;
  Gtk::ComboBoxText repeat_;
  Gtk::Box repeatDaysRow_{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Entry repeatDays_;
  Gtk::Entry estimate_;
  Gtk::Label blockedText_;
  Gtk::Button blockedChoose_;
  Gtk::Button blockedClear_;
  Gtk::Label colorLabel_;
  // Attachments picked in this sheet: their paths are the user's own picks, not stored paths.
  std::set<std::string> picked_;
  Gtk::FlowBox tagChips_;
  Gtk::Label projectName_;
  Gtk::Label assigneeText_;
  ReorderableList subtaskRows_;
  struct SubtaskRow {
    Gtk::CheckButton* check;
    Gtk::Label* text;
    sigc::connection toggled;
  };
  std::map<std::string, SubtaskRow> subtaskWidgets_;
  Gtk::Entry subtaskInput_;
  Gtk::Box reminderRows_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box attachmentRows_{Gtk::ORIENTATION_VERTICAL, 0};
  ItemLinksSection* linksSection_ = nullptr;
  Gtk::Button* templatesButton_ = nullptr;
  std::shared_ptr<DialogHandle<std::string>> templateSheet_;
  std::vector<sigc::connection> connections_;
  AliveToken alive_;
  std::function<void()> onDestroyed_;
};

}  // namespace quorvel::ui
