#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/l10n/catalog_holder.h"
#include "app/providers/portability/task_import_flow.h"
#include "app/repositories/portability/account_export_zip.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "toolkit/facades/file_dialog_facade.h"

namespace quorvel {
class DocumentsProvider;
class EventsProvider;
class ManagedFileService;
class NotesProvider;
class TasksProvider;
}  // namespace quorvel

namespace quorvel::ui {

class WindowAppBar;
class WindowChrome;

// What the data page reads and writes.
struct DataPortabilityServices {
  TasksProvider& tasks;
  NotesProvider& notes;
  DocumentsProvider& documents;
  EventsProvider& events;
  const CatalogHolder& catalog;
  // Null: the desktop's file chooser.
  std::shared_ptr<FileDialogFacade> fileDialog = nullptr;
  // Null: the process-wide managed files.
  ManagedFileService* files = nullptr;
  // None: the platform's folders.
  std::optional<AccountExportFolders> exportFolders = std::nullopt;
  // Null: the window's shared chrome.
  WindowChrome* chrome = nullptr;
};

// The "Your data" page: export everything into one zip, import tasks from another application's
// file. One export or import at a time; leaving the page lets a running one finish unseen.
class DataPortabilityView : public Gtk::Box {
 public:
  // Pushes the page as a full page above `context`'s page.
  static void show(Gtk::Widget& context, DataPortabilityServices services);

  DataPortabilityView(DataPortabilityServices services, std::function<void()> close);
  ~DataPortabilityView() override;

  // What the buttons run (the pointer, the keyboard and tests share them).
  void startExport();
  void startImport();

  bool busy() const { return busy_; }
  WindowAppBar& appBar() { return *appBar_; }
  AppButton& exportButton() { return *exportButton_; }
  AppButton& importButton() { return *importButton_; }
  Gtk::Spinner& spinner() { return spinner_; }
  Gtk::ProgressBar& progress() { return progress_; }

 private:
  void relabelAll(const AppLocalizations& l10n);
  void setBusy(bool busy);
  void showSnack(const std::string& text);
  // Follows a worker's count until `done`.
  void followProgress(std::shared_ptr<ExportProgress> progress);
  Task<void> runExport();
  Task<void> runImport();
  // The destination the user confirms, or none.
  Task<std::optional<ImportDestination>> confirmImport(size_t taskCount, std::string sourceLabel,
                                                       size_t listCount);

  DataPortabilityServices services_;
  std::function<void()> close_;
  AliveToken alive_;
  bool busy_ = false;
  WindowAppBar* appBar_ = nullptr;
  AppButton* exportButton_ = nullptr;
  AppButton* importButton_ = nullptr;
  Gtk::Spinner spinner_;
  Gtk::ProgressBar progress_;
  sigc::connection progressTimer_;
  std::vector<std::function<void(const AppLocalizations&)>> relabels_;
};

}  // namespace quorvel::ui
