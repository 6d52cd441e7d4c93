// The export's zip writer on large device files, which it stores: throughput (target: at least
// 150 MB/s) and the memory it holds while it streams (target: growth under 64 MB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/repositories/portability/account_export_zip.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kFileBytes = int64_t{256} << 20;
constexpr int kFiles = 2;

// The most the process has held so far.
int64_t peakResidentBytes() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

void BM_ExportZipStoredFiles(benchmark::State& state) {
  char pattern[] = "/tmp/quorvel-bench-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  fs::create_directories(root / "files/documents");
  AccountExportJob job;
  job.fileName = "export.zip";
  job.managedRoot = root.string();
  job.folders.temporary = root;
  std::vector<char> chunk(size_t{1} << 20);
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 2654435761u >> 24);
  for (int f = 0; f < kFiles; ++f) {
    const fs::path path = root / "files/documents" / ("video" + std::to_string(f) + ".bin");
    std::ofstream out(path, std::ios::binary);
    for (int64_t written = 0; written < kFileBytes; written += static_cast<int64_t>(chunk.size())) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    job.files.push_back({"documents/Videos/" + path.filename().string(), path.string()});
  }
  const int64_t before = peakResidentBytes();
  for (auto _ : state) {
    AccountExportArchive archive = writeAccountExportZip(job);
    state.PauseTiming();
    disposeArchive(archive);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kFiles * kFileBytes);
  state.counters["peak_rss_growth_MB"] =
      static_cast<double>(peakResidentBytes() - before) / (1 << 20);
  fs::remove_all(root);
}
BENCHMARK(BM_ExportZipStoredFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace quorvel
