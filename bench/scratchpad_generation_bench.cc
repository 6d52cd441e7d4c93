// "Create document" on a page of 50 drawings and 50 pictures: the longest gap between frames while
// it runs (target under 50 ms: painting, encoding and copying run on workers) and the time until
// every document is there (target under 5 s).
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/common/async/block_on.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/documents/documents_provider.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/services/backend_api_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/views/scratchpad/scratchpad_view.h"
#include "app/vurn/vurn_impl.h"
#include "bench/module_stores_bench_support.h"
#include "bench/ui_bench_support.h"

namespace quorvel {
namespace {

// Measures how smoothly the window keeps painting while a full scratchpad page is turned into
// documents. Stores builds a page of alternating drawings and pictures in its own directory and
// starts the providers over it. The benchmark shows that page in a real window, opens the generate
// menu, finds the button by its accessible name and clicks it. It then paints frame after frame
// until the documents provider holds the expected number of documents, noting the longest wait
// between two frames.
constexpr int kDrawings = 50;
constexpr int kPictures = 50;
constexpr size_t kPictureBytes = 300 * 1024;

// A drawing of a few dozen strokes, as a hand would make it.
std::vector<ScratchpadStroke> sketch(int seed) {
  // Gives 30 strokes of 60 points, 1,800 points a drawing. Coordinates are fractions of the
  // canvas: x goes from 0.05 to 0.935 and y stays between 0.1 and 0.9. The seed and the stroke
  // number shift the wave, so the strokes of one drawing do not lie on each other.
  std::vector<ScratchpadStroke> strokes;
  for (int s = 0; s < 30; ++s) {
    ScratchpadStroke stroke{.id = std::to_string(seed) + "-" + std::to_string(s),
                            .colorValue = 0xFF202020,
                            .width = 3,
                            .points = {}};
    for (int p = 0; p < 60; ++p) {
      const double t = p / 60.0;
      stroke.points.push_back({0.05 + 0.9 * t, 0.5 + 0.4 * std::sin(t * 6.28 + s + seed)});
    }
    strokes.push_back(std::move(stroke));
  }
  return strokes;
}

class Stores {
 public:
  // The order matters: the file service comes first because the repositories and providers are
  // built on it, and the page is saved before the scratchpad provider takes over its repository
  // and loads it.
  Stores() {
    files_ = std::make_unique<ManagedFileService>(bench_stores::benchFileLocations(dir_.path));
    registerVurnAdapters(store_);
    store_.init((dir_.path / "vurn").string());
    auto [pages, page] = bench_stores::scratchpadPagesWithNewPage(store_, *files_, "Sketches");
    const std::string picture(kPictureBytes, 'p');
    for (int i = 0; i < kDrawings + kPictures; ++i) {
      ScratchpadBlock block;
      block.id = "block-" + std::to_string(i);
      block.createdAt = block.updatedAt = DateTime::now();
      // Even numbers become drawings and odd ones pictures, which gives 50 of each only while
      // kDrawings and kPictures are equal.
      if (i % 2 == 0) {
        block.type = ScratchpadBlockType::drawing;
        block.strokes = sketch(i);
      } else {
        block.type = ScratchpadBlockType::image;
        block.fileName = "photo-" + std::to_string(i) + ".jpg";
        block.mimeType = "image/jpeg";
        block.fileSize = kPictureBytes;
        // The block keeps a relative path, while the file is written under the same folder as
        // resolved by files_; both must name the same file or the block would point at nothing.
        block.filePath = "scratchpad_assets/" + block.fileName;
        const std::filesystem::path path = files_->resolvePath("scratchpad_assets");
        std::filesystem::create_directories(path);
        // The content is 300 KiB of the letter p and not a real JPEG, so it stands for the size of
        // a picture only.
        std::ofstream(path / block.fileName, std::ios::binary) << picture;
      }
      page.blocks.push_back(std::move(block));
    }
    static_cast<void>(blockOn(pages->updatePage(std::move(page), false)));
    scratchpad_ = std::make_unique<ScratchpadProvider>(std::move(pages), &preferences_,
                                                       std::make_unique<SyncedFileAccess>(*files_));
    blockOn(scratchpad_->init(true));
    // The service address is on this machine, so the run does not depend on a remote server.
    auto documents = std::make_unique<DocumentsRepository>(
        std::make_unique<BackendApiService>("http://127.0.0.1:9/"),
        std::make_unique<SyncFilesRepository>(*files_), store_, *files_);
    blockOn(documents->init());
    documents_ = std::make_unique<DocumentsProvider>(std::move(documents), &preferences_,
                                                     std::make_unique<SyncedFileAccess>(*files_));
    blockOn(documents_->init(true));
  }
  ScratchpadProvider& scratchpad() { return *scratchpad_; }
  DocumentsProvider& documents() { return *documents_; }
  ManagedFileService& files() { return *files_; }

