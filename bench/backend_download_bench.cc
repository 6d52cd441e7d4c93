// A 100 MiB streamed download through the backend client against the `curl` program on the same
// loopback URL, in the same run. Reports the speed ratio and how much the peak memory grew.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/common/async/block_on.h"
#include "app/services/backend_api_service.h"

// Runs an HTTP server on a background thread of the benchmark process and fetches the same file
// from it twice per iteration, first through BackendApiService, then with a spawned curl process.
// Each side adds its own steady-clock time to a sum, and the counters are worked out from these
// sums after the loop. The server has to exist before the client, because its port is picked at
// run time. environ hands this process's environment on to curl.
extern char** environ;

namespace quorvel {
namespace {

constexpr size_t kFileSize = 100 * 1024 * 1024;
constexpr size_t kSlice = 1024 * 1024;

// Serves kFileSize bytes from one shared 1 MiB slice, so the server adds no memory per request.
class FileServer {
 public:
  FileServer() : slice_(kSlice, 'z') {
    server_.Get("/file", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(
          kFileSize, "application/octet-stream",
          [this](size_t offset, size_t length, httplib::DataSink& sink) {
            // One call sends at most a slice, and the library asks again from the next offset
            // until kFileSize is reached: 100 calls if each sends a full 1 MiB.
            const size_t size = std::min({length, kSlice, kFileSize - offset});
            return sink.write(slice_.data(), size);
          });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FileServer() {
    // Makes listen_after_bind return; without it join() would wait forever.
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/file"; }

 private:
  std::string slice_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// A high-water mark, in KiB on Linux, that never falls; only the growth between two readings says
// something. The curl child is not counted.
long peakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Wall time including process start, or 0 if curl could not be spawned.
double runCurlProgram(const std::string& url) {
  std::vector<std::string> args = {"curl", "-s", "-o", "/dev/null", url};
  std::vector<char*> argv;
  // argv points into args, so args must stay unchanged until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return 0;
  int status = 0;
  waitpid(pid, &status, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void BM_BackendDownload100MiB(benchmark::State& state) {
  FileServer server;
  BackendApiService api(server.url());
  double clientSeconds = 0;
  double curlSeconds = 0;
  int64_t received = 0;
  const long rssBefore = peakRssKiB();
  for (auto _ : state) {
    auto receiver = [](std::string chunk) -> Task<void> {
      benchmark::DoNotOptimize(chunk.data());
      co_return;
    };
    const auto started = std::chrono::steady_clock::now();
    received = blockOn(api.downloadFromUrl(server.url(), nullptr, receiver, nullptr));
    clientSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.PauseTiming();
    curlSeconds += runCurlProgram(server.url());
    state.ResumeTiming();
  }
  if (received != static_cast<int64_t>(kFileSize)) state.SkipWithError("short download");
  const double mib = static_cast<double>(kFileSize) / (1024.0 * 1024.0);
  const auto runs = static_cast<double>(state.iterations());
  state.counters["client_MiB_per_s"] = mib * runs / clientSeconds;
  state.counters["curl_MiB_per_s"] = curlSeconds > 0 ? mib * runs / curlSeconds : 0;
  // Above 1 the client is faster: 0.5 s for curl against 0.4 s gives 1.25.
  state.counters["speed_ratio_vs_curl"] = curlSeconds > 0 ? curlSeconds / clientSeconds : 0;
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(peakRssKiB() - rssBefore) / 1024.0;
}
BENCHMARK(BM_BackendDownload100MiB)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvel
