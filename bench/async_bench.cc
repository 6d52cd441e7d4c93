// The cost of awaiting tasks. Each benchmark reports "allocs" (heap allocations per iteration);
// awaiting a ready task should cost exactly one (its coroutine frame). BM_PlainCall is the
// reference measured in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "app/common/async/block_on.h"
#include "app/common/async/delay.h"
#include "app/common/async/fake_timer_service.h"
#include "app/common/async/spawn.h"
#include "app/common/async/task.h"
#include "app/common/async/when_all.h"

// Counting replacements of the global allocation functions; GCC cannot see that they pair up.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace quorvel {
namespace {

[[gnu::noinline]] int plainValue(int x) { return x + 1; }

Task<int> readyValue(int x) { co_return x + 1; }

void reportAllocations(benchmark::State& state, long before) {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
}

void BM_PlainCall(benchmark::State& state) {
  int sum = 0;
  for (auto _ : state) {
    sum = plainValue(sum);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PlainCall);

// The loop runs inside one coroutine, so each iteration is one co_await of a ready task.
Task<void> awaitReadyLoop(benchmark::State* state) {
  int sum = 0;
  for (auto _ : *state) {
    sum = co_await readyValue(sum);
    benchmark::DoNotOptimize(sum);
  }
}

void BM_AwaitReadyTask(benchmark::State& state) {
  long before = allocations.load();
  blockOn(awaitReadyLoop(&state));
  reportAllocations(state, before);
}
BENCHMARK(BM_AwaitReadyTask);

Task<int> nestedReady(int x) { co_return co_await readyValue(x) + 1; }

Task<void> awaitNestedLoop(benchmark::State* state) {
  int sum = 0;
  for (auto _ : *state) {
    sum = co_await nestedReady(sum);
    benchmark::DoNotOptimize(sum);
  }
}

void BM_AwaitNestedReadyTask(benchmark::State& state) {
  long before = allocations.load();
  blockOn(awaitNestedLoop(&state));
  reportAllocations(state, before);
}
BENCHMARK(BM_AwaitNestedReadyTask);

Task<void> whenAllLoop(benchmark::State* state) {
  for (auto _ : *state) {
    auto [a, b] = co_await whenAll(readyValue(1), readyValue(2));
    benchmark::DoNotOptimize(a + b);
  }
}

void BM_WhenAllTwoReadyTasks(benchmark::State& state) {
  long before = allocations.load();
  blockOn(whenAllLoop(&state));
  reportAllocations(state, before);
}
BENCHMARK(BM_WhenAllTwoReadyTasks);

Task<void> noop() { co_return; }

void BM_SpawnReadyTask(benchmark::State& state) {
  long before = allocations.load();
  for (auto _ : state) spawn(noop(), "bench");
  reportAllocations(state, before);
}
BENCHMARK(BM_SpawnReadyTask);

// A delay on fake timers: schedule, fire and resume, without real waiting.
void BM_FakeDelayRoundTrip(benchmark::State& state) {
  ScopedFakeTime time;
  long before = allocations.load();
  for (auto _ : state) {
    spawn(delay(std::chrono::milliseconds(1)), "bench");
    time.advance(std::chrono::milliseconds(1));
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_FakeDelayRoundTrip);

}  // namespace
}  // namespace quorvel
