/*
 * Builds a page with two actions, exporting the account's data to a zip and importing tasks from a
 * file, and runs each as a coroutine started through spawn. Both share busy_, the spinner and the
 * progress bar: setBusy switches them together, and followProgress copies a worker's count to the
 * bar on a timer. An export gathers, builds, saves and disposes of an archive; an import picks a
 * file, reads it, asks for confirmation and creates the tasks. runExport and runImport take a
 * watch on alive_ at their start and must test it after a wait before touching the page.
 */
#include "app/ui/views/account/data_portability_view.h"

#include <glib.h>

#include <exception>
#include <utility>

#include "app/common/async/spawn.h"
#include "app/common/async/worker.h"
#include "app/common/debug_log.h"
#include "app/providers/documents/documents_provider.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/repositories/portability/account_export_saver.h"
#include "app/repositories/portability/account_export_service.h"
#include "app/repositories/portability/task_import_file.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/desktop_facades.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/components/common/open_files_awaiter.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/shell/window_title_strip.h"

namespace quorvel::ui {
namespace {

constexpr int kPanelGap = 10;
constexpr unsigned kProgressPollMs = 100;

// Where the save dialog of an export starts: the user's documents folder where the desktop names
// one that is there, else home.
std::string exportStartFolder() {
  // GLib owns this string and returns null when the desktop names no such folder. The directory
  // test also turns away a configured folder that has since been removed.
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents != nullptr && documents[0] != '\0' && g_file_test(documents, G_FILE_TEST_IS_DIR)) {
    return documents;
  }
  return g_get_home_dir();
}

// Collects the tags of the four providers into one table from id to name. They are added in turn,
// so if two held the same id, the later one's name would stand.
ExportNameMap tagNamesOf(const DataPortabilityServices& services) {
  ExportNameMap names;
  auto add = [&names](const auto& tags) {
    for (const auto& tag : tags) {
      if (tag) names[tag->id] = tag->name;
    }
  };
  add(services.tasks.tags());
  add(services.notes.tags());
  add(services.documents.tags());
  add(services.events.tags());
  return names;
}

// The buttons hold only a weak reference, so a press neither keeps the dialog's handle alive nor
// reaches one that is already gone.
void answer(const std::weak_ptr<DialogHandle<bool>>& weak, bool value) {
  if (auto handle = weak.lock()) handle->close(value);
}

// A panel's body: the text, then the filled button with its icon.
Gtk::Widget* panelBody(Gtk::Label& body, AppButton& button) {
  wrapLeft(body);
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  column->pack_start(body, false, false);
  button.set_halign(Gtk::ALIGN_START);
  column->pack_start(button, false, false);
  return column;
}

// "Export"/"Choose a file" with the button's icon before it.
AppButton* iconButton(const char* icon, Gtk::Label& label, std::function<void()> pressed) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  row->pack_start(*Gtk::manage(new AppIcon(icon, 18, 0xFFFFFFFF)), false, false);
  row->pack_start(label, false, false);
  return Gtk::manage(new AppButton(*row, std::move(pressed), AppButtonVariant::filled));
}

}  // namespace

void DataPortabilityView::show(Gtk::Widget& context, DataPortabilityServices services) {
  pushPage<bool>(
      context,
      [services](PageHandle<bool>& page) -> Gtk::Widget* {
        return Gtk::manage(
            new DataPortabilityView(services, [weak = page.weak()] { closeIfOpen(weak); }));
      },
      nullptr);
}

