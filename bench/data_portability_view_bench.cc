// The "Your data" page. The export of 10,000 tasks, 5,000 notes, 2,000 events and 2 GB of
// documents, saved through the file chooser: no frame over 16 ms on the UI thread while it runs
// (the frame clock's own timings on the real page), the resident memory it adds (under 64 MB) and
// its throughput. The import of 1,000 tasks into a store of 10,000 through the tasks holder as
// the page does it, alone and with the tasks page listening (under 5 s), and
// that page's frames meanwhile.
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/block_on.h"
#include "app/providers/documents/documents_provider.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/portability/task_import_flow.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/views/account/data_portability_view.h"
#include "app/ui/views/tasks/tasks_view.h"
#include "bench/module_stores_bench_support.h"
#include "bench/ui_bench_support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Builds a populated account in a temporary store, then drives the real export and import code on
// the UI thread while FrameWatch listens to the window's frame clock. The export benchmark spins
// the GTK main loop until the page is no longer busy; the import benchmark blocks on the import
// task, with or without pages on screen. Wall time, processor time and resident memory are read
// just before and after the work, so they leave out the setup. Pages borrow the account's
// providers and the watch borrows the window, so teardown goes from watch to window to account.
constexpr int kTasks = 10'000;
constexpr int kNotes = 5'000;
constexpr int kNotesWithPictures = 200;
constexpr int kEvents = 2'000;
constexpr int kSmallDocuments = 1'000;
// The small documents come to 250 MiB and the seven videos to 1,792 MiB, together 2,042 MiB, the 2
// GB of the export.
constexpr int64_t kSmallDocumentBytes = int64_t{256} << 10;
constexpr int kVideos = 7;
constexpr int64_t kVideoBytes = int64_t{256} << 20;
constexpr int kImported = 1'000;

// User plus system time of all threads in the process, so work moved off the UI thread is counted
// here but not in threadCpuSeconds(). 2 s and 500,000 µs become 2.5.
double processCpuSeconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Writes `bytes` of `block` repeated to `path`.
void writeFile(const fs::path& path, const std::string& block, int64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  // Only whole blocks are written, so the file runs past `bytes` unless that is a multiple of the
  // block size. A 256 MiB video takes exactly 256 writes of its 1 MiB block. The block must not be
  // empty, or `written` would never advance.
  for (int64_t written = 0; written < bytes; written += static_cast<int64_t>(block.size())) {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

// Answers every save with one path, every open with none.
class SavingFileDialog final : public FileDialogFacade {
 public:
  explicit SavingFileDialog(std::string target) : target_(std::move(target)) {}
  void openFiles(const OpenFileOptions&,
                 std::function<void(std::vector<std::string>)> done) override {
    done({});
  }
  void saveFile(const SaveFileOptions&,
                std::function<void(std::optional<std::string>)> done) override {
    // Answers before saveFile returns, so the export gets its target without a window or a person.
    done(target_);
  }

 private:
  std::string target_;
};

// A long-used account: the tasks and notes of the module stores, notes with pictures, events, and
// documents whose files lie in managed storage.
class Account {
 public:
  // Starts 200 notes short of kNotes; addExportRecords adds those with pictures, which brings the
  // export to 5,000.
  Account() : modules_(kTasks, kNotes - kNotesWithPictures) {
    // A loopback address, so the repositories are built with a client that points at no remote
    // server.
    auto api = [] { return std::make_unique<BackendApiService>("http://127.0.0.1:9/"); };
    auto documentsRepository = std::make_unique<DocumentsRepository>(
        api(), std::make_unique<SyncFilesRepository>(api(), modules_.files()), modules_.store(),
        modules_.files());
    // Initialized while this function still owns the repository; the next statement moves it into
    // the provider.
    blockOn(documentsRepository->init());
    documents_ = std::make_unique<DocumentsProvider>(
        std::move(documentsRepository), &modules_.preferences(),
        std::make_unique<SyncedFileAccess>(
            modules_.files(), std::make_unique<SyncFilesRepository>(api(), modules_.files())));
    blockOn(documents_->init(true));
    events_ = std::make_unique<EventsProvider>(std::make_unique<EventsRepository>(modules_.store()),
                                               &modules_.preferences());
    blockOn(events_->init());
  }

  // Only the export needs them; the import's store stays at 10,000 tasks and no files.
  void addExportRecords() {
    const fs::path support = modules_.dir() / "support";
    fs::create_directories(support / "files/notes");
    fs::create_directories(support / "files/documents");
    std::string picture(64 << 10, '\0');
    // The product is taken before the shift, so the bytes start 0, 16, 32 and vary through the
    // block instead of leaving it all zeros, which would compress to almost nothing.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 131 >> 3);
    const std::string noteList = modules_.notes().lists().front()->id;
    for (int i = 0; i < kNotesWithPictures; ++i) {
      const std::string source = "files/notes/picture" + std::to_string(i) + ".png";
      writeFile(support / source, picture, static_cast<int64_t>(picture.size()));
      NotesRepository::NewNote note;
      note.listId = noteList;
      note.title = "Trip " + std::to_string(i);
      // The note refers to its picture by a path relative to the support folder, the same `source`
      // the file was written under. Adjacent raw literals join first, then `source` is spliced in.
      note.contentJson = R"([{"insert":"The view from the hotel\n"},{"insert":{"_type":"image",)"
                         R"("source_type":"file","source":")" +
                         source + R"("}},{"insert":"\n"}])";
      modules_.notes().repository().createNote(note);
    }
    // The notes went straight to the repository, so the provider is refreshed once here, after the
    // loop, instead of 200 times.
    modules_.notes().reloadFromRepository();

    std::string text;
    // Each line carries the text length so far, so no two lines are equal. The loop stops at the
    // first line that reaches 64 KiB, which leaves the block slightly longer than that.
    while (text.size() < (64 << 10))
      text += "Quarterly figures, page " + std::to_string(text.size()) +
              ": revenue, costs and the plan for the next quarter.\n";
    std::string video(1 << 20, '\0');
    for (size_t i = 0; i < video.size(); ++i)
      video[i] = static_cast<char>((i * 2654435761u) >> 24);
    const std::string listId = documents_->lists().front()->id;
    // The order matters: the stored file name contains the id that createItem assigns, so the
    // record comes first, then the file, and only then is the file attached to the record.
    auto place = [&](const std::string& name, const std::string& extension, DocumentFileType type,
                     const std::string& block, int64_t bytes) {
      DocumentPtr created = blockOn(documents_->repository().createItem(
          {.fileExtension = extension,
           .fileName = name + "." + extension,
           .fileSize = bytes,
           .fileType = type,
           .listId = listId,
           .mimeType = "application/octet-stream"}));
      const std::string stored = "files/documents/" + created->id + "." + extension;
      writeFile(support / stored, block, bytes);
      documents_->repository().attachLocalFile(created->id, stored);
    };
    for (int i = 0; i < kSmallDocuments; ++i) {
      place("report " + std::to_string(i), "txt", DocumentFileType::document, text,
            kSmallDocumentBytes);
    }
    for (int i = 0; i < kVideos; ++i) {
      place("holiday " + std::to_string(i), "mp4", DocumentFileType::video, video, kVideoBytes);
    }
    documents_->reloadFromRepository();

    const DateTime first = DateTime::now();
    for (int i = 0; i < kEvents; ++i) {
      // Spreads the events over a year from now: number 400 starts 35 days ahead with no hour
      // offset. Days 0 to 174 get six events, the other days five.
      const DateTime start = first.addCalendarDays(i % 365).add(std::chrono::hours(i % 10));
      events_->createEvent({.name = "Standup " + std::to_string(i),
                            .summary = "Agenda and notes",
                            .startAt = start,
                            .endAt = start.add(std::chrono::minutes(30)),
                            .participantEmails = {"a@example.com", "b@example.com"}});
    }
  }

  // The result holds references to this account's providers and to `catalog`, so both must outlive
  // every page built from it. The exports folder is created first because the export is told to
  // use it for temporary files.
  ui::DataPortabilityServices services(const CatalogHolder& catalog,
                                       std::shared_ptr<FileDialogFacade> dialog) {
    fs::create_directories(modules_.dir() / "exports");
    AccountExportFolders folders;
    folders.temporary = modules_.dir() / "exports";
    return {.tasks = modules_.tasks(),
            .notes = modules_.notes(),
            .documents = *documents_,
            .events = *events_,
            .catalog = catalog,
            .fileDialog = std::move(dialog),
            .files = &modules_.files(),
            .exportFolders = folders};
  }

  TasksProvider& tasks() { return modules_.tasks(); }
  const fs::path& dir() const { return modules_.dir(); }

 private:
  // Declared first and so destroyed last: the documents and events providers below are built on
  // its store, files and preferences.
  bench_stores::ModuleStores modules_;
  std::unique_ptr<DocumentsProvider> documents_;
  std::unique_ptr<EventsProvider> events_;
};

// The frame clock's phases of one window: each frame's own work (layout and paint) and the time
// between frames, in wall and UI-thread processor time. `animated` is redrawn every tick, as a
// running animation is: a blocked UI thread shows as a gap.
class FrameWatch {
 public:
  // The window must already be realized, since its GDK window supplies the frame clock; callers
  // wait for a first paint before creating a watch.
  FrameWatch(Gtk::Window& window, Gtk::Widget& animated) : window_(window), animated_(animated) {
    clock_ = gdk_window_get_frame_clock(window.get_window()->gobj());
    before_ = g_signal_connect(clock_, "before-paint", G_CALLBACK(&FrameWatch::beforePaint), this);
    after_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(&FrameWatch::afterPaint), this);
    // Returning true keeps the callback installed, so every tick asks for another redraw and
    // frames keep coming even when nothing on the page changes.
    tick_ = window.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      animated_.queue_draw();
      return true;
    });
  }
  ~FrameWatch() {
    // The handlers carry a raw pointer to this object, so they must be gone before it is. The
    // clock and the window have to be still alive here.
    g_signal_handler_disconnect(clock_, before_);
    g_signal_handler_disconnect(clock_, after_);
    window_.remove_tick_callback(tick_);
  }

  int frames = 0;
  // The two maxima are kept apart and may come from different frames: one frame can be slow
  // because its thread waited, another because it computed.
  double slowestFrame = 0, slowestFrameCpu = 0;
  // Seconds from the start of the watch.
  double slowestFrameAt = 0, slowestFrameCpuAt = 0;
  // longestGapCpu belongs to the longest gap, while mostCpuBetweenFrames is the maximum over all
  // gaps. Gaps of 30 ms with 2 ms of processor time and 18 ms with 15 ms give 30, 2 and 15.
  double longestGap = 0, longestGapCpu = 0, mostCpuBetweenFrames = 0;
  int framesOver16ms = 0;

 private:
  static void beforePaint(GdkFrameClock*, gpointer data) {
    auto* self = static_cast<FrameWatch*>(data);
    const auto now = std::chrono::steady_clock::now();
    const double cpu = bench_ui::threadCpuSeconds();
    // The first frame has no earlier end to measure from, so gaps count from the second frame on.
    if (self->frames > 0) {
      const double gap = std::chrono::duration<double>(now - self->lastEnd_).count();
      const double gapCpu = cpu - self->lastEndCpu_;
      if (gap > self->longestGap) {
        self->longestGap = gap;
        self->longestGapCpu = gapCpu;
      }
      self->mostCpuBetweenFrames = std::max(self->mostCpuBetweenFrames, gapCpu);
    }
    self->begin_ = now;
    self->beginCpu_ = cpu;
  }
  static void afterPaint(GdkFrameClock*, gpointer data) {
    auto* self = static_cast<FrameWatch*>(data);
    const auto now = std::chrono::steady_clock::now();
    const double cpu = bench_ui::threadCpuSeconds();
    const double seconds = std::chrono::duration<double>(now - self->begin_).count();
    if (seconds > self->slowestFrame) {
      self->slowestFrame = seconds;
      self->slowestFrameAt = std::chrono::duration<double>(now - self->started_).count();
    }
    if (cpu - self->beginCpu_ > self->slowestFrameCpu) {
      self->slowestFrameCpu = cpu - self->beginCpu_;
      self->slowestFrameCpuAt = std::chrono::duration<double>(now - self->started_).count();
    }
    // Counts only a frame's own work between the two signals; a long wait before it shows up in
    // longestGap instead.
    if (seconds > 0.016) ++self->framesOver16ms;
    ++self->frames;
    self->lastEnd_ = now;
    self->lastEndCpu_ = cpu;
  }

  Gtk::Window& window_;
  Gtk::Widget& animated_;
  GdkFrameClock* clock_;
  gulong before_, after_;
  guint tick_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point begin_, lastEnd_;
  double beginCpu_ = 0, lastEndCpu_ = 0;
};

void BM_ExportWhileFramesRun(benchmark::State& state) {
  // Checked before the account is built, so a run without a display does not write 2 GB first.
  if (!bench_ui::displayReady(state)) return;
  Account account;
  account.addExportRecords();
  CatalogHolder catalog("en");
  const fs::path target = account.dir() / "saved.zip";
  auto services = account.services(catalog, std::make_shared<SavingFileDialog>(target.string()));
  for (auto _ : state) {
    Gtk::Window window;
    window.set_default_size(1200, 900);
    ui::AppOverlay overlay;
    window.add(overlay);
    auto* page = Gtk::manage(new ui::DataPortabilityView(services, [] {}));
    overlay.pushRoute(*page);
    window.show_all();
    bench_ui::untilPainted(window);
    // Half a second on the page before Export is pressed, as a person reads it first.
    const auto reading = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < reading) gtk_main_iteration_do(false);
    bench_ui::untilPainted(window);
    // Read after the page is painted and idle, so the growth leaves out the memory the account and
    // the page already took.
    const double rssBefore = bench_ui::residentBytes();
    double rssPeak = rssBefore;
    const double uiCpuBefore = bench_ui::threadCpuSeconds();
    const double cpuBefore = processCpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    std::optional<FrameWatch> frames;
    // The whole page each frame: more than the spinner and the progress bar ask.
    frames.emplace(window, window);
    page->startExport();
    const auto deadline = begin + std::chrono::minutes(10);
    while (page->busy() && std::chrono::steady_clock::now() < deadline) {
      // Blocks until there is something to handle. The watch's ticks keep waking it, so busy() and
      // the deadline are checked again about once a frame.
      gtk_main_iteration_do(true);
      // Sampled after each main loop pass; starting from rssBefore, the growth can't be negative.
      rssPeak = std::max(rssPeak, bench_ui::residentBytes());
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (page->busy() || !fs::exists(target)) {
      state.SkipWithError("the export did not finish");
      return;
    }
    state.counters["export_wall_s"] = wall;
    state.counters["export_cpu_s"] = processCpuSeconds() - cpuBefore;
    state.counters["ui_thread_cpu_s"] = bench_ui::threadCpuSeconds() - uiCpuBefore;
    state.counters["archive_MB_per_s"] =
        static_cast<double>(fs::file_size(target)) / (1 << 20) / wall;
    state.counters["frames"] = frames->frames;
    state.counters["slowest_frame_ms"] = frames->slowestFrame * 1000;
    state.counters["slowest_frame_cpu_ms"] = frames->slowestFrameCpu * 1000;
    state.counters["slowest_frame_cpu_at_s"] = frames->slowestFrameCpuAt;
    state.counters["frames_over_16ms"] = frames->framesOver16ms;
    state.counters["longest_gap_ms"] = frames->longestGap * 1000;
    state.counters["longest_gap_cpu_ms"] = frames->longestGapCpu * 1000;
    state.counters["most_cpu_between_frames_ms"] = frames->mostCpuBetweenFrames * 1000;
    state.counters["rss_growth_MB"] = (rssPeak - rssBefore) / (1 << 20);
    // The watch has to disconnect while the window and its clock still exist.
    frames.reset();
    fs::remove(target);
    window.remove();
  }
}
// One fixed iteration keeps the library from calling the function again to find a count, which
// would rebuild the whole account each time.
BENCHMARK(BM_ExportWhileFramesRun)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

ImportedTasks importedTasks() {
  ImportedTasks tasks;
  for (int i = 0; i < kImported; ++i) {
    ImportedTask task;
    task.title = "Imported task " + std::to_string(i);
    // Of the 1,000 tasks, 334 get notes, 250 a due date and 167 two subtasks, and each list gets
    // 500. Due dates and importance both follow i % 4, so every dated task has importance value 0.
    task.notes = i % 3 == 0 ? "Call first, then write" : "";
    if (i % 4 == 0) task.dueDate = DateTime::now().addCalendarDays(i % 30);
    if (i % 6 == 0) task.subtasks = {"Step one", "Step two"};
    task.importance = static_cast<TaskImportance>(i % 4);
    task.listName = i % 2 == 0 ? "Work" : "Home";
    tasks.push_back(task);
  }
  return tasks;
}

// 1,000 tasks from a file naming two lists, kept, into the tasks holder of 10,000 (shown: the
// selected list). With `page`, as in the application: the tasks page open on that list under the
// "Your data" page, whose progress bar follows the import.
void importInto(benchmark::State& state, bool page) {
  if (!bench_ui::displayReady(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    // A new account for each iteration, as the import leaves its tasks in the store. Building it
    // stays outside the timed part.
    auto account = std::make_unique<Account>();
    CatalogHolder catalog("en");
    std::optional<Gtk::Window> window;
    std::optional<ui::AppOverlay> overlay;
    // Takes the progress updates when no page is shown, so onCreated does the same call in both
    // variants.
    Gtk::ProgressBar detached;
    Gtk::ProgressBar* progress = &detached;
    if (page) {
      window.emplace();
      window->set_default_size(1200, 900);
      overlay.emplace();
      window->add(*overlay);
      // The tasks page goes in first and the data page on top, so the tasks page stays open below
      // and listens to the provider during the import.
      overlay->pushRoute(*Gtk::manage(
          new ui::TasksView(ui::TasksViewContext{account->tasks(), catalog})));
      auto* data = Gtk::manage(
          new ui::DataPortabilityView(account->services(catalog, nullptr), [] {}));
      overlay->pushRoute(*data);
      window->show_all();
      progress = &data->progress();
      progress->show();
      bench_ui::untilPainted(*window);
    }
    ImportedTasks tasks = importedTasks();
    std::optional<FrameWatch> frames;
    if (page) frames.emplace(*window, *progress);
    state.ResumeTiming();
    const double uiCpuBefore = bench_ui::threadCpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    auto onCreated = [progress](int64_t created) {
      progress->set_fraction(static_cast<double>(created) / kImported);
    };
    // blockOn returns only when the import has finished, so the code after it can read the outcome
    // directly.
    TaskImportOutcome outcome = blockOn(runTaskImport(
        taskImportTarget(account->tasks()), std::move(tasks),
        ImportDestination{.keepLists = true, .listId = std::nullopt}, "Todoist", "Inbox",
        onCreated));
    // With a page open, the time runs on until the imported tasks have been painted, not just
    // stored.
    if (page) bench_ui::untilPainted(*window);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.PauseTiming();
    // A partial import would look faster than a full one, so anything but exactly 1,000 created
    // tasks ends the benchmark with an error.
    if (outcome.stopped || outcome.created != kImported) {
      state.SkipWithError("the import stopped");
      return;
    }
    state.counters["import_wall_s"] = wall;
    state.counters["import_ui_thread_cpu_s"] = bench_ui::threadCpuSeconds() - uiCpuBefore;
    if (frames) {
      state.counters["frames"] = frames->frames;
      state.counters["longest_gap_ms"] = frames->longestGap * 1000;
      state.counters["most_cpu_between_frames_ms"] = frames->mostCpuBetweenFrames * 1000;
      state.counters["slowest_frame_cpu_ms"] = frames->slowestFrameCpu * 1000;
      frames.reset();
    }
    // Detaches the overlay before it is destroyed. The pages go with it, and the account they
    // refer to is released last.
    if (window) window->remove();
    overlay.reset();
    window.reset();
    account.reset();
    state.ResumeTiming();
  }
}

void BM_Import1000Into10000(benchmark::State& state) { importInto(state, false); }
BENCHMARK(BM_Import1000Into10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Import1000Into10000TasksPageOpen(benchmark::State& state) { importInto(state, true); }
BENCHMARK(BM_Import1000Into10000TasksPageOpen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
}  // namespace quorvel
