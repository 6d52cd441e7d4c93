// A notes pass that receives 10,000 notes of 2 KiB into a fresh store, through the whole paged
// exchange: the requests, the pages from loopback (about 4 MiB each, as the client asks), the row
// readers, the body rules and the box writes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/common/async/block_on.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/fake_backend.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

constexpr int kNotes = 10'000;
constexpr size_t kBodyBytes = 2048;
constexpr size_t kPageBytes = 4'194'304;

// The pages, each already encoded, and the note count.
std::vector<std::string> buildPages() {
  std::vector<std::string> pages;
  nlohmann::json notes = nlohmann::json::array();
  size_t pageBytes = 0;
  auto close = [&](bool last) {
    nlohmann::json page = {{"cursor", "2026-03-01T10:00:00.000Z"},
                           {"lists", nlohmann::json::array()},
                           {"tags", nlohmann::json::array()},
                           {"notes", std::move(notes)},
                           {"has_more", !last}};
    if (!last) page["next_page"] = "page-" + std::to_string(pages.size() + 1);
    pages.push_back(page.dump());
    notes = nlohmann::json::array();
    pageBytes = 0;
  };
  for (int i = 0; i < kNotes; ++i) {
    const std::string text = "Note " + std::to_string(i) + " ";
    std::string words;
    while (words.size() + text.size() < kBodyBytes - 40) words += text;
    const std::string body =
        R"([{"insert":")" + words + R"(\n"},{"insert":"end","attributes":{"bold":true}}])";
    nlohmann::json row = {{"id", "note-" + std::to_string(i)},
                          {"list_id", "list-" + std::to_string(i % 20)},
                          {"project_id", nullptr},
                          {"title", "Note " + std::to_string(i)},
                          {"content_json", body},
                          {"due_date", nullptr},
                          {"due_day", nullptr},
                          {"notifications", nlohmann::json::array()},
                          {"importance", "medium"},
                          {"repeat", "none"},
                          {"subtasks", nlohmann::json::array()},
                          {"completed", false},
                          {"sort_order", i},
                          {"created_at", "2026-02-01T10:00:00.000Z"},
                          {"updated_at", "2026-02-02T10:00:00.000Z"},
                          {"deleted_at", nullptr},
                          {"version", 3},
                          {"background_color_key", nullptr},
                          {"tag_ids", {"tag-1"}},
                          {"server_updated_at", "2026-02-02T10:00:00.000Z"}};
    pageBytes += row.dump().size();
    notes.push_back(std::move(row));
    if (pageBytes >= kPageBytes - 4096 && i + 1 < kNotes) close(false);
  }
  close(true);
  return pages;
}

void BM_ReceiveTenThousandNotes(benchmark::State& state) {
  const std::vector<std::string> pages = buildPages();
  testing::FakeBackend backend;
  backend.on("POST", "/api/sync/notes", [&pages](const testing::RecordedRequest& request) {
    const auto body = request.json();
    size_t index = 0;
    if (body.contains("page")) index = std::stoul(body["page"].get<std::string>().substr(5));
    return testing::ScriptedResponse::text(pages.at(index), 200, "application/json");
  });
  testing::TempDir dir;
  ManagedFileLocations locations;
  locations.supportDirectory = [&] { return dir.path() / "support"; };
  locations.documentsDirectory = [] { return std::nullopt; };
  locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::rename(from, to);
  };
  ManagedFileService files(locations);
  MemoryPreferenceStore preferences;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each round writes 20 MB of boxes: keep only the current round's on disk.
    if (round > 0) std::filesystem::remove_all(dir.path() / ("vurn-" + std::to_string(round - 1)));
    auto store = std::make_unique<vurn::VurnImpl>();
    registerVurnAdapters(*store);
    store->init((dir.path() / ("vurn-" + std::to_string(round++))).string());
    NotesRepository repository(std::make_unique<BackendApiService>(backend.url("")), *store, files,
                               &preferences);
    blockOn(repository.init());
    state.ResumeTiming();

    blockOn(repository.synchronize("tok", std::nullopt, false, nullptr));

    state.PauseTiming();
    if (repository.getAllNotes().size() != static_cast<size_t>(kNotes)) {
      state.SkipWithError("notes were not stored");
    }
    state.ResumeTiming();
  }
  state.counters["pages"] = static_cast<double>(pages.size());
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_ReceiveTenThousandNotes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace quorvel