DataPortabilityView::DataPortabilityView(DataPortabilityServices services,
                                         std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      services_(std::move(services)),
      close_(std::move(close)) {
  set_name("data-portability-view");
  // A page pushed above another paints its own background.
  get_style_context()->add_class("app-root");
  const AppLocalizations& l10n = services_.catalog.l10n();

  WindowAppBarOptions bar;
  bar.title = l10n.portabilityTitle();
  bar.onBack = [this] { close_(); };
  appBar_ = buildWindowAppBar(std::move(bar), services_.catalog,
                              services_.chrome ? *services_.chrome : WindowChrome::shared());
  pack_start(*appBar_, false, false);

  // The body texts and button labels start empty. Their words come from the entry added to
  // relabels_ below, so the first text and a change of language take the same path.
  auto* exportText = Gtk::manage(new Gtk::Label());
  auto* exportLabel = Gtk::manage(new Gtk::Label());
  exportButton_ = iconButton("archive", *exportLabel, [this] { startExport(); });
  auto* exportPanel =
      Gtk::manage(new ScreenPanel(*panelBody(*exportText, *exportButton_),
                                  l10n.portabilityExportTitle(), std::string("download")));
  auto* importText = Gtk::manage(new Gtk::Label());
  auto* importLabel = Gtk::manage(new Gtk::Label());
  importButton_ = iconButton("file_open", *importLabel, [this] { startImport(); });
  auto* importPanel =
      Gtk::manage(new ScreenPanel(*panelBody(*importText, *importButton_),
                                  l10n.portabilityImportTitle(), std::string("upload")));
  // The lambda copies the pointers of the local widgets, which belong to the page's widget tree,
  // and is itself kept in a member. A new text on the page needs a line here, or it would keep its
  // old language.
  relabels_.push_back([=, this](const AppLocalizations& texts) {
    appBar_->title().set_text(texts.portabilityTitle());
    exportPanel->setTitle(texts.portabilityExportTitle());
    exportText->set_text(texts.portabilityExportBody());
    exportLabel->set_text(texts.portabilityExportAction());
    setAccessible(*exportButton_, ATK_ROLE_PUSH_BUTTON, texts.portabilityExportAction());
    importPanel->setTitle(texts.portabilityImportTitle());
    importText->set_text(texts.portabilityImportBody());
    importLabel->set_text(texts.portabilityImportAction());
    setAccessible(*importButton_, ATK_ROLE_PUSH_BUTTON, texts.portabilityImportAction());
    setAccessible(progress_, ATK_ROLE_PROGRESS_BAR, texts.portabilityTitle());
  });

  auto* panels = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, kPanelGap));
  panels->pack_start(*exportPanel, false, false);
  panels->pack_start(*importPanel, false, false);
  spinner_.set_size_request(32, 32);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_margin_top(16);
  // Keeps show_all() below from revealing the idle spinner; setBusy makes it visible. The progress
  // bar is held back the same way and waits longer, until there is a fraction to show.
  spinner_.set_no_show_all(true);
  panels->pack_start(spinner_, false, false);
  progress_.set_halign(Gtk::ALIGN_CENTER);
  progress_.set_size_request(160, -1);
  progress_.set_no_show_all(true);
  panels->pack_start(progress_, false, false);
  pack_start(*scrollingScreenColumn(*panels), true, true);
  show_all();
  // The keyboard starts on the first action.
  signal_map().connect([this] { exportButton_->grab_focus(); }, true);
  warmSpinnerIcon();
  relabel(*this, services_.catalog, [this](const AppLocalizations& texts) { relabelAll(texts); });
}

DataPortabilityView::~DataPortabilityView() {
  // Makes the watches held by runExport and runImport false, so they leave the page alone when
  // they resume. The timer is cut as well because its callback uses this.
  alive_.invalidate();
  progressTimer_.disconnect();
}

void DataPortabilityView::relabelAll(const AppLocalizations& l10n) {
  for (auto& relabelPart : relabels_) relabelPart(l10n);
}

// The flag, both buttons and the spinner change together here, so they cannot disagree. Starting
// resets the bar to 0 but leaves it hidden; ending also stops the poll timer, so callers need not
// do it.
void DataPortabilityView::setBusy(bool busy) {
  busy_ = busy;
  exportButton_->set_sensitive(!busy);
  importButton_->set_sensitive(!busy);
  spinner_.set_visible(busy);
  if (busy) {
    spinner_.start();
    progress_.set_fraction(0);
  } else {
    spinner_.stop();
    progressTimer_.disconnect();
    progress_.hide();
  }
}

