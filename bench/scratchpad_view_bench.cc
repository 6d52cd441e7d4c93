// The scratchpad page on a page of 500 blocks (text cards, every tenth a file card): the first
// frame after the page is built (target under 150 ms), and a key typed into a text card until its
// frame is painted (target under 8 ms). Only the cards in view are built.
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "app/common/async/block_on.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/services/backend_api_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/views/scratchpad/scratchpad_view.h"
#include "app/vurn/vurn_impl.h"
#include "bench/module_stores_bench_support.h"
#include "bench/ui_bench_support.h"

namespace quorvel {
namespace {

constexpr int kBlocks = 500;

class PageStore {
 public:
  PageStore() {
    files_ = std::make_unique<ManagedFileService>(bench_stores::benchFileLocations(dir_.path));
    registerVurnAdapters(store_);
    store_.init((dir_.path / "vurn").string());
    auto [repository, page] =
        bench_stores::scratchpadPagesWithNewPage(store_, *files_, "Scratchpad 2024-05-01 09:07");
    for (int i = 0; i < kBlocks; ++i) {
      ScratchpadBlock block;
      block.id = "block-" + std::to_string(i);
      block.createdAt = block.updatedAt = DateTime::now();
      if (i % 10 == 9) {
        block.type = ScratchpadBlockType::file;
        block.fileName = "report-" + std::to_string(i) + ".pdf";
        block.mimeType = "application/pdf";
        block.fileSize = 1000 * i;
      } else {
        block.type = ScratchpadBlockType::text;
        block.text = "Block " + std::to_string(i) + ": a line or two of notes to keep.";
      }
      page.blocks.push_back(std::move(block));
    }
    static_cast<void>(blockOn(repository->updatePage(std::move(page), false)));
    scratchpad_ = std::make_unique<ScratchpadProvider>(std::move(repository), &preferences_,
                                                       std::make_unique<SyncedFileAccess>(*files_));
    blockOn(scratchpad_->init(true));
  }
  ScratchpadProvider& scratchpad() { return *scratchpad_; }

 private:
  bench_stores::BenchDir dir_;
  vurn::VurnImpl store_;
  MemoryPreferenceStore preferences_;
  std::unique_ptr<ManagedFileService> files_;
  std::unique_ptr<ScratchpadProvider> scratchpad_;
};

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void BM_OpenScratchpadPage500(benchmark::State& state) {
  if (!bench_ui::displayReady(state)) return;
  static PageStore store;
  CatalogHolder catalog("en");
  double firstFrame = 0, firstFrameCpu = 0, slowestKey = 0, keyTotal = 0;
  double shown = 0, built = 0, keysCpu = 0, slowestKeyCpu = 0;
  double slowestWholeKey = 0, slowestWholeKeyCpu = 0;
  static double processFirst = -1, processFirstCpu = -1;
  int keys = 0;
  for (auto _ : state) {
    Gtk::Window window;
    window.set_default_size(1200, 900);
    window.show();
    bench_ui::pump();
    bench_ui::untilPainted(window);
    std::unique_ptr<ui::ScratchpadView> view;
    const double cpuBefore = processCpuSeconds();
    const double seconds = bench_ui::timed([&] {
      view = std::make_unique<ui::ScratchpadView>(
          ui::ScratchpadViewServices{store.scratchpad(), catalog});
      window.add(*view);
      view->show();
      bench_ui::untilPainted(window);
    });
    // On a shared machine the wall time mostly measures the others; this is the page's own work.
    const double cpu = processCpuSeconds() - cpuBefore;
    // The process's first page also loads what every screen shares (theme, fonts, the text
    // field's machinery), which the application has loaded long before: counted on its own.
    if (processFirst < 0) {
      processFirst = seconds;
      processFirstCpu = cpu;
    } else {
      firstFrame = std::max(firstFrame, seconds);
      firstFrameCpu = std::max(firstFrameCpu, cpu);
    }
    auto* card = dynamic_cast<ui::ScratchpadTextCard*>(view->cardFor("block-0"));
    if (card == nullptr) {
      state.SkipWithError("no text card");
      return;
    }
    // Typing starts once the page has settled after its first frame.
    bench_ui::pump();
    card->field().grab_focus();
    // The key's own work and the work of the frame that shows it, not the wait for the tick;
    // its wall and processor seconds.
    auto typeKey = [&](bench_ui::Repaint repaint) {
      const double cpuBefore = bench_ui::threadCpuSeconds();
      const double typed =
          bench_ui::timed([&] { card->field().get_buffer()->insert_at_cursor("k"); });
      const double typedCpu = bench_ui::threadCpuSeconds() - cpuBefore;
      double frameCpu = 0;
      const double key = typed + bench_ui::untilPainted(window, &frameCpu, repaint);
      return std::make_pair(key, typedCpu + frameCpu);
    };
    // The frame a key brings paints what the key changed, as on the desktop.
    for (int i = 0; i < 40; ++i) {
      const auto [key, cpu] = typeKey(bench_ui::Repaint::asInvalidated);
      slowestKey = std::max(slowestKey, key);
      keyTotal += key;
      slowestKeyCpu = std::max(slowestKeyCpu, cpu);
      keysCpu += cpu;
      ++keys;
    }
    // For comparison: the same keys with the whole window painted again in each frame, which a
    // key never asks for.
    for (int i = 0; i < 20; ++i) {
      const auto [key, cpu] = typeKey(bench_ui::Repaint::wholeWindow);
      slowestWholeKey = std::max(slowestWholeKey, key);
      slowestWholeKeyCpu = std::max(slowestWholeKeyCpu, cpu);
    }
    shown = static_cast<double>(view->shownBlockIds().size());
    built = static_cast<double>(view->cardColumn()->builtCount());
    window.remove();
    view.reset();
  }
  state.counters["cards"] = shown;
  state.counters["cards_built"] = built;
  state.counters["first_frame_ms"] = firstFrame * 1000;
  state.counters["first_frame_cpu_ms"] = firstFrameCpu * 1000;
  state.counters["process_first_page_ms"] = processFirst * 1000;
  state.counters["process_first_page_cpu_ms"] = processFirstCpu * 1000;
  state.counters["slowest_key_ms"] = slowestKey * 1000;
  state.counters["mean_key_ms"] = keys ? keyTotal / keys * 1000 : 0;
  state.counters["mean_key_cpu_ms"] = keys ? keysCpu / keys * 1000 : 0;
  state.counters["slowest_key_cpu_ms"] = slowestKeyCpu * 1000;
  state.counters["slowest_key_whole_window_ms"] = slowestWholeKey * 1000;
  state.counters["slowest_key_whole_window_cpu_ms"] = slowestWholeKeyCpu * 1000;
}
BENCHMARK(BM_OpenScratchpadPage500)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
}  // namespace quorvel
