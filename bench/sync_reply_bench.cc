// A full-resync reply of about 31 MiB (1.92 million rows) through the sync exchange and the row
// loop, served from loopback. Reports how much the peak memory grew: rows read in place, and as
// reference in the same run the same reply with every row copied first. The in-place run goes
// first, as the peak of a process only grows.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/common/async/block_on.h"
#include "app/repositories/sync/sync_exchange.h"
#include "app/services/backend_api_service.h"

namespace quorvel {
namespace {

constexpr size_t kRows = 1'920'000;
constexpr size_t kSlice = 256 * 1024;

std::string buildReply() {
  std::string reply = R"({"cursor":"2026-03-01T10:00:00.000Z","tasks":[)";
  reply.reserve(kRows * 17 + 100);
  char row[32];
  for (size_t i = 0; i < kRows; ++i) {
    std::snprintf(row, sizeof row, R"(%s{"id":"%07zu"})", i == 0 ? "" : ",", i);
    reply += row;
  }
  reply += "]}";
  return reply;
}

// Serves the one reply from memory built before the measurement starts, without copies.
class ReplyServer {
 public:
  ReplyServer() : reply_(buildReply()) {
    server_.Post("/api/sync/tasks", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(
          reply_.size(), "application/json",
          [this](size_t offset, size_t length, httplib::DataSink& sink) {
            return sink.write(reply_.data() + offset, std::min({length, kSlice}));
          });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ReplyServer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/"; }
  size_t size() const { return reply_.size(); }

 private:
  std::string reply_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

struct BenchRecord {
  std::string id;
  DateTime updatedAt;
  std::optional<DateTime> deletedAt;
  int64_t version = 1;
  std::optional<DateTime> syncedAt;
};

long peakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

ReplyServer& server() {
  static ReplyServer instance;
  return instance;
}

// The process's peak before either run, with the server's reply already built.
long baselineKiB() {
  static const long baseline = (server(), peakRssKiB());
  return baseline;
}

void runReply(benchmark::State& state, bool copyRows) {
  const long baseline = baselineKiB();
  BackendApiService api(server().base());
  size_t rowsRead = 0;
  SyncCollection<BenchRecord> collection;
  collection.find = [](const std::string&) { return std::shared_ptr<const BenchRecord>(); };
  // Nothing is stored, so the figure is the reply's own cost.
  collection.read = [&rowsRead](const OrderedJson&, const std::shared_ptr<const BenchRecord>&) {
    ++rowsRead;
    return std::shared_ptr<BenchRecord>();
  };
  collection.store = [](const std::shared_ptr<BenchRecord>&) {};
  for (auto _ : state) {
    rowsRead = 0;
    SyncReply reply = blockOn(exchangeSyncEnvelope(api, "api/sync/tasks", OrderedJson::object(),
                                                   "tok", std::nullopt, true, nullptr, "Bearer"));
    if (copyRows) {
      // What the row loop cost when it copied every row before reading it.
      OrderedJson copies = OrderedJson::array();
      for (const OrderedJson& row : reply.rows("tasks")) copies.push_back(row);
      applySyncRows(copies, collection, reply.marker, nullptr);
    } else {
      applySyncRows(reply.rows("tasks"), collection, reply.marker, nullptr);
    }
  }
  if (rowsRead != kRows) state.SkipWithError("rows missing");
  state.counters["reply_MiB"] = static_cast<double>(server().size()) / (1024.0 * 1024.0);
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(peakRssKiB() - baseline) / 1024.0;
}

void BM_SyncReply31MiBRowsInPlace(benchmark::State& state) { runReply(state, false); }
void BM_SyncReply31MiBRowsCopiedReference(benchmark::State& state) { runReply(state, true); }

BENCHMARK(BM_SyncReply31MiBRowsInPlace)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SyncReply31MiBRowsCopiedReference)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quorvel
