// The tasks page on 10,000 tasks: the first frame after the page is built (target under 150 ms),
// the resident memory it adds (under 60 MB), and the slowest frame while scrolling the list (no
// frame over 16 ms).
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/common/async/block_on.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/services/backend_api_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/views/tasks/tasks_view.h"
#include "app/vurn/vurn_impl.h"
#include "bench/ui_bench_support.h"

namespace quorvel {
namespace {

constexpr int kTasks = 10'000;

// Removed last, after the store has let go of its files.
struct BenchDir {
  BenchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tasks-view-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~BenchDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// One list of 10,000 tasks, one in five with a due date, one in seven with three subtasks.
class TaskStore {
 public:
  TaskStore() {
    ManagedFileLocations locations;
    locations.supportDirectory = [this] { return dir_.path / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
      std::filesystem::rename(from, to);
    };
    files_ = std::make_unique<ManagedFileService>(locations);
    registerVurnAdapters(store_);
    store_.init((dir_.path / "vurn").string());
    // Nothing is exchanged: the address is never asked.
    auto api = [] { return std::make_unique<BackendApiService>("http://127.0.0.1:9/"); };
    auto repository = std::make_unique<TasksRepository>(
        api(), std::make_unique<SyncFilesRepository>(api(), *files_), store_, *files_);
    blockOn(repository->init());
    tasks_ = std::make_unique<TasksProvider>(
        std::move(repository), &preferences_,
        std::make_unique<SyncedFileAccess>(*files_,
                                           std::make_unique<SyncFilesRepository>(api(), *files_)));
    blockOn(tasks_->init(true));
    // One batch, then the dates and importances straight into the store, then one reload: a
    // holder reload per task would make the set-up quadratic.
    std::vector<AiTaskDraft> drafts;
    drafts.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i) {
      AiTaskDraft draft;
      draft.text = "Task number " + std::to_string(i);
      if (i % 7 == 0) draft.subtasks = {"Step one", "Step two", "Step three"};
      drafts.push_back(std::move(draft));
    }
    const auto created =
        blockOn(tasks_->createTasksFromAiDrafts(std::move(drafts), tasks_->lists().front()));
    const DateTime now = DateTime::now();
    for (std::size_t i = 0; i < created.size(); ++i) {
      if (i % 5 != 0) continue;
      TaskCopyOptions change;
      change.dueDate = now.addCalendarDays(static_cast<int>(i % 40) - 10);
      change.importance = static_cast<TaskImportance>(i % 25 / 5);
      blockOn(tasks_->repository().updateTask(created[i]->copyWith(change)));
    }
    tasks_->reloadFromRepository();
  }
  TasksProvider& tasks() { return *tasks_; }

 private:
  BenchDir dir_;
  vurn::VurnImpl store_;
  MemoryPreferenceStore preferences_;
  std::unique_ptr<ManagedFileService> files_;
  std::unique_ptr<TasksProvider> tasks_;
};

// CPU time of this thread: on a loaded machine the wall-clock figures mostly measure the wait
// for a core.
double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TaskStore& sharedStore() {
  static TaskStore store;
  return store;
}

void BM_OpenTasksPage10000(benchmark::State& state) {
  if (!bench_ui::displayReady(state)) return;
  TaskStore& store = sharedStore();
  CatalogHolder catalog("en");
  double firstFrame = 0, firstFrameCpu = 0, growth = 0, slowest = 0, scrollTotal = 0, scrollCpu = 0;
  int scrollFrames = 0;
  for (auto _ : state) {
    Gtk::Window window;
    window.set_default_size(1200, 900);
    window.show();
    bench_ui::pump();
    bench_ui::untilPainted(window);
    const double before = bench_ui::residentBytes();
    std::unique_ptr<ui::TasksView> view;
    // The worst of the runs: the first one opens on cold caches.
    const double cpuBefore = threadCpuSeconds();
    firstFrame = std::max(
        firstFrame, bench_ui::timed([&] {
          view = std::make_unique<ui::TasksView>(ui::TasksViewContext{store.tasks(), catalog});
          window.add(*view);
          view->show();
          bench_ui::untilPainted(window);
        }));
    firstFrameCpu = std::max(firstFrameCpu, threadCpuSeconds() - cpuBefore);
    growth = std::max(growth, bench_ui::residentBytes() - before);
    auto* grid = view->grid();
    if (grid == nullptr) {
      state.SkipWithError("no list");
      return;
    }
    auto adjustment = grid->get_vadjustment();
    const double scrollCpuBefore = threadCpuSeconds();
    for (int step = 0; step < 120; ++step) {
      adjustment->set_value(std::min(adjustment->get_upper() - adjustment->get_page_size(),
                                     adjustment->get_value() + 173));
      const double frame = bench_ui::untilPainted(window);
      slowest = std::max(slowest, frame);
      scrollTotal += frame;
      ++scrollFrames;
    }
    scrollCpu += threadCpuSeconds() - scrollCpuBefore;
    state.counters["built"] = static_cast<double>(grid->builtCount());
    window.remove();
    view.reset();
  }
  state.counters["first_frame_ms"] = firstFrame * 1000;
  state.counters["rss_growth_mb"] = growth / (1024 * 1024);
  state.counters["slowest_scroll_frame_ms"] = slowest * 1000;
  state.counters["mean_scroll_frame_ms"] = scrollFrames ? scrollTotal / scrollFrames * 1000 : 0;
  state.counters["first_frame_cpu_ms"] = firstFrameCpu * 1000;
  // Everything a scroll step costs this thread: the rows it binds, layout and drawing.
  state.counters["scroll_step_cpu_ms"] = scrollFrames ? scrollCpu / scrollFrames * 1000 : 0;
}
BENCHMARK(BM_OpenTasksPage10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quorvel
