// One assistant reply of 20,000 task drafts applied to a list: one batch into the store and one
// holder reload.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/module_stores_bench_support.h"

namespace quorvel {
namespace {

constexpr int kDrafts = 20'000;

std::vector<AiTaskDraft> buildDrafts() {
  std::vector<AiTaskDraft> drafts;
  drafts.reserve(kDrafts);
  for (int i = 0; i < kDrafts; ++i) {
    AiTaskDraft draft;
    draft.text = "Suggested task " + std::to_string(i);
    draft.notes = "Why it matters";
    // Indices 0, 4, 8 and so on get two subtasks: 5,000 drafts, hence 10,000 subtasks beside the
    // 20,000 tasks.
    if (i % 4 == 0) draft.subtasks = {"First step", "Second step"};
    drafts.push_back(std::move(draft));
  }
  return drafts;
}

void BM_ApplyAiTaskDrafts(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration gets new stores, so drafts applied earlier do not enlarge the list being
    // timed. Building them and the drafts stays outside the clock.
    auto stores = std::make_unique<bench_stores::ModuleStores>(0, 0);
    auto list = stores->tasks().lists().front();
    auto drafts = buildDrafts();
    state.ResumeTiming();
    // blockOn keeps the clock running until the asynchronous call has completed.
    auto created = blockOn(stores->tasks().createTasksFromAiDrafts(std::move(drafts), list));
    benchmark::DoNotOptimize(created);
    state.PauseTiming();
    // Tears the stores down while the clock is paused.
    stores.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ApplyAiTaskDrafts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quorvel
