// Task import. Reading a file as the data page's worker reads it: a CSV export of 200,000 tasks
// (32 MiB) with notes, due dates, priorities and lists, and files made to cost the most per byte
// (rows of two bytes, one line of cells, one-letter takeout tasks). Reports the time and the peak
// of the resident memory the read adds, against the file's size. Target: the peak under 4 times
// the file for every shape.
// Creating the tasks as the page does, through the tasks holder: 100,000 tasks into an empty store
// and into one holding 10,000, in one run. Target: the second under 1.2 times the first.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/common/async/block_on.h"
#include "app/providers/portability/task_import_flow.h"
#include "app/repositories/portability/task_import_file.h"
#include "bench/module_stores_bench_support.h"

namespace {

using namespace quorvel;

constexpr int kTasks = 200'000;
constexpr int kImported = 100'000;
constexpr int kStored = 10'000;

// Resident kilobytes of this process from /proc/self/status: "VmRSS" now or "VmHWM" at the peak.
int64_t residentKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atoll(line.c_str() + prefix.size());
  }
  return 0;
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes allocated now: unlike the resident memory, it does not count what an earlier run freed.
int64_t heapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

// The peak is measured from here on.
void resetResidentPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

enum Shape { kExport, kTwoByteRows, kOneLineOfCells, kOneLetterTakeout };

// Writes `part` repeated after `head` up to `bytes`, then `tail`.
void writeRepeated(const std::filesystem::path& path, const std::string& head,
                   const std::string& part, const std::string& tail, size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  std::string block;
  while (block.size() < (size_t{1} << 16)) block += part;
  size_t written = head.size();
  while (written + block.size() + tail.size() <= bytes) {
    out << block;
    written += block.size();
  }
  while (written + part.size() + tail.size() <= bytes) {
    out << part;
    written += part.size();
  }
  out << tail;
}

std::filesystem::path writeFile(const std::filesystem::path& folder, Shape shape) {
  const std::filesystem::path path = folder / "tasks.csv";
  switch (shape) {
    case kExport: {
      // About 32 MiB: each row near 168 bytes, as a task application's export writes them;
      // every row a task of its own.
      std::ofstream out(path, std::ios::binary);
      out << "TYPE,CONTENT,DESCRIPTION,PRIORITY,INDENT,DATE,PROJECT\r\n";
      const char* lists[] = {"Work", "Home", "Errands", "Reading list"};
      for (int i = 0; i < kTasks; ++i) {
        out << "task,\"Call the supplier about order " << i << ", then update the sheet\","
            << "\"Ask for the delivery date and whether the \"\"blue\"\" ones are back in stock\","
            << (i % 4 + 1) << ",1," << (1 + i % 28) << " Mar 2025," << lists[i % 4] << "\r\n";
      }
      break;
    }
    case kTwoByteRows:
      writeRepeated(path, "Title\n", "x\n", "", size_t{16} << 20);
      break;
    case kOneLineOfCells:
      writeRepeated(path, "Title,Notes\nx", ",a", "\n", size_t{60} << 20);
      break;
    case kOneLetterTakeout:
      writeRepeated(path, R"([{"items":[{"title":"a"})", R"(,{"title":"a"})", "]}]",
                    size_t{16} << 20);
      break;
  }
  return path;
}

