#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/providers/events/events_provider.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/detail_sheet_frame.h"
#include "app/ui/components/events/event_editor_state.h"
#include "app/ui/components/sheets/project_picker_dialog.h"

namespace quorvel {
class ProjectsProvider;
}

namespace quorvel::ui {

class ItemSheetPickers;

struct EventEditorServices {
  EventsProvider& events;
  const CatalogHolder& catalog;
  ProjectsProvider* projects = nullptr;
  // After a save was stored, also when the sheet has closed meanwhile (task blocks follow it).
  std::function<void(const StoredEvent&)> afterSave = {};
  // A project deleted from the editor's picker is first removed from every module's items.
  std::vector<ProjectReferenceClearer> projectClearers = {};
};

// What a new event starts with; all absent: now, for an hour.
struct EventEditorSeed {
  std::optional<DateTime> start;
  std::optional<DateTime> end;
  bool allDay = false;
};

// The one place where an event is created, edited, deleted, or (imported from a read-only
// calendar) looked at. Saves when it closes; a long press on its close button discards.
class EventEditorSheet : public Gtk::Box {
 public:
  // Opens the sheet over `context` for `event`, or for a new event from `seed` when none.
  static std::shared_ptr<DialogHandle<bool>> show(Gtk::Widget& context,
                                                  EventEditorServices services, StoredEvent event,
                                                  EventEditorSeed seed = {},
                                                  std::function<void()> onClosed = {});

  EventEditorSheet(EventEditorServices services, StoredEvent event, const EventEditorSeed& seed,
                   DialogHandle<bool>& handle, std::shared_ptr<DetailSheetFrame> frame);
  ~EventEditorSheet() override;

  bool isEditing() const { return event_ != nullptr; }
  bool isReadOnly() const;
  bool hasUnsavedChanges() const;
  bool saving() const { return saving_; }
  const EventEditorFields& fields() const { return fields_; }
  const std::vector<EventTarget>& targets() const { return targets_; }
  void save(std::function<void(DetailSheetSaveResult)> done,
            DetailSheetSaveMoment moment = DetailSheetSaveMoment::leaving);

  // The answers of the pickers and controls (the buttons open them and pass the answer here).
  void pickStart(const DateTime& picked);
  void pickEnd(const DateTime& picked);
  void chooseTags(std::vector<std::string> tagIds);
  void chooseProject(std::optional<std::string> projectId);
  void chooseColor(int key);
  void chooseTarget(const std::string& targetId);
  // Deletes after the confirmation said yes; the sheet closes, or says why it could not.
  void deleteConfirmed();

  // The widgets, for keyboard paths and tests.
  Gtk::Label& heading() { return heading_; }
  Gtk::Entry& nameField() { return name_; }
  Gtk::Entry& summaryField() { return summary_; }
  Gtk::TextView& descriptionField() { return description_; }
  Gtk::Entry& meetingUrlField() { return meetingUrl_; }
  Gtk::Entry& participantField() { return participantInput_; }
  Gtk::Button& participantAddButton() { return participantAdd_; }
  Gtk::FlowBox& participantChips() { return participantChips_; }
  Gtk::Switch& allDaySwitch() { return allDay_; }
  Gtk::Button& startButton() { return startButton_; }
  Gtk::Button& endButton() { return endButton_; }
  Gtk::ComboBoxText& targetChoice() { return targetChoice_; }
  Gtk::Label& calendarLine() { return calendarLine_; }
  Gtk::FlowBox& reminderChips() { return reminderChips_; }
  Gtk::FlowBox& tagChips() { return tagChips_; }
  Gtk::Button& tagButton() { return tagButton_; }
  Gtk::Button& projectButton() { return projectButton_; }
  Gtk::Widget& colorRow() { return colorRow_; }
  Gtk::Label& colorLabel() { return colorLabel_; }
  Gtk::Button& deleteButton() { return deleteButton_; }
  DetailSheetCloseButton* closeButton() { return closeButton_; }
  Gtk::Button& plainCloseButton() { return plainClose_; }
  Gtk::ToggleButton& reminderChip(int64_t minutes);

 private:
  void build();
  Gtk::Label& heading(const std::string& text);
  void refreshTarget();
  void refreshDates();
  void refreshParticipants();
  void refreshReminders();
  void refreshTags();
  void refreshProject();
  void refreshColor();
  void refreshTint();
  std::string calendarLabel() const;
  std::string formatDate(const DateTime& date, bool withTime) const;
  void addParticipant();
  void openStartPicker();
  void openEndPicker();
  void openDateTimePicker(const DateTime& current, std::function<void(DateTime)> chosen);
  void openTagPicker();
  void openProjectPicker();
  void openColorPicker();
  // The shared pickers, answering while this sheet is open.
  ItemSheetPickers pickers();
  void askDelete();
  void closeSheet();
  // While a write runs: the target list and delete are off, and another save is refused.
  void setSaving(bool saving);
  bool open() const;
  void showSnack(const std::string& text);

  EventEditorServices services_;
  StoredEvent event_;
  std::weak_ptr<DialogHandle<bool>> handle_;
  std::shared_ptr<DetailSheetFrame> frame_;
  EventEditorFields fields_;
  std::vector<std::string> savedSnapshot_;
  std::vector<EventTarget> targets_;
  bool saving_ = false;
  bool filling_ = false;

  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label heading_;
  DetailSheetCloseButton* closeButton_ = nullptr;
  Gtk::Button plainClose_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::ComboBoxText targetChoice_;
  Gtk::Label calendarLine_;
  Gtk::Label targetSubtitle_;
  Gtk::Entry name_;
  Gtk::Entry summary_;
  Gtk::TextView description_;
  Gtk::Switch allDay_;
  Gtk::Button startButton_;
  Gtk::Button endButton_;
  Gtk::Entry meetingUrl_;
  Gtk::FlowBox participantChips_;
  Gtk::Entry participantInput_;
  Gtk::Button participantAdd_;
  Gtk::FlowBox reminderChips_;
  std::vector<std::pair<int64_t, Gtk::ToggleButton*>> reminderButtons_;
  Gtk::Button tagButton_;
  Gtk::FlowBox tagChips_;
  Gtk::Button projectButton_;
  Gtk::Button colorRow_;
  Gtk::Label colorLabel_;
  Gtk::DrawingArea colorSwatch_;
  Gtk::Button deleteButton_;
  DetailDialogBody* tintBody_ = nullptr;
  std::vector<sigc::connection> connections_;
  AliveToken alive_;
  std::function<void()> onDestroyed_;
};

}  // namespace quorvel::ui
