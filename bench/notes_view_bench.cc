// The notes page on 10,000 notes: the first frame after the page is built in the default cards
// layout (target under 150 ms), the resident memory it adds (under 60 MB), and the frames while
// scrolling.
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
#include "app/common/note_body/note_plain_text.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/notes/notes_provider.h"
#include "app/services/backend_api_service.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/views/notes/notes_view.h"
#include "app/vurn/vurn_impl.h"
#include "bench/ui_bench_support.h"

namespace quorvel {
namespace {

constexpr int kNotes = 10'000;

// Removed last, after the store has let go of its files.
struct BenchDir {
  BenchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "notes-view-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~BenchDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// One list of 10,000 notes of a few sentences, one in six tagged.
class NoteStore {
 public:
  NoteStore() {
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
    auto repository = std::make_unique<NotesRepository>(
        std::make_unique<BackendApiService>("http://127.0.0.1:9/"), store_, *files_, &preferences_);
    blockOn(repository->init());
    notes_ = std::make_unique<NotesProvider>(std::move(repository), &preferences_);
    blockOn(notes_->init(true));
    const std::string listId = notes_->lists().front()->id;
    const std::string tag = notes_->createTag(0xFF4CAF50, "home")->id;
    // Straight into the store, then one reload: a holder reload per note would make the set-up
    // quadratic.
    for (int i = 0; i < kNotes; ++i) {
      std::string text = "Note number " + std::to_string(i) + ". ";
      for (int s = 0; s < i % 9; ++s) text += "Another sentence of the body to read. ";
      NotesRepository::NewNote note;
      note.listId = listId;
      note.title = "Note " + std::to_string(i);
      note.contentJson = noteContentJsonFromPlainText(text);
      if (i % 6 == 0) note.tagIds = {tag};
      notes_->repository().createNote(note);
    }
    notes_->reloadFromRepository();
  }
  NotesProvider& notes() { return *notes_; }

 private:
  BenchDir dir_;
  vurn::VurnImpl store_;
  MemoryPreferenceStore preferences_;
  std::unique_ptr<ManagedFileService> files_;
  std::unique_ptr<NotesProvider> notes_;
};

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

NoteStore& sharedStore() {
  static NoteStore store;
  return store;
}

void BM_OpenNotesPage10000(benchmark::State& state) {
  if (!bench_ui::displayReady(state)) return;
  NoteStore& store = sharedStore();
  CatalogHolder catalog("en");
  double firstFrame = 0, firstFrameCpu = 0, growth = 0, slowest = 0, scrollTotal = 0;
  int scrollFrames = 0;
  for (auto _ : state) {
    Gtk::Window window;
    window.set_default_size(1200, 900);
    window.show();
    bench_ui::pump();
    bench_ui::untilPainted(window);
    const double before = bench_ui::residentBytes();
    std::unique_ptr<ui::NotesView> view;
    // The worst of the runs: the first one opens on cold caches.
    const double cpuBefore = processCpuSeconds();
    firstFrame = std::max(
        firstFrame, bench_ui::timed([&] {
          view = std::make_unique<ui::NotesView>(ui::NotesViewContext{store.notes(), catalog});
          window.add(*view);
          view->show();
          bench_ui::untilPainted(window);
        }));
    // On a shared machine the wall time mostly measures the others; this is the page's own work.
    firstFrameCpu = std::max(firstFrameCpu, processCpuSeconds() - cpuBefore);
    growth = std::max(growth, bench_ui::residentBytes() - before);
    auto* grid = view->grid();
    if (grid == nullptr) {
      state.SkipWithError("no list");
      return;
    }
    auto adjustment = grid->get_vadjustment();
    for (int step = 0; step < 120; ++step) {
      adjustment->set_value(std::min(adjustment->get_upper() - adjustment->get_page_size(),
                                     adjustment->get_value() + 173));
      const double frame = bench_ui::untilPainted(window);
      slowest = std::max(slowest, frame);
      scrollTotal += frame;
      ++scrollFrames;
    }
    state.counters["built"] = static_cast<double>(grid->builtCount());
    window.remove();
    view.reset();
  }
  state.counters["first_frame_ms"] = firstFrame * 1000;
  state.counters["first_frame_cpu_ms"] = firstFrameCpu * 1000;
  state.counters["rss_growth_mb"] = growth / (1024 * 1024);
  state.counters["slowest_scroll_frame_ms"] = slowest * 1000;
  state.counters["mean_scroll_frame_ms"] = scrollFrames ? scrollTotal / scrollFrames * 1000 : 0;
}
BENCHMARK(BM_OpenNotesPage10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quorvel