 private:
  // Members are destroyed in reverse order: the providers go before the file service, preferences
  // and store they were given, and the directory goes last.
  bench_stores::BenchDir dir_;
  vurn::VurnImpl store_;
  MemoryPreferenceStore preferences_;
  std::unique_ptr<ManagedFileService> files_;
  std::unique_ptr<ScratchpadProvider> scratchpad_;
  std::unique_ptr<DocumentsProvider> documents_;
};

// Searches depth first, the widget itself before its children, and returns the first button whose
// accessible name matches exactly, or null. A button with another name is still searched, since a
// Gtk::Button is a container too.
Gtk::Button* buttonNamed(Gtk::Widget& root, const std::string& name) {
  if (auto* button = dynamic_cast<Gtk::Button*>(&root); button && ui::accessibleName(*button) == name)
    return button;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (Gtk::Button* found = buttonNamed(*child, name)) return found;
  return nullptr;
}

void BM_CreateDocumentsFrom50DrawingsAnd50Pictures(benchmark::State& state) {
  if (!bench_ui::displayReady(state)) return;
  // The button is looked up by its English text below, so the catalog has to be the English one.
  CatalogHolder catalog("en");
  double longestGap = 0;
  double done = 0;
  for (auto _ : state) {
    Stores stores;
    Gtk::Window window;
    window.set_default_size(1200, 900);
    ui::AppOverlay overlay;
    window.add(overlay);
    ui::ScratchpadViewServices services{stores.scratchpad(), catalog};
    services.documents = &stores.documents();
    services.files = &stores.files();
    ui::ScratchpadView view(std::move(services));
    overlay.pushRoute(view);
    window.show_all();
    // The page and then the menu are painted before the clock starts, so their first frames do not
    // count as gaps.
    bench_ui::untilPainted(window);
    bench_ui::pump();
    view.showGenerateMenu();
    bench_ui::untilPainted(window);
    Gtk::Button* create = overlay.topModal() ? buttonNamed(*overlay.topModal(), "Create document")
                                             : nullptr;
    if (create == nullptr) {
      state.SkipWithError("no Create document");
      return;
    }
    // One document for each of the 100 blocks and one more, 101 in all.
    const size_t wanted = kDrawings + kPictures + 1;
    const auto start = std::chrono::steady_clock::now();
    create->clicked();
    // Starting at the click makes the wait for the first frame count as well. Frames at 16 and 70
    // ms after it give gaps of 16 and 54 ms, so 54 is kept.
    auto last = start;
    // Ends the wait if documents stay out; the count is checked again after the loop and reported
    // as an error.
    const auto deadline = start + std::chrono::seconds(60);
    while (stores.documents().allItems().size() < wanted && last < deadline) {
      bench_ui::untilPainted(window);
      const auto now = std::chrono::steady_clock::now();
      longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
      last = now;
    }
    done = std::chrono::duration<double>(last - start).count();
    if (stores.documents().allItems().size() < wanted) state.SkipWithError("not every document");
    bench_ui::pump();
    window.remove();
  }
  state.counters["longest_frame_gap_ms"] = longestGap * 1000;
  state.counters["done_s"] = done;
}
// A single iteration, as each one builds the stores and the window anew. That set-up is part of
// the benchmark's own time, so the figures to read are the two counters, which start at the click.
BENCHMARK(BM_CreateDocumentsFrom50DrawingsAnd50Pictures)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace quorvel
