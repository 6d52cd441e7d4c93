// A reply of 1,000 scratchpad pages (20 blocks each, 2,000 stroke points a page) applied through
// the whole exchange into a fresh store, and the repository's start over those pages once stored
// (the box read from its file and every block path looked at), and the reads of those pages that
// the scratchpad's holder makes on every reload (under 5 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/common/async/block_on.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/repositories/scratchpad/scratchpad_repository.h"
#include "app/repositories/scratchpad/scratchpad_sync_rows.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/fake_backend.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

// Measures taking in, storing, reopening and reading a large scratchpad reply. buildReply makes
// the JSON once per fixture, and a fake backend serves it to a real repository over a store in a
// temporary directory. One benchmark times the whole exchange and another only the parsing and
// storing of rows; the last two fill a store first and then time the repository's start or its
// reads. Opening and closing stores is kept out of the times, and the repository is released
// before the store it was built on.
constexpr int kPages = 1'000;
constexpr int kBlocks = 20;
constexpr int kPointsPerBlock = 100;  // 2,000 a page

nlohmann::json buildReply() {
  nlohmann::json pages = nlohmann::json::array();
  for (int p = 0; p < kPages; ++p) {
    const std::string pageId = "page-" + std::to_string(p);
    nlohmann::json blocks = nlohmann::json::array();
    for (int b = 0; b < kBlocks; ++b) {
      nlohmann::json points = nlohmann::json::array();
      for (int i = 0; i < kPointsPerBlock; ++i) {
        // The remainders keep both coordinates from 0 to just below 1 and wrap at different
        // points: point 98 has x = 1/97 and y = 9/89.
        points.push_back({{"x", (i % 97) / 97.0}, {"y", (i % 89) / 89.0}});
      }
      // A block has one stroke that holds all 100 points, so a page has 20 strokes. The points are
      // moved in, as they are not needed again.
      blocks.push_back({{"id", pageId + "-b" + std::to_string(b)},
                        {"type", "drawing"},
                        {"created_at", "2026-02-01T10:00:00.000Z"},
                        {"updated_at", "2026-02-02T10:00:00.000Z"},
                        {"text", ""},
                        {"strokes",
                         {{{"id", "s"},
                           {"color_value", 4278190080LL},
                           {"width", 2.0},
                           {"points", std::move(points)}}}},
                        {"file_path", ""},
                        {"file_name", ""},
                        {"mime_type", ""},
                        {"file_size", 0},
                        {"file_hash", nullptr},
                        {"deleted_at", nullptr}});
    }
    pages.push_back({{"id", pageId},
                     {"project_id", nullptr},
                     {"name", "Page " + std::to_string(p)},
                     {"blocks", std::move(blocks)},
                     {"created_at", "2026-02-01T10:00:00.000Z"},
                     {"updated_at", "2026-02-02T10:00:00.000Z"},
                     {"deleted_at", nullptr},
                     {"version", 3}});
  }
  return {{"cursor", "2026-03-01T10:00:00.000Z"}, {"pages", std::move(pages)}};
}

// Holds what the benchmarks share. The file service is built from the directory, so dir has to be
// declared before files.
struct Fixture {
  Fixture() : files(locations(dir)) {
    // One body served for every request: the fake backend's own copies are not the client's cost.
    testing::ScriptedResponse reply;
    reply.sharedBody = std::make_shared<const std::string>(buildReply().dump());
    backend.on("POST", "/api/sync/scratchpad", std::move(reply));
  }
  static ManagedFileLocations locations(const testing::TempDir& dir) {
    ManagedFileLocations result;
    // The path is copied into the function, which therefore does not refer back to the directory
    // object.
    result.supportDirectory = [path = dir.path()] { return path / "support"; };
    result.documentsDirectory = [] { return std::nullopt; };
    result.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
      std::filesystem::rename(from, to);
    };
    return result;
  }
  std::unique_ptr<ScratchpadRepository> repository(vurn::VurnImpl& store) {
    return std::make_unique<ScratchpadRepository>(
        std::make_unique<BackendApiService>(backend.url("")),
        std::make_unique<SyncFilesRepository>(std::make_unique<BackendApiService>(backend.url("")),
                                              files),
        store, files);
  }
  // Registers the adapters and then opens the store in a folder of the given name. A new name
  // gives an empty store, while a name used before opens what was stored there.
  std::unique_ptr<vurn::VurnImpl> openStore(const std::string& name) {
    auto store = std::make_unique<vurn::VurnImpl>();
    registerVurnAdapters(*store);
    store->init((dir.path() / name).string());
    return store;
  }

  testing::FakeBackend backend;
  testing::TempDir dir;
  ManagedFileService files;
};

