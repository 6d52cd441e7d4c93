// The documents page on 10,000 documents in the files and grid layouts: the first frame after the
// page is built (target under 150 ms), the resident memory it adds (under 60 MB) and the frames
// while scrolling (under 16 ms); and the longest gap between frames while a 200 MB file is added
// (under 50 ms: the copy runs on a worker). The document sheet on a 12-megapixel JPEG: its first
// frame (under 100 ms) and the picture shown (under 300 ms); on a 1 GB text file: the text shown
// (under 100 ms).
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/common/async/block_on.h"
#include "app/common/async/spawn.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/documents/documents_provider.h"
#include "app/services/backend_api_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/views/documents/document_detail_sheet.h"
#include "app/ui/views/documents/documents_view.h"
#include "app/vurn/vurn_impl.h"
#include "bench/ui_bench_support.h"

namespace quorvel {
namespace {

constexpr int kDocuments = 10'000;

// Removed last, after the store has let go of its files.
struct DocumentsBenchDir {
  DocumentsBenchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "documents-view-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~DocumentsBenchDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// One list of 10,000 documents of every kind, none with a file on this device.
class DocumentStore {
 public:
  DocumentStore() {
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
    auto repository = std::make_unique<DocumentsRepository>(
        api(), std::make_unique<SyncFilesRepository>(api(), *files_), store_, *files_);
    blockOn(repository->init());
    documents_ = std::make_unique<DocumentsProvider>(
        std::move(repository), &preferences_,
        std::make_unique<SyncedFileAccess>(*files_,
                                           std::make_unique<SyncFilesRepository>(api(), *files_)));
    blockOn(documents_->init(true));
    const std::string listId = documents_->lists().front()->id;
    static const char* kExtensions[] = {"pdf", "png", "mp4", "m4a", "zip"};
    for (int i = 0; i < kDocuments; ++i) {
      const std::string extension = kExtensions[i % 5];
      blockOn(documents_->repository().createItem(
          {.fileExtension = extension,
           .fileName = "document " + std::to_string(i) + "." + extension,
           .fileSize = 1000L * i,
           .fileType = static_cast<DocumentFileType>(i % 5),
           .listId = listId,
           .mimeType = "application/octet-stream"}));
    }
    documents_->selectList(listId);
  }
  DocumentsProvider& documents() { return *documents_; }
  const std::filesystem::path& dir() const { return dir_.path; }

 private:
  DocumentsBenchDir dir_;
  vurn::VurnImpl store_;
  MemoryPreferenceStore preferences_;
  std::unique_ptr<ManagedFileService> files_;
  std::unique_ptr<DocumentsProvider> documents_;
};

DocumentStore& sharedDocumentStore() {
  static DocumentStore store;
  return store;
}

void openAndScroll(benchmark::State& state, DocumentsViewLayout layout) {
  if (!bench_ui::displayReady(state)) return;
  DocumentStore& store = sharedDocumentStore();
  store.documents().setViewLayout(layout);
  CatalogHolder catalog("en");
  double firstFrame = 0, growth = 0, slowest = 0;
  for (auto _ : state) {
    Gtk::Window window;
    window.set_default_size(1200, 900);
    window.show();
    bench_ui::pump();
    bench_ui::untilPainted(window);
    const double before = bench_ui::residentBytes();
    std::unique_ptr<ui::DocumentsView> view;
    // The worst of the runs: the first one opens on cold caches.
    firstFrame = std::max(firstFrame, bench_ui::timed([&] {
                            view = std::make_unique<ui::DocumentsView>(
                                ui::DocumentsViewContext{store.documents(), catalog});
                            window.add(*view);
                            view->show();
                            bench_ui::untilPainted(window);
                          }));
    growth = std::max(growth, bench_ui::residentBytes() - before);
    auto* grid = view->grid();
    if (grid == nullptr) {
      state.SkipWithError("no grid");
      return;
    }
    auto adjustment = grid->get_vadjustment();
    for (int step = 0; step < 120; ++step) {
      adjustment->set_value(std::min(adjustment->get_upper() - adjustment->get_page_size(),
                                     adjustment->get_value() + 173));
      slowest = std::max(slowest, bench_ui::untilPainted(window));
    }
    state.counters["built"] = static_cast<double>(grid->builtCount());
    window.remove();
    view.reset();
  }
  state.counters["first_frame_ms"] = firstFrame * 1000;
  state.counters["rss_growth_mb"] = growth / (1024 * 1024);
  state.counters["slowest_scroll_frame_ms"] = slowest * 1000;
}

void BM_DocumentsFiles10000(benchmark::State& state) {
  openAndScroll(state, DocumentsViewLayout::files);
}
BENCHMARK(BM_DocumentsFiles10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DocumentsGrid10000(benchmark::State& state) {
  openAndScroll(state, DocumentsViewLayout::grid);
}
BENCHMARK(BM_DocumentsGrid10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddA200MegabyteFile(benchmark::State& state) {
  if (!bench_ui::displayReady(state)) return;
  DocumentStore& store = sharedDocumentStore();
  store.documents().setViewLayout(DocumentsViewLayout::files);
  const auto big = store.dir() / "big.bin";
  {
    std::ofstream out(big, std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 200; ++i) out << block;
  }
  CatalogHolder catalog("en");
  double longestGap = 0;
  for (auto _ : state) {
    Gtk::Window window;
    window.set_default_size(1200, 900);
    auto view =
        std::make_unique<ui::DocumentsView>(ui::DocumentsViewContext{store.documents(), catalog});
    window.add(*view);
    window.show_all();
    bench_ui::untilPainted(window);
    const std::size_t before = store.documents().items().size();
    spawn(view->persistFile(big.string()), "bench: adding a large file");
    // Frames keep coming while the copy runs: the longest wait between two of them.
    auto last = std::chrono::steady_clock::now();
    const auto deadline = last + std::chrono::seconds(60);
    while (store.documents().items().size() == before && last < deadline) {
      bench_ui::untilPainted(window);
      const auto now = std::chrono::steady_clock::now();
      longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
      last = now;
    }
    window.remove();
    view.reset();
  }
  state.counters["longest_frame_gap_ms"] = longestGap * 1000;
}
BENCHMARK(BM_AddA200MegabyteFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// A document whose file lies in the managed folder already (written there, not copied).
DocumentPtr placedDocument(DocumentStore& store, const std::string& extension,
                           DocumentFileType type,
                           const std::function<void(const std::string&)>& write) {
  DocumentsProvider& documents = store.documents();
  DocumentPtr created =
      blockOn(documents.repository().createItem({.fileExtension = extension,
                                                 .fileName = "sheet." + extension,
                                                 .fileType = type,
                                                 .listId = documents.lists().front()->id,
                                                 .mimeType = ""}));
  const std::string stored = "files/documents/" + created->id + "." + extension;
  std::filesystem::create_directories(store.dir() / "support" / "files" / "documents");
  write((store.dir() / "support" / stored).string());
  documents.repository().attachLocalFile(created->id, stored);
  return documents.repository().getItem(created->id);
}

ui::DocumentDetailSheet* findSheet(Gtk::Widget& root) {
  if (auto* sheet = dynamic_cast<ui::DocumentDetailSheet*>(&root)) return sheet;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (auto* sheet = findSheet(*child)) return sheet;
  return nullptr;
}

struct SheetTimes {
  double firstFrame;
  double previewShown;
  double previewShownCpu;  // the UI thread's processor time until then
  double textWhole = 0;     // a long text: until all of it is in the view
  double longestGap = 0;    // and the longest wait between two frames meanwhile
};

// One opening of the sheet over a page, closed again once its preview is shown; none when the
// sheet or its preview did not come.
std::optional<SheetTimes> openSheetOnce(DocumentStore& store, const CatalogHolder& catalog,
                                        const DocumentPtr& document,
                                        ui::DocumentDetailSheet::PreviewState shown) {
  Gtk::Window window;
  window.set_default_size(1200, 900);
  ui::AppOverlay overlay;
  Gtk::Box page;
  window.add(overlay);
  overlay.pushRoute(page);
  window.show_all();
  bench_ui::untilPainted(window);
  const auto begin = std::chrono::steady_clock::now();
  const double beginCpu = bench_ui::threadCpuSeconds();
  auto handle = ui::DocumentDetailSheet::show(
      page, ui::DocumentDetailServices{store.documents(), catalog}, document);
  bench_ui::untilPainted(window);
  const auto painted = std::chrono::steady_clock::now();
  auto* sheet = overlay.topModal() ? findSheet(*overlay.topModal()) : nullptr;
  if (!sheet) {
    return std::nullopt;
  }
  const auto deadline = begin + std::chrono::seconds(10);
  while (sheet->previewState() != shown && std::chrono::steady_clock::now() < deadline)
    gtk_main_iteration_do(true);
  if (sheet->previewState() != shown) {
    return std::nullopt;
  }
  bench_ui::untilPainted(window);
  const auto done = std::chrono::steady_clock::now();
  const double doneCpu = bench_ui::threadCpuSeconds();
  SheetTimes times{std::chrono::duration<double>(painted - begin).count(),
                   std::chrono::duration<double>(done - begin).count(), doneCpu - beginCpu};
  if (shown == ui::DocumentDetailSheet::PreviewState::text) {
    // The rest arrives while idle: whole once it has not grown for a few frames.
    Glib::RefPtr<Gtk::TextBuffer> buffer = sheet->preview().textView().get_buffer();
    auto last = done, grown = done;
    int held = buffer->size(), still = 0;
    while (still < 5 && last < deadline) {
      bench_ui::untilPainted(window);
      const auto now = std::chrono::steady_clock::now();
      times.longestGap =
          std::max(times.longestGap, std::chrono::duration<double>(now - last).count());
      last = now;
      still = buffer->size() == held ? still + 1 : 0;
      if (!still) grown = now;
      held = buffer->size();
    }
    times.textWhole = std::chrono::duration<double>(grown - begin).count();
  }
  handle->close(std::nullopt);
  bench_ui::pump();
  window.remove();
  return times;
}

// The worst of the runs. The first opening of a kind of file in the process also loads what every
// sheet shares and that kind's decoder: it is counted on its own.
void openSheet(benchmark::State& state, const DocumentPtr& document,
               ui::DocumentDetailSheet::PreviewState shown) {
  DocumentStore& store = sharedDocumentStore();
  CatalogHolder catalog("en");
  const std::optional<SheetTimes> first = openSheetOnce(store, catalog, document, shown);
  double firstFrame = 0, previewShown = 0, previewShownCpu = 0, textWhole = 0, longestGap = 0;
  for (auto _ : state) {
    const std::optional<SheetTimes> times = openSheetOnce(store, catalog, document, shown);
    if (!times) {
      state.SkipWithError("the sheet or its preview did not come");
      return;
    }
    firstFrame = std::max(firstFrame, times->firstFrame);
    previewShown = std::max(previewShown, times->previewShown);
    previewShownCpu = std::max(previewShownCpu, times->previewShownCpu);
    textWhole = std::max(textWhole, times->textWhole);
    longestGap = std::max(longestGap, times->longestGap);
  }
  state.counters["first_frame_ms"] = firstFrame * 1000;
  state.counters["preview_shown_ms"] = previewShown * 1000;
  state.counters["preview_shown_cpu_ms"] = previewShownCpu * 1000;
  if (shown == ui::DocumentDetailSheet::PreviewState::text) {
    state.counters["text_whole_ms"] = textWhole * 1000;
    state.counters["longest_frame_gap_ms"] = longestGap * 1000;
  }
  if (first) {
    state.counters["process_first_sheet_frame_ms"] = first->firstFrame * 1000;
    state.counters["process_first_sheet_preview_ms"] = first->previewShown * 1000;
  }
}

void BM_DocumentSheetOnA12MegapixelJpeg(benchmark::State& state) {
  if (!bench_ui::displayReady(state)) return;
  DocumentPtr photo = placedDocument(
      sharedDocumentStore(), "jpg", DocumentFileType::image, [](const std::string& path) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4000, 3000);
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int y = 0; y < 3000; ++y)
          for (int x = 0; x < 4000; ++x) {
            guchar* p = pixels + y * stride + x * 3;
            p[0] = static_cast<guchar>(x * 7 + y);
            p[1] = static_cast<guchar>(y * 3 ^ x);
            p[2] = static_cast<guchar>((x * y) >> 5);
          }
        gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, "quality", "90", nullptr);
        g_object_unref(pixbuf);
      });
  openSheet(state, photo, ui::DocumentDetailSheet::PreviewState::picture);
}
BENCHMARK(BM_DocumentSheetOnA12MegapixelJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DocumentSheetOnA1GigabyteText(benchmark::State& state) {
  if (!bench_ui::displayReady(state)) return;
  DocumentPtr text = placedDocument(
      sharedDocumentStore(), "log", DocumentFileType::document, [](const std::string& path) {
        std::ofstream out(path, std::ios::binary);
        const std::string line = "2026-12-16 03:00:00 INFO a line of the log, as logs go\n";
        for (int i = 0; i < (1 << 20) / static_cast<int>(line.size()); ++i) out << line;
        out.close();
        // The rest of the gigabyte without writing it: what lies past the start is never read.
        std::filesystem::resize_file(path, 1ull << 30);
      });
  openSheet(state, text, ui::DocumentDetailSheet::PreviewState::text);
}
BENCHMARK(BM_DocumentSheetOnA1GigabyteText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quorvel
