// Reading a task import file as the data page's worker reads it: a CSV export of 200,000 tasks
// (32 MiB) with notes, due dates, priorities and lists. Reports the time and the peak of the
// resident memory the read adds, against the file's size. Target: the peak under 4 times the file.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/repositories/portability/task_import_file.h"

namespace {

using namespace quorvel;

constexpr int kTasks = 200'000;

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

// The peak is measured from here on.
void resetResidentPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A file of about 32 MiB: each row near 168 bytes, as a task application's export writes them;
// every row a task of its own.
std::filesystem::path writeExport(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "tasks.csv";
  std::ofstream out(path, std::ios::binary);
  out << "TYPE,CONTENT,DESCRIPTION,PRIORITY,INDENT,DATE,PROJECT\r\n";
  const char* lists[] = {"Work", "Home", "Errands", "Reading list"};
  for (int i = 0; i < kTasks; ++i) {
    out << "task,\"Call the supplier about order " << i << ", then update the sheet\","
        << "\"Ask for the delivery date and whether the \"\"blue\"\" ones are back in stock\","
        << (i % 4 + 1) << ",1," << (1 + i % 28) << " Mar 2025," << lists[i % 4] << "\r\n";
  }
  return path;
}

void BM_ReadImportFile(benchmark::State& state) {
  char pattern[] = "/tmp/quorvel-import-bench-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(pattern);
  const std::filesystem::path file = writeExport(folder);
  const auto bytes = static_cast<double>(std::filesystem::file_size(file));
  double peakMiB = 0;
  size_t tasks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetResidentPeak();
    const int64_t before = residentKilobytes("VmRSS");
    state.ResumeTiming();
    ExportProgress progress;
    TaskImportFile read = readTaskImportFile(file.string(), &progress);
    state.PauseTiming();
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
}
BENCHMARK(BM_ReadImportFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
