#pragma once

#include <gtkmm.h>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/async/task.h"
#include "app/common/natural_date/natural_date.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel {
class AppSettingsProvider;
class EventsProvider;
class NotesProvider;
class TasksProvider;
}  // namespace quorvel

namespace quorvel::ui {

enum class CaptureTarget { task, note, event, scratchpad };

struct QuickCaptureServices {
  const CatalogHolder& catalog;
  // The last selected module decides the target at opening.
  const AppSettingsProvider& settings;
  // A holder that is none has nowhere to put a line: saving there fails like a missing list.
  TasksProvider* tasks = nullptr;
  NotesProvider* notes = nullptr;
  EventsProvider* events = nullptr;
  // Appends a text block to the scratchpad's current page and answers whether one was added;
  // none: there is no scratchpad and its choice is absent.
  std::function<Task<bool>(std::string text)> addToScratchpad = {};
};

// One line typed and dropped into a module as a task, a note, an event or a scratchpad text; a
// date phrase in it becomes the task's due date or the event's start.
class QuickCaptureSheet : public Gtk::Box {
 public:
  // Opens the sheet at the bottom of the overlay of `context`; `onClosed` runs once it has gone.
  static std::shared_ptr<DialogHandle<bool>> show(Gtk::Widget& context,
                                                  QuickCaptureServices services,
                                                  std::function<void()> onClosed = {});

  QuickCaptureSheet(QuickCaptureServices services, DialogHandle<bool>& handle);
  ~QuickCaptureSheet() override;

  CaptureTarget target() const { return target_; }
  void setTarget(CaptureTarget target);
  const ParsedDate& parsed() const { return parsed_; }
  bool saving() const { return saving_; }
  bool saveAllowed() const;
  // Saves when allowed (the save button and Enter).
  void save();

  // The widgets, for keyboard paths and tests.
  Gtk::Entry& field() { return field_; }
  Gtk::Widget& dateLine() { return dateLine_; }
  Gtk::Label& dateLabel() { return dateLabel_; }
  // None for the scratchpad while there is none.
  Gtk::ToggleButton* targetChoice(CaptureTarget target);
  Gtk::Label& eventNeedsTime() { return eventNeedsTime_; }
  Gtk::Widget& savedLine() { return savedLine_; }
  Gtk::Label& savedLabel() { return savedLabel_; }
  Gtk::CheckButton& multipleAdd() { return multipleAdd_; }
  AppButton& saveButton() { return saveButton_; }

 private:
  void textChanged();
  void refresh();
  void finish(CaptureTarget target, bool created, std::exception_ptr failure);

  QuickCaptureServices services_;
  std::weak_ptr<DialogHandle<bool>> handle_;
  CaptureTarget target_ = CaptureTarget::task;
  ParsedDate parsed_;
  bool saving_ = false;
  // The target of the last line saved while adding several; shown until the next key.
  std::optional<CaptureTarget> savedTarget_;
  bool refreshing_ = false;

  Gtk::Label title_;
  Gtk::Entry field_;
  Gtk::Box dateLine_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label dateLabel_;
  Gtk::Box choices_{Gtk::ORIENTATION_HORIZONTAL, 6};
  std::array<std::unique_ptr<Gtk::ToggleButton>, 4> targets_;
  Gtk::Label eventNeedsTime_;
  Gtk::Box savedLine_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label savedLabel_;
  Gtk::Box actionRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::CheckButton multipleAdd_;
  AppButton saveButton_;
  AliveToken alive_;
};

// The target a sheet opens on for the stored last selected module: documents and unknown values
// count as tasks, and so does the scratchpad while there is none.
CaptureTarget captureTargetForModule(int lastSelectedModule, bool scratchpadAvailable);

}  // namespace quorvel::ui