void DataPortabilityView::showSnack(const std::string& text) {
  AppOverlay* overlay = AppOverlay::of(*this);
  if (!overlay) return;
  // Earlier messages are cleared first, so the newest outcome does not wait behind them.
  overlay->snackBars().clear();
  overlay->snackBars().show(SnackBar{.text = text, .floating = true});
}

void DataPortabilityView::followProgress(std::shared_ptr<ExportProgress> progress) {
  progressTimer_.disconnect();
  // The callback shares ownership of progress, so the count stays readable for as long as the
  // timer runs. It returns true to keep going and ends by being disconnected, not by reaching a
  // full bar.
  progressTimer_ = Glib::signal_timeout().connect(
      [this, progress = std::move(progress)] {
        // Without a fraction the bar is left as it is, so at the start of a run the spinner alone
        // marks the work.
        if (std::optional<double> fraction = progress->fraction()) {
          progress_.show();
          progress_.set_fraction(*fraction);
        }
        return true;
      },
      kProgressPollMs);
}

void DataPortabilityView::startExport() {
  if (busy_) return;
  // Busy before anything is read: one export at a time.
  setBusy(true);
  spawn(runExport(), "exporting the account data");
}

void DataPortabilityView::startImport() {
  if (busy_) return;
  // Unlike an export, this does not set busy yet, as the file chooser comes first. An export can
  // therefore start while the chooser is open, and runImport tests busy_ again afterwards.
  spawn(runImport(), "importing tasks");
}

Task<void> DataPortabilityView::runExport() {
  auto watch = alive_.watch();
  // What the steps after the page may have gone need of it.
  const CatalogHolder& catalog = services_.catalog;
  std::shared_ptr<FileDialogFacade> dialog =
      services_.fileDialog ? services_.fileDialog : desktopFileDialog();
  std::string failure;
  std::optional<AccountExportSaveResult> result;
  try {
    // The first ten characters of the ISO time are its date: 2031-04-09T15:30:00 gives
    // quorvel-export-2031-04-09.zip.
    const std::string fileName =
        "quorvel-export-" + DateTime::now().toIso8601String().substr(0, 10) + ".zip";
    // All reading for the archive comes before the first co_await. Anything taken from services_
    // later would need a test of watch first.
    AccountExportInput input;
    input.documentLists = services_.documents.lists();
    input.documents = services_.documents.allItems();
    input.events = services_.events.allEvents();
    input.fileName = fileName;
    input.noteLists = services_.notes.lists();
    input.notes = services_.notes.repository().getAllNotes();
    input.tagNames = tagNamesOf(services_);
    input.taskLists = services_.tasks.lists();
    input.tasks = services_.tasks.repository().getAllTasks();

    auto progress = std::make_shared<ExportProgress>();
    followProgress(progress);
    AccountExportService service(
        services_.files ? *services_.files : ManagedFileService::instance(),
        services_.exportFolders ? *services_.exportFolders : AccountExportFolders::platform());
    AccountExportArchive archive = co_await service.build(std::move(input), progress);
    // Building is over, so the timer has nothing left to follow. The page itself stays busy
    // through the save dialog and the writing.
    if (watch) progressTimer_.disconnect();

    // The page may be gone: the save goes on, the saver holds no reference to it.
    const std::string title = catalog.l10n().portabilityExportTitle();
    const std::string fileType = catalog.l10n().portabilityExportFileType();
    // The dialog is captured as a shared pointer and the texts as strings. The chooser can thus
    // open after the page has closed, since none of these belongs to it.
    AccountExportSaver saver(
        [dialog, title, fileType](std::string suggestedName) -> Task<std::optional<std::string>> {
          if (!dialog) throw std::runtime_error("no file chooser");
          SaveFileOptions options;
          options.title = title;
          options.initialDirectory = exportStartFolder();
          options.suggestedName = std::move(suggestedName);
          options.filters = {FileTypeFilter{fileType, {"*.zip"}, {"application/zip"}}};
          SaveFileAwaiter saving(dialog, std::move(options));
          co_return co_await saving;
        });
    // Holds an error from saving until the archive has been disposed of. The language does not
    // allow co_await inside a catch block, so the cleanup comes after it, and the error is then
    // raised again for the outer catch to report.
    std::exception_ptr saveError;
    try {
      auto saving = saver.save(archive, fileName);
      result = co_await saving;
    } catch (...) {
      saveError = std::current_exception();
    }
    // A large archive takes a moment to delete. Awaited values are named locals: see
    // app/common/async/task.h.
    auto dispose = [archive] { disposeArchive(archive); };
    co_await runOnWorker(std::move(dispose));
    if (saveError) std::rethrow_exception(saveError);
  } catch (const std::exception& error) {
    debugLog(std::string("Account export failed: ") + error.what());
    failure = error.what();
  }
  if (!watch) co_return;
  const AppLocalizations& l10n = services_.catalog.l10n();
  // An outcome that is neither saved nor tooLarge, an empty result included, shows no message and
  // just ends the busy state.
  if (!failure.empty()) {
    showSnack(l10n.portabilityExportFailed());
  } else if (result == AccountExportSaveResult::saved) {
    showSnack(l10n.portabilityExported());
  } else if (result == AccountExportSaveResult::tooLarge) {
    showSnack(l10n.portabilityExportTooLarge());
  }
  setBusy(false);
}