void BM_ReadImportFile(benchmark::State& state) {
  char pattern[] = "/tmp/quorvel-import-bench-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(pattern);
  const std::filesystem::path file = writeFile(folder, static_cast<Shape>(state.range(0)));
  const auto bytes = static_cast<double>(std::filesystem::file_size(file));
  double peakMiB = 0;
  // What the read result holds when it is done.
  double keptMiB = 0;
  size_t tasks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetResidentPeak();
    const int64_t before = residentKilobytes("VmRSS");
    const int64_t heapBefore = heapBytes();
    state.ResumeTiming();
    ExportProgress progress;
    TaskImportFile read = readTaskImportFile(file.string(), &progress);
    state.PauseTiming();
    keptMiB = static_cast<double>(heapBytes() - heapBefore) / (1 << 20);
    peakMiB = std::max(peakMiB, static_cast<double>(residentKilobytes("VmHWM") - before) / 1024);
    if (read.status != TaskImportFileStatus::read) state.SkipWithError("the file was not read");
    tasks = read.result.tasks.size();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
  state.counters["file_MiB"] = bytes / (1 << 20);
  state.counters["tasks"] = static_cast<double>(tasks);
  state.counters["peak_MiB"] = peakMiB;
  state.counters["peak_per_file"] = peakMiB * (1 << 20) / bytes;
  state.counters["kept_MiB"] = keptMiB;
}
BENCHMARK(BM_ReadImportFile)
    ->ArgName("shape")
    ->Arg(kExport)
    ->Arg(kTwoByteRows)
    ->Arg(kOneLineOfCells)
    ->Arg(kOneLetterTakeout)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Tasks as a file gives them: a third go to the list that holds the stored tasks.
ImportedTasks importedTasks() {
  ImportedTasks tasks;
  const char* lists[] = {"Work", "Home", "Inbox"};
  const DateTime now = DateTime::now();
  for (int i = 0; i < kImported; ++i) {
    ImportedTask task;
    task.title = "Imported task " + std::to_string(i);
    task.notes = i % 3 == 0 ? "Call first, then write" : "";
    if (i % 4 == 0) task.dueDate = now.addCalendarDays(i % 30);
    if (i % 6 == 0) task.subtasks = {"Step one", "Step two"};
    task.importance = static_cast<TaskImportance>(i % 4);
    task.listName = lists[i % 3];
    tasks.push_back(task);
  }
  return tasks;
}

struct ImportRun {
  double seconds = 0;
  double peakMiB = 0;
  // The most the allocated bytes grew, checked after each batch.
  double heapPeakMiB = 0;
  int64_t created = 0;
};

ImportRun importInto(int stored) {
  bench_stores::ModuleStores stores(stored, 0);
  ImportedTasks tasks = importedTasks();
  int64_t shown = 0;
  resetResidentPeak();
  const int64_t before = residentKilobytes("VmRSS");
  const int64_t heapBefore = heapBytes();
  int64_t heapPeak = 0;
  const auto begin = std::chrono::steady_clock::now();
  TaskImportOutcome outcome =
      blockOn(runTaskImport(taskImportTarget(stores.tasks()), std::move(tasks),
                            ImportDestination{.keepLists = true, .listId = std::nullopt}, "Todoist",
                            "Inbox", [&](int64_t created) {
                              shown = created;
                              heapPeak = std::max(heapPeak, heapBytes() - heapBefore);
                            }));
  heapPeak = std::max(heapPeak, heapBytes() - heapBefore);
  ImportRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  run.peakMiB = static_cast<double>(residentKilobytes("VmHWM") - before) / 1024;
  run.heapPeakMiB = static_cast<double>(heapPeak) / (1 << 20);
  run.created = outcome.stopped || shown != outcome.created ? -1 : outcome.created;
  return run;
}

void BM_Import100000IntoEmptyAnd10000(benchmark::State& state) {
  for (auto _ : state) {
    const ImportRun empty = importInto(0);
    const ImportRun full = importInto(kStored);
    if (empty.created != kImported || full.created != kImported) {
      state.SkipWithError("the import stopped");
      return;
    }
    state.counters["empty_s"] = empty.seconds;
    state.counters["into_10000_s"] = full.seconds;
    state.counters["ratio"] = full.seconds / empty.seconds;
    state.counters["empty_peak_MiB"] = empty.peakMiB;
    state.counters["into_10000_peak_MiB"] = full.peakMiB;
    state.counters["empty_heap_peak_MiB"] = empty.heapPeakMiB;
    state.counters["into_10000_heap_peak_MiB"] = full.heapPeakMiB;
  }
}
BENCHMARK(BM_Import100000IntoEmptyAnd10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