void BM_ApplyScratchpadReply(benchmark::State& state) {
  Fixture fixture;
  int round = 0;
  for (auto _ : state) {
    // PauseTiming needs a running timer, so each pass that starts with it must also end with
    // ResumeTiming.
    state.PauseTiming();
    // A new name each round (vurn-0, vurn-1) means the pages are always added to an empty store;
    // with one name, later rounds would find them already there.
    auto store = fixture.openStore("vurn-" + std::to_string(round++));
    auto repository = fixture.repository(*store);
    blockOn(repository->init());
    state.ResumeTiming();

    blockOn(repository->synchronize("tok", std::nullopt, false, nullptr));

    state.PauseTiming();
    // Without this check a failed exchange would show up as a very fast one.
    if (repository->getPages().size() != static_cast<size_t>(kPages)) {
      state.SkipWithError("pages were not stored");
    }
    repository.reset();
    store.reset();
    state.ResumeTiming();
  }
  // Counts pages, so the report gives pages per second.
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_ApplyScratchpadReply)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The reply's share without the transfer: every page row read from its text and stored.
void BM_ReadAndStoreScratchpadRows(benchmark::State& state) {
  Fixture fixture;
  std::vector<std::string> rows;
  // The reply is held while its rows are taken: a loop over a member of the temporary read freed
  // memory.
  const nlohmann::json reply = buildReply();
  for (const auto& row : reply["pages"]) rows.push_back(row.dump());
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = fixture.openStore("rows-" + std::to_string(round++));
    auto& box = store->openBox<ScratchpadPage>(ScratchpadRepository::kPagesBox.name);
    state.ResumeTiming();

    // The rows were turned into text before the loop, so what is timed is parsing that text and
    // putting the page in the box.
    for (const std::string& row : rows) {
      auto page = scratchpadPageFromSyncText(row, nullptr);
      // The pointer is copied and not moved: the order in which arguments are evaluated is not
      // fixed, and a move could empty page before its id is read.
      box.put(page->id, vurn::Value::object(std::shared_ptr<const ScratchpadPage>(page)));
    }

    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_ReadAndStoreScratchpadRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ScratchpadInitOverStoredPages(benchmark::State& state) {
  Fixture fixture;
  {
    auto store = fixture.openStore("vurn");
    auto repository = fixture.repository(*store);
    blockOn(repository->init());
    blockOn(repository->synchronize("tok", std::nullopt, false, nullptr));
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto store = fixture.openStore("vurn");
    auto repository = fixture.repository(*store);
    state.ResumeTiming();

    // Only the repository's start is timed; making the store and repository objects happens while
    // the timer is paused.
    blockOn(repository->init());

    state.PauseTiming();
    if (repository->getPages().size() != static_cast<size_t>(kPages)) {
      state.SkipWithError("pages were not read");
    }
    // Both are released here because the next pass opens the same folder.
    repository.reset();
    store.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScratchpadInitOverStoredPages)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The live pages, oldest first, as the holder reloads them (all of them, and a project's).
void BM_ReadScratchpadPages(benchmark::State& state) {
  Fixture fixture;
  auto store = fixture.openStore("read");
  auto repository = fixture.repository(*store);
  blockOn(repository->init());
  blockOn(repository->synchronize("tok", std::nullopt, false, nullptr));
  // Argument 0 reads all pages. Argument 1 asks for the project "none", an id no page has, as
  // project_id is null throughout the reply.
  const bool project = state.range(0) != 0;
  for (auto _ : state) {
    auto pages = project ? repository->getPagesForProject("none") : repository->getPages();
    benchmark::DoNotOptimize(pages.data());
  }
  // Checks the full list in both cases, so the project run also proves that the store was filled.
  if (repository->getPages().size() != static_cast<size_t>(kPages)) {
    state.SkipWithError("pages were not read");
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_ReadScratchpadPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace quorvel
