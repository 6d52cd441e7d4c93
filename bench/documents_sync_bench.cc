// The documents store at the size of a long-used account: one reply of 10,000 document rows
// applied through the whole exchange (request, loopback reply, row readers, conflict test, box
// writes), and the four boxes opened with 10,000 documents in them, start-up's path rewrite and
// orphan check included; and the documents holder's reload over 10,000 documents in 200 lists.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/common/async/block_on.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/documents/documents_provider.h"
#include "app/repositories/documents/documents_repository.h"
#include "app/services/preferences/preference_store.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/fake_backend.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

constexpr int kRows = 10'000;

// Builds the reply with the documents dealt out to the lists in turn: with 20 lists doc-27 goes to
// list-7, and each list gets 500. The count should divide 10,000 evenly where a benchmark expects
// equal lists.
nlohmann::json buildReply(int listCount = 20) {
  nlohmann::json lists = nlohmann::json::array();
  for (int i = 0; i < listCount; ++i) {
    lists.push_back({{"id", "list-" + std::to_string(i)},
                     {"name", "List " + std::to_string(i)},
                     {"updated_at", "2026-02-02T10:00:00.000Z"}});
  }
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < kRows; ++i) {
    const std::string id = "doc-" + std::to_string(i);
    items.push_back(
        {{"id", id},
         {"list_id", "list-" + std::to_string(i % listCount)},
         {"folder_id", nullptr},
         {"project_id", nullptr},
         {"sort_order", i},
         {"title", "Scan " + std::to_string(i)},
         {"file_path", "u/1/" + id},
         {"file_name", "scan-" + std::to_string(i) + ".pdf"},
         {"file_extension", "pdf"},
         {"mime_type", "application/pdf"},
         {"file_type", "document"},
         {"file_size", 120'000 + i},
         {"file_hash", "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"},
         {"notes", "Some notes that go with the document"},
         {"extracted_text", "The words found in the scanned page"},
         {"importance", "medium"},
         {"background_color_key", nullptr},
         {"tag_ids", {"tag-1", "tag-2"}},
         {"created_at", "2026-02-01T10:00:00.000Z"},
         {"updated_at", "2026-02-02T10:00:00.000Z"},
         {"deleted_at", nullptr},
         {"version", 3}});
  }
  // The empty collections are spelled json::array() so that they are sent as [] and not as null.
  return {{"cursor", "2026-03-01T10:00:00.000Z"},
          {"lists", std::move(lists)},
          {"folders", nlohmann::json::array()},
          {"tags", nlohmann::json::array()},
          {"items", std::move(items)}};
}

// The managed file service over a temporary folder, with no documents directory. It keeps a
// reference to the TempDir, and the repositories built here refer to the service, so the TempDir
// must outlive this object and this object must outlive its repositories.
struct BenchFiles {
  explicit BenchFiles(const testing::TempDir& dir) {
    ManagedFileLocations locations;
    locations.supportDirectory = [&dir] { return dir.path() / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
      std::filesystem::rename(from, to);
    };
    files = std::make_unique<ManagedFileService>(locations);
  }
  // The caller registers the adapters and initialises the store first, and keeps both backend and
  // store alive while the repository is in use.
  std::unique_ptr<DocumentsRepository> repository(testing::FakeBackend& backend,
                                                  vurn::VurnImpl& store) {
    return std::make_unique<DocumentsRepository>(
        std::make_unique<BackendApiService>(backend.url("")),
        std::make_unique<SyncFilesRepository>(std::make_unique<BackendApiService>(backend.url("")),
                                              *files),
        store, *files);
  }
  std::unique_ptr<ManagedFileService> files;
};

