// One reply of 10,000 task rows applied into a fresh tasks store through the whole exchange:
// the request, the reply from loopback, the row readers, the conflict test and the box writes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/common/async/block_on.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/repositories/tasks/tasks_repository.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/fake_backend.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

// The same number sets the rows in the reply, the count expected in the store after each round and
// the factor of the reported rate, so the three stay in step.
constexpr int kRows = 10'000;

// Each row gets its own id, "task-0" to "task-9999". The check after a sync compares the number of
// stored tasks with kRows, which works only while no two rows share an id.
nlohmann::json buildReply() {
  nlohmann::json tasks = nlohmann::json::array();
  for (int i = 0; i < kRows; ++i) {
    const std::string id = "task-" + std::to_string(i);
    tasks.push_back({{"id", id},
                     {"list_id", "list-" + std::to_string(i % 20)},
                     {"text", "Task number " + std::to_string(i)},
                     {"notes", "Some notes that go with the task"},
                     {"due_date", "2026-03-0" + std::to_string(1 + i % 9) + "T09:00:00.000Z"},
                     {"due_day", nullptr},
                     {"notifications", {"2026-03-01T08:00:00.000Z"}},
                     {"importance", "medium"},
                     {"repeat", "none"},
                     {"status", i % 3 == 0 ? "done" : "todo"},
                     {"completed", i % 3 == 0},
                     {"subtasks",
                      {{{"id", id + "-s"},
                        {"text", "a step"},
                        {"completed", false},
                        {"sort_order", 0},
                        {"created_at", "2026-02-01T10:00:00.000Z"},
                        {"updated_at", "2026-02-01T10:00:00.000Z"},
                        {"deleted_at", nullptr}}}},
                     {"attachments", nlohmann::json::array()},
                     {"sort_order", i},
                     {"created_at", "2026-02-01T10:00:00.000Z"},
                     {"updated_at", "2026-02-02T10:00:00.000Z"},
                     {"deleted_at", nullptr},
                     {"version", 3},
                     {"tag_ids", {"tag-1", "tag-2"}}});
  }
  // Lists and tags are sent empty, so the rows to apply are all tasks.
  return {{"cursor", "2026-03-01T10:00:00.000Z"},
          {"lists", nlohmann::json::array()},
          {"tags", nlohmann::json::array()},
          {"tasks", std::move(tasks)}};
}

void BM_ApplyTaskReply(benchmark::State& state) {
  testing::FakeBackend backend;
  // The reply is built once, ahead of the loop, so making its JSON adds nothing to the measured
  // time.
  backend.on("POST", "/api/sync/tasks", testing::ScriptedResponse::json(buildReply()));
  testing::TempDir dir;
  ManagedFileLocations locations;
  // The lambda holds dir by reference, so dir has to be declared before the file service and
  // outlive it.
  locations.supportDirectory = [&] { return dir.path() / "support"; };
  locations.documentsDirectory = [] { return std::nullopt; };
  locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::rename(from, to);
  };
  ManagedFileService files(locations);
  int round = 0;
  for (auto _ : state) {
    // Opening the store and preparing the repository happen with the clock stopped.
    state.PauseTiming();
    auto store = std::make_unique<vurn::VurnImpl>();
    registerVurnAdapters(*store);
    // The counter gives each round an empty folder, vurn-0, then vurn-1. With one shared folder,
    // later rounds would find the tasks of the first already there.
    store->init((dir.path() / ("vurn-" + std::to_string(round++))).string());
    TasksRepository repository(std::make_unique<BackendApiService>(backend.url("")),
                               std::make_unique<SyncFilesRepository>(
                                   std::make_unique<BackendApiService>(backend.url("")), files),
                               *store, files);
    blockOn(repository.init());
    state.ResumeTiming();

    blockOn(repository.synchronize("tok", std::nullopt, false, nullptr));

    state.PauseTiming();
    // A round that dropped rows would look faster than it is, so a wrong count is reported as an
    // error.
    if (repository.getAllTasks().size() != static_cast<size_t>(kRows)) {
      state.SkipWithError("rows were not stored");
    }
    state.ResumeTiming();
  }
  // Turns the result into rows per second: 5 rounds count as 50,000 items.
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ApplyTaskReply)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace quorvel