Task<std::optional<ImportDestination>> DataPortabilityView::confirmImport(size_t taskCount,
                                                                          std::string sourceLabel,
                                                                          size_t listCount) {
  // Keeping lists is a choice from two lists up. With 3 lists the box is shown ticked and the
  // value starts true; with 1 there is no box and it stays false.
  const bool hasManyLists = listCount >= 2;
  // Shared between the check box and this coroutine, because the value is read after the dialog
  // has closed and its widgets may be gone.
  auto keepLists = std::make_shared<bool>(hasManyLists);
  const AppLocalizations& l10n = services_.catalog.l10n();
  AppDialogParams params;
  params.title = l10n.portabilityImportTitle();
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  auto* message = Gtk::manage(
      new Gtk::Label(l10n.portabilityImportConfirm(static_cast<int64_t>(taskCount), sourceLabel)));
  wrapLeft(*message, 48);
  column->pack_start(*message, false, false);
  if (hasManyLists) {
    const std::string label = l10n.portabilityImportKeepLists(static_cast<int64_t>(listCount));
    auto* box = Gtk::manage(new Gtk::CheckButton(label));
    box->set_active(*keepLists);
    setAccessible(*box, ATK_ROLE_CHECK_BOX, label);
    box->signal_toggled().connect([box, keepLists] { *keepLists = box->get_active(); });
    column->pack_start(*box, false, false);
  }
  params.content = column;
  const std::string cancel = l10n.accountCancel();
  const std::string confirm = l10n.portabilityImportAction();
  auto asking = awaitDialog<bool>([&](DialogCallback<bool> done) {
    return showAppDialog<bool>(
        *this,
        [params, cancel, confirm](DialogHandle<bool>& handle) mutable -> Gtk::Widget* {
          auto weak = handle.weak();
          auto* no = Gtk::manage(new AppButton(
              cancel, [weak] { answer(weak, false); }, AppButtonVariant::text));
          auto* yes = Gtk::manage(new AppButton(
              confirm, [weak] { answer(weak, true); }, AppButtonVariant::filled));
          // The builder works on its own copies of params and the button texts, not on the
          // coroutine's locals. It is mutable because the actions can be filled in only here,
          // where there is a handle for the buttons to close.
          params.actions = {no, yes};
          return Gtk::manage(new AppDialog(params));
        },
        std::move(done));
  });
  std::optional<bool> answer = co_await asking;
  // A dialog closed without an answer leaves the optional empty, and Cancel gives false. Both mean
  // no import.
  if (!answer || !*answer) co_return std::nullopt;
  co_return ImportDestination{.keepLists = *keepLists, .listId = std::nullopt};
}

Task<void> DataPortabilityView::runImport() {
  auto watch = alive_.watch();
  std::shared_ptr<FileDialogFacade> dialog =
      services_.fileDialog ? services_.fileDialog : desktopFileDialog();
  if (!dialog) co_return;
  const AppLocalizations& l10n = services_.catalog.l10n();
  OpenFileOptions options;
  options.title = l10n.portabilityImportTitle();
  options.filters = {
      FileTypeFilter{l10n.portabilityImportFileTypes(), {"*.csv", "*.json", "*.txt"}, {}}};
  OpenFilesAwaiter picking(std::move(dialog), std::move(options));
  std::vector<std::string> paths = co_await picking;
  // The import takes exactly one file, so an empty choice ends it here. busy_ is tested again
  // because an export may have begun while the chooser was open.
  if (!watch || paths.size() != 1 || busy_) co_return;

  // Read on a worker as it is parsed, with the page busy and the bytes read shown meanwhile.
  setBusy(true);
  auto progress = std::make_shared<ExportProgress>();
  followProgress(progress);
  // The closure holds progress and a copy of the path, so the raw pointer given to the reader
  // stays valid for the whole read, even if the page and its timer go meanwhile.
  auto read = [path = paths.front(), progress] { return readTaskImportFile(path, progress.get()); };
  TaskImportFile file = co_await runOnWorker(std::move(read));
  if (!watch) co_return;
  // Released before the result is judged, so the early returns below leave the page usable. This
  // also lets another action start during the confirmation, hence the later test of busy_.
  setBusy(false);
  if (file.status == TaskImportFileStatus::tooLarge) {
    // Shifting by 20 turns bytes into whole mebibytes for the message: a limit of 10485760 bytes
    // would read as 10.
    showSnack(l10n.portabilityImportTooLarge(kMaxTaskImportFileBytes >> 20));
    co_return;
  }
  TaskImportResult result = std::move(file.result);
  if (result.isEmpty()) {
    showSnack(l10n.portabilityImportUnreadable());
    co_return;
  }
  const std::string sourceLabel = importSourceLabel(result.source, l10n.portabilityImportGeneric());
  const size_t listCount = file.listNames;
  auto confirming = confirmImport(result.tasks.size(), sourceLabel, listCount);
  std::optional<ImportDestination> destination = co_await confirming;
  // The page may have closed, the user may have declined, or an export may have started behind the
  // dialog; each of these drops the parsed tasks.
  if (!watch || !destination || busy_) co_return;

  setBusy(true);
  // Taken now, because the call below moves result.tasks away.
  const auto total = static_cast<double>(result.tasks.size());
  // Here the import itself drives the bar, not the poll timer, which setBusy(false) has
  // disconnected. With 200 tasks, a count of 50 sets it to 0.25. watch is tested before this is
  // used, since the run can outlive the page.
  auto onCreated = [this, watch, total](int64_t created) {
    if (!watch) return;
    progress_.show();
    progress_.set_fraction(static_cast<double>(created) / total);
  };
  // Leaving the page does not stop the import: the run holds nothing of the page.
  auto importing = runTaskImport(taskImportTarget(services_.tasks), std::move(result.tasks),
                                 *destination, sourceLabel, defaultInboxListName(), onCreated);
  TaskImportOutcome outcome = co_await importing;
  if (!watch) co_return;
  setBusy(false);
  // Both messages give the number of tasks created, so a run that stopped early still tells how
  // far it got.
  showSnack(outcome.stopped ? l10n.portabilityImportStopped(outcome.created)
                            : l10n.portabilityImported(outcome.created));
}

}  // namespace quorvel::ui