// Times the synchronize call alone; building and closing the store happen with the clock stopped.
void BM_ApplyDocumentReply(benchmark::State& state) {
  testing::FakeBackend backend;
  backend.on("POST", "/api/sync/documents", testing::ScriptedResponse::json(buildReply()));
  testing::TempDir dir;
  BenchFiles files(dir);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<vurn::VurnImpl>();
    registerVurnAdapters(*store);
    // A new folder per round (vurn-0, vurn-1 and so on) makes all 10,000 rows new to the store. In
    // a reused folder, later rounds would meet the rows already written and measure a different
    // case.
    store->init((dir.path() / ("vurn-" + std::to_string(round++))).string());
    auto repository = files.repository(backend, *store);
    blockOn(repository->init());
    state.ResumeTiming();

    blockOn(repository->synchronize("tok", std::nullopt, false, nullptr));

    state.PauseTiming();
    // Without this check a reply that was refused or dropped would show up as a very fast run.
    if (repository->getAllItems().size() != static_cast<size_t>(kRows)) {
      state.SkipWithError("rows were not stored");
    }
    // The repository goes before the store it was built on. The clock starts again only after both
    // are gone, so closing is not counted.
    repository.reset();
    store.reset();
    state.ResumeTiming();
  }
  // Lets the library report rows per second: 5 iterations count as 50,000 items.
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ApplyDocumentReply)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Fills one folder through a real exchange, then times opening it again and again. The filling
// lies before the loop, where the clock is not yet running.
void BM_OpenDocumentBoxes(benchmark::State& state) {
  testing::FakeBackend backend;
  backend.on("POST", "/api/sync/documents", testing::ScriptedResponse::json(buildReply()));
  testing::TempDir dir;
  BenchFiles files(dir);
  const std::string folder = (dir.path() / "vurn").string();
  {
    // The store lives in its own block so that it is destroyed, and the folder free, before the
    // loop opens the same folder.
    vurn::VurnImpl store;
    registerVurnAdapters(store);
    store.init(folder);
    auto repository = files.repository(backend, store);
    blockOn(repository->init());
    blockOn(repository->synchronize("tok", std::nullopt, false, nullptr));
  }
  for (auto _ : state) {
    // The timed part runs from creating the store to the end of the repository's init. Nothing is
    // synchronized here, so the documents counted below can only come from the folder.
    auto store = std::make_unique<vurn::VurnImpl>();
    registerVurnAdapters(*store);
    store->init(folder);
    auto repository = files.repository(backend, *store);
    blockOn(repository->init());

    state.PauseTiming();
    if (repository->getAllItems().size() != static_cast<size_t>(kRows)) {
      state.SkipWithError("documents were not read");
    }
    // Both are closed before the next round opens the same folder again, and outside the measured
    // time.
    repository.reset();
    store.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenDocumentBoxes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The holder's reload, which every change and every pass ends with: lists, tags and the scope's
// documents read again and compared with the last ones. Arguments: 0 all documents, 1 one list.
void BM_ReloadDocumentsHolder(benchmark::State& state) {
  testing::FakeBackend backend;
  // 200 lists over 10,000 documents gives 50 in each, so the two arguments compare a scope of
  // 10,000 with one of 50.
  backend.on("POST", "/api/sync/documents", testing::ScriptedResponse::json(buildReply(200)));
  testing::TempDir dir;
  BenchFiles files(dir);
  vurn::VurnImpl store;
  registerVurnAdapters(store);
  store.init((dir.path() / "vurn").string());
  MemoryPreferenceStore preferences;
  DocumentsProvider holder(files.repository(backend, store), &preferences);
  // The holder is initialised first, then filled by the exchange, and the scope is chosen last,
  // once list-7 exists.
  blockOn(holder.init(false));
  blockOn(holder.synchronize("tok", std::nullopt, false, nullptr));
  holder.selectList(state.range(0) == 0 ? std::nullopt
                                        : std::optional<std::string>("list-7"));
  // For one list this is 10,000 / 200 = 50: list-7 holds doc-7, doc-207 and so on up to doc-9807.
  const size_t expected = state.range(0) == 0 ? kRows : kRows / 200;
  // Checks the scope before timing, since reloading an empty or wrong one would give a figure that
  // says nothing.
  if (holder.lists().size() != 200 || holder.loadedItems().size() != expected) {
    state.SkipWithError("the documents were not in scope");
  }
  // Nothing changes between the reloads, so what is timed is reading and comparing the same
  // documents, not taking in new ones.
  for (auto _ : state) holder.reloadFromRepository();
}
BENCHMARK(BM_ReloadDocumentsHolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace quorvel
