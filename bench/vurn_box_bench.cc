// The box store against SQLite (WAL mode, one table keyed by text, the same record bytes) on the
// same workloads, both measured in each iteration; "ratio" is Vurn time / SQLite time.
// SQLite runs with synchronous=NORMAL, which in WAL mode does not flush on commit, like the box
// store, whose writes land in the OS cache.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/vurn/binary/binary_writer_impl.h"
#include "app/vurn/vurn_impl.h"

namespace {

using quorvel::vurn::Key;
using quorvel::vurn::Value;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 100'000;
constexpr int kWrites = 10'000;

std::string keyOf(int i) { return "record-" + std::to_string(i); }

Value recordOf(int i) {
  return Value("{\"id\":\"" + keyOf(i) + "\",\"title\":\"" + std::string(240, 'a' + i % 26) +
               "\",\"v\":" + std::to_string(i) + "}");
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vurn-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
}

class Sql {
 public:
  explicit Sql(const std::string& path) {
    check(sqlite3_open(path.c_str(), &db_), db_);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("CREATE TABLE IF NOT EXISTS records (key TEXT PRIMARY KEY, value BLOB) WITHOUT ROWID");
    check(
        sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO records VALUES (?, ?)", -1, &put_, nullptr),
        db_);
  }
  ~Sql() {
    sqlite3_finalize(put_);
    sqlite3_close(db_);
  }
  void exec(const char* sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), db_); }
  void put(const std::string& key, const std::vector<uint8_t>& value) {
    sqlite3_bind_text(put_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_blob(put_, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    check(sqlite3_step(put_), db_);
    sqlite3_reset(put_);
  }
  // Reads every row into memory, as opening a box does.
  size_t readAll() {
    sqlite3_stmt* select = nullptr;
    check(sqlite3_prepare_v2(db_, "SELECT key, value FROM records", -1, &select, nullptr), db_);
    size_t bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      std::string key(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
      std::vector<uint8_t> value(sqlite3_column_bytes(select, 1));
      std::memcpy(value.data(), sqlite3_column_blob(select, 1), value.size());
      bytes += key.size() + value.size();
    }
    sqlite3_finalize(select);
    return bytes;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
};

// One registry for the whole run, as the box store has one root: building one per record would
// put the cost of a store root into SQLite's timings.
const quorvel::vurn::VurnImpl& registry() {
  static const quorvel::vurn::VurnImpl instance;
  return instance;
}

std::vector<uint8_t> encoded(const Value& value) {
  quorvel::vurn::BinaryWriterImpl writer(registry());
  writer.write(value);
  auto bytes = writer.toBytes();
  return {bytes.begin(), bytes.end()};
}

template <typename Fn>
double seconds(Fn&& fn) {
  const auto start = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void fillVurn(const std::string& dir, int count) {
  quorvel::vurn::VurnImpl store;
  store.init(dir);
  auto& box = store.openBox("records");
  quorvel::vurn::BoxBase::Entries entries;
  for (int i = 0; i < count; ++i) entries.emplace_back(keyOf(i), recordOf(i));
  box.putAll(std::move(entries));
  box.close();
}

void fillSql(const std::string& path, int count) {
  Sql sql(path);
  sql.exec("BEGIN");
  for (int i = 0; i < count; ++i) sql.put(keyOf(i), encoded(recordOf(i)));
  sql.exec("COMMIT");
}

// 100,000 records in both stores, both open.
struct Filled {
  static bool fill(const TempDir& dir) {
    fillVurn(dir.str(), kRecords);
    fillSql(dir / "records.db", kRecords);
    return true;
  }

  TempDir dir;
  bool filled = fill(dir);
  quorvel::vurn::VurnImpl store;
  bool initialized = (store.init(dir.str()), true);
  quorvel::vurn::BoxImpl& box = store.openBox("records");
  Sql sql{dir / "records.db"};
};

void report(benchmark::State& state, double vurn, double sqlite) {
  state.counters["vurn_ms"] = benchmark::Counter(vurn * 1000, benchmark::Counter::kAvgIterations);
  state.counters["sqlite_ms"] =
      benchmark::Counter(sqlite * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = vurn / sqlite;
}

// Open and read every record: the box decodes all values while opening, so it visits each one
// afterwards as SQLite's side visits each row.
void BM_Open100k(benchmark::State& state) {
  TempDir dir;
  fillVurn(dir.str(), kRecords);
  fillSql(dir / "records.db", kRecords);
  double vurn = 0;
  double sqlite = 0;
  for (auto _ : state) {
    const double v = seconds([&] {
      quorvel::vurn::VurnImpl store;
      store.init(dir.str());
      auto& box = store.openBox("records");
      size_t bytes = 0;
      box.forEach([&](const Key& key, const Value& value) {
        bytes += key.asString().size() + value.asString().size();
      });
      benchmark::DoNotOptimize(bytes);
      box.close();
    });
    const double s = seconds([&] {
      Sql sql(dir / "records.db");
      benchmark::DoNotOptimize(sql.readAll());
    });
    state.SetIterationTime(v);
    vurn += v;
    sqlite += s;
  }
  report(state, vurn, sqlite);
}

// 10,000 records into an empty box and table, one write each or all in one batch.
void put10k(benchmark::State& state, bool oneBatch) {
  double vurn = 0;
  double sqlite = 0;
  for (auto _ : state) {
    TempDir dir;
    quorvel::vurn::VurnImpl store;
    store.init(dir.str());
    auto& box = store.openBox("records");
    const double v = seconds([&] {
      if (!oneBatch) {
        for (int i = 0; i < kWrites; ++i) box.put(keyOf(i), recordOf(i));
        return;
      }
      quorvel::vurn::BoxBase::Entries entries;
      entries.reserve(kWrites);
      for (int i = 0; i < kWrites; ++i) entries.emplace_back(keyOf(i), recordOf(i));
      box.putAll(std::move(entries));
    });
    box.close();
    Sql sql(dir / "records.db");
    const double s = seconds([&] {
      if (oneBatch) sql.exec("BEGIN");
      for (int i = 0; i < kWrites; ++i) sql.put(keyOf(i), encoded(recordOf(i)));
      if (oneBatch) sql.exec("COMMIT");
    });
    state.SetIterationTime(v);
    vurn += v;
    sqlite += s;
  }
  report(state, vurn, sqlite);
}

void BM_Put10kOneByOne(benchmark::State& state) { put10k(state, false); }
void BM_Put10kOneBatch(benchmark::State& state) { put10k(state, true); }

void BM_ReadAll100k(benchmark::State& state) {
  Filled filled;
  auto& box = filled.box;
  auto& sql = filled.sql;
  double vurn = 0;
  double sqlite = 0;
  for (auto _ : state) {
    const double v = seconds([&] {
      size_t bytes = 0;
      box.forEach([&](const Key&, const Value& value) { bytes += value.asString().size(); });
      benchmark::DoNotOptimize(bytes);
    });
    const double s = seconds([&] { benchmark::DoNotOptimize(sql.readAll()); });
    state.SetIterationTime(v);
    vurn += v;
    sqlite += s;
  }
  report(state, vurn, sqlite);
}

// Half of 100,000 records written again in one batch, then the space they took reclaimed: the
// box compacts on its own after the batch, SQLite's counterpart is VACUUM. Both sides time the
// same work, overwrites included.
void BM_OverwriteHalfAndCompact100k(benchmark::State& state) {
  double vurn = 0;
  double sqlite = 0;
  for (auto _ : state) {
    Filled filled;
    auto& box = filled.box;
    auto& sql = filled.sql;
    const double v = seconds([&] {
      quorvel::vurn::BoxBase::Entries entries;
      entries.reserve(kRecords / 2);
      for (int i = 0; i < kRecords; i += 2) entries.emplace_back(keyOf(i), recordOf(i + 1));
      box.putAll(std::move(entries));
      box.compact();
    });
    if (box.keystore().deletedEntries() != 0) state.SkipWithError("the box was not compacted");
    const double s = seconds([&] {
      sql.exec("BEGIN");
      for (int i = 0; i < kRecords; i += 2) sql.put(keyOf(i), encoded(recordOf(i + 1)));
      sql.exec("COMMIT");
      sql.exec("VACUUM");
    });
    state.SetIterationTime(v);
    vurn += v;
    sqlite += s;
  }
  report(state, vurn, sqlite);
}

// Resident memory of the process: now, or at its peak since resetPeakResident() (Linux).
size_t residentBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) != 0) continue;
    size_t kib = 0;
    const char* digits = line.c_str() + line.find_first_of("0123456789");
    std::from_chars(digits, line.c_str() + line.size(), kib);
    return kib * 1024;
  }
  throw std::runtime_error("no " + std::string(field) + " in /proc/self/status");
}
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One 64 MiB value put into a box. "peak_ratio" is the memory the put takes at its peak beyond
// what the process held before it (the value itself, which the box then keeps without a copy),
// over the value's size; the target is below 1.2.
void BM_Put64MiB(benchmark::State& state) {
  constexpr size_t kSize = size_t{64} << 20;
  double worst = 0;
  for (auto _ : state) {
    TempDir dir;
    quorvel::vurn::VurnImpl store;
    store.init(dir.str());
    auto& box = store.openBox("big");
    Value value(Value::Bytes(kSize, 0x5A));
    resetPeakResident();
    const size_t before = residentBytes("VmRSS:");
    const double v = seconds([&] { box.put("big", std::move(value)); });
    const size_t peak = residentBytes("VmHWM:");
    worst = std::max(worst, static_cast<double>(peak - std::min(peak, before)) / kSize);
    state.SetIterationTime(v);
    box.close();
  }
  state.counters["peak_ratio"] = worst;
  if (worst >= 1.2) {
    char ratio[32];
    const auto end = std::to_chars(ratio, ratio + sizeof ratio, worst).ptr;
    state.SkipWithError(
        ("the put took " + std::string(ratio, end) + " times the value's size, 1.2 or more")
            .c_str());
  }
}

BENCHMARK(BM_Open100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Put10kOneByOne)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Put10kOneBatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadAll100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Put64MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OverwriteHalfAndCompact100k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
