// One app-lock PIN check: the 100,000-round derivation on the worker, awaited from the main loop
// as the lock screen does. "main_loop_gap_ms" is the longest time the main loop went without
// dispatching meanwhile (a frame needs it back within 16 ms). BM_DeriveOnCaller, the same
// derivation on the calling thread, is the reference measured in the same run.
#include <benchmark/benchmark.h>

#include <glib.h>

#include <algorithm>
#include <chrono>

#include "app/common/async/block_on.h"
#include "app/common/security/pin_hash.h"

namespace quorvel {
namespace {

double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void BM_DeriveOnCaller(benchmark::State& state) {
  const std::string salt = PinHash::newSalt();
  for (auto _ : state) {
    benchmark::DoNotOptimize(PinHash::deriveSync("246810", salt, PinHash::kDefaultIterations));
  }
  state.SetLabel("reference");
}
BENCHMARK(BM_DeriveOnCaller)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Gaps {
  double last = 0;
  double longest = 0;
};

void BM_PinCheckOnWorker(benchmark::State& state) {
  const std::string salt = PinHash::newSalt();
  Gaps gaps;
  for (auto _ : state) {
    gaps.last = nowMs();
    // Dispatched as often as the loop gets round to it, as the frame clock's ticks would be.
    guint ticker = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* g = static_cast<Gaps*>(data);
          const double now = nowMs();
          g->longest = std::max(g->longest, now - g->last);
          g->last = now;
          g_usleep(200);  // a light frame's work, so the loop does not spin
          return G_SOURCE_CONTINUE;
        },
        &gaps);
    benchmark::DoNotOptimize(blockOn(PinHash::derive("246810", salt)));
    g_source_remove(ticker);
  }
  state.counters["main_loop_gap_ms"] = gaps.longest;
}
BENCHMARK(BM_PinCheckOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvel
