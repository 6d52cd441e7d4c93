// Start of the real desktop_host with the real application library, as a guest returns to it:
// the preferences the application wrote (guest session, the tasks module, the selected lists) and
// the tasks in the selected list. The time is from spawning the process to the first frame drawn
// with the tasks page and its rows; beside it the application's own moments (the start-up view's
// first frame, the end of phase 1, the end of start-up, when the other modules have loaded too)
// and its resident memory then. Each figure is also given against the empty store's start of the
// same run, with the load average, because the machine may be busy. Beside them, the start of a
// bare toolkit window: what any application's start costs on this machine. Needs a display
// (xvfb-run).
// A desktop session always has a message bus; without one, each start would launch a bus of its
// own inside the time measured, so the bench starts one for its launches when none is given.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/common/text/number_text.h"
#include "bench/start_store.h"

namespace {

using namespace quorvel;
using bench::fillStore;
namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "app-start-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct StartTimes {
  double startupView = 0;
  double ready = 0;
  double finished = 0;
  double page = 0;
  double residentMiB = 0;
  double peakMiB = 0;
  // Processor time the application had spent when the page was drawn: on a busy machine the
  // wall-clock times wait for cores too, this does not.
  double pageCpu = 0;
};

// The application's start-up lines, read the way they are written: a "." before each fraction.
// One gives the start-up view's first frame, the end of phase 1 and the end of start-up; the other
// the first frame drawn with the page start-up leads to.
std::optional<std::vector<double>> parseLine(std::string_view line,
                                             std::initializer_list<std::string_view> parts) {
  std::vector<double> values;
  size_t index = 0;
  for (std::string_view part : parts) {
    if (!line.starts_with(part)) return std::nullopt;
    line.remove_prefix(part.size());
    size_t end = line.find_first_of(++index < parts.size() ? "," : "\r\n");
    if (end == std::string_view::npos) end = line.size();
    const auto value = quorvel::parseNumber(line.substr(0, end));
    if (!value) return std::nullopt;
    values.push_back(*value);
    line.remove_prefix(end);
  }
  return values;
}

// VmRSS and VmHWM of the process, in MiB.
std::pair<double, double> residentMemory(GPid pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  double rss = 0;
  double hwm = 0;
  while (std::getline(status, line)) {
    for (auto [prefix, target] : {std::pair{"VmRSS:", &rss}, std::pair{"VmHWM:", &hwm}}) {
      if (!line.starts_with(prefix)) continue;
      std::string_view digits(line);
      digits.remove_prefix(digits.find_first_of("0123456789"));
      digits = digits.substr(0, digits.find(' '));
      if (auto kib = quorvel::parseNumber(digits)) *target = *kib / 1024;
    }
  }
  return {rss, hwm};
}

// User and system time of the process so far, in ms.
double processorTime(GPid pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold spaces: the fields counted here follow its closing parenthesis.
  std::string_view rest(text);
  rest.remove_prefix(std::min(rest.size(), rest.rfind(')') + 2));
  double ticks = 0;
  for (int field = 3; field <= 15 && !rest.empty(); ++field) {
    const size_t end = std::min(rest.size(), rest.find(' '));
    if (field >= 14) ticks += quorvel::parseNumber(rest.substr(0, end)).value_or(0);
    rest.remove_prefix(std::min(rest.size(), end + 1));
  }
  return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double loadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  std::string first;
  loadavg >> first;
  return quorvel::parseNumber(first).value_or(0);
}

// One line of the child's error output; none at its end or after 20 s of silence.
std::optional<std::string> readLine(int fd, std::string& buffer) {
  while (true) {
    if (size_t end = buffer.find('\n'); end != std::string::npos) {
      std::string line = buffer.substr(0, end + 1);
      buffer.erase(0, end + 1);
      return line;
    }
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 20'000) <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<size_t>(got));
  }
}

// A launched program and the pipe of its error output, where it writes its moments.
struct Launch {
  GPid pid = 0;
  int err = -1;
  double spawned = 0;
};

Launch spawnProgram(std::string program, char** env) {
  char* argv[] = {program.data(), nullptr};
  Launch launch;
  GError* error = nullptr;
  launch.spawned = nowMs();
  const bool ok =
      g_spawn_async_with_pipes(nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                               &launch.pid, nullptr, nullptr, &launch.err, &error);
  g_strfreev(env);
  if (!ok) throw std::runtime_error(error ? error->message : "spawn failed");
  return launch;
}

void endLaunch(const Launch& launch) {
  kill(launch.pid, SIGTERM);
  waitpid(launch.pid, nullptr, 0);
  g_spawn_close_pid(launch.pid);
  ::close(launch.err);
}

StartTimes launchOnce(const fs::path& home) {
  char** env = g_get_environ();
  env = g_environ_setenv(env, "HOME", home.c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_DATA_HOME", (home / "data").c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
  // An https address, as people's builds have (plain http to this machine is a test set-up), that
  // no server answers: a guest's start makes no request anyway.
  env = g_environ_setenv(env, "QUORVEL_API_BASE_URL", "https://127.0.0.1:1/", TRUE);
  env = g_environ_setenv(env, "QUORVEL_TEST_RUNNER", "1", TRUE);
  // QUORVEL_APP_LIBRARY, when set, is passed on: it measures another build of the library.
  const Launch launch = spawnProgram(QUORVEL_BIN_DIR "/desktop_host", env);
  StartTimes times;
  bool started = false;
  bool drawn = false;
  std::string buffer;
  std::string log;
  // The page is drawn before the modules not shown have loaded; start-up finishes after that.
  while (!drawn || !started) {
    const auto line = readLine(launch.err, buffer);
    if (!line) break;
    log += *line;
    if (auto values = parseLine(*line, {"Quorvel: start-up (monotonic ms): first frame ",
                                        ", ready ", ", finished "})) {
      times.startupView = (*values)[0] - launch.spawned;
      times.ready = (*values)[1] - launch.spawned;
      times.finished = (*values)[2] - launch.spawned;
      started = true;
    } else if (auto page = parseLine(*line, {"Quorvel: start-up (monotonic ms): page drawn "})) {
      times.page = (*page)[0] - launch.spawned;
      times.pageCpu = processorTime(launch.pid);
      drawn = true;
    }
  }
  if (drawn && started) std::tie(times.residentMiB, times.peakMiB) = residentMemory(launch.pid);
  endLaunch(launch);
  if (!started || !drawn) throw std::runtime_error("no start-up lines from desktop_host:\n" + log);
  return times;
}

// The bare toolkit window's first frame (in `page`), its processor time and memory then.
StartTimes launchFloorOnce() {
  const Launch launch = spawnProgram(QUORVEL_BIN_DIR "/toolkit_floor_window", g_get_environ());
  StartTimes times;
  std::string buffer;
  std::optional<std::vector<double>> frame;
  while (!frame) {
    const auto line = readLine(launch.err, buffer);
    if (!line) break;
    frame = parseLine(*line, {"first frame "});
  }
  if (frame) {
    times.page = (*frame)[0] - launch.spawned;
    times.pageCpu = processorTime(launch.pid);
    std::tie(times.residentMiB, times.peakMiB) = residentMemory(launch.pid);
  }
  endLaunch(launch);
  if (!frame) throw std::runtime_error("no first frame from the bare toolkit window");
  return times;
}

// The session bus the launches use: the caller's, or one the bench starts for the run. A desktop
// session has one; without it each launch would start a bus of its own while being timed.
class SessionBus {
 public:
  SessionBus() {
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                    const_cast<char*>("--nofork"), const_cast<char*>("--print-address=1"),
                    nullptr};
    int out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                  nullptr, nullptr, &pid_, nullptr, &out, nullptr, &error)) {
      const std::string reason = error ? error->message : "dbus-daemon did not start";
      g_clear_error(&error);
      throw std::runtime_error(reason);
    }
    std::string buffer;
    const auto address = readLine(out, buffer);
    ::close(out);
    if (!address) throw std::runtime_error("dbus-daemon gave no address");
    g_setenv("DBUS_SESSION_BUS_ADDRESS",
             std::string(*address, 0, address->find_last_not_of("\r\n") + 1).c_str(), TRUE);
  }
  ~SessionBus() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

 private:
  GPid pid_ = 0;
};

// The machine settles before each launch, as a user's has: the display server and the kernel would
// otherwise still be tearing down the previous start, most of all before the empty store's, which
// has no fill between two launches.
constexpr std::chrono::milliseconds kSettle{500};

// Both benchmarks launch on the same bus, started once for the run.
void useSessionBus() { static SessionBus bus; }

// The empty store's averages of this run, which the other starts are given against.
std::map<std::string, double>& emptyStart() {
  static std::map<std::string, double> figures;
  return figures;
}

void BM_AppStart(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  useSessionBus();
  // The run's first start reads the libraries from the disk; the others find them in memory.
  static const bool warm = [] {
    TempDir home;
    fillStore(home.path() / "data", 0);
    launchOnce(home.path());
    return true;
  }();
  static_cast<void>(warm);
  std::map<std::string, double> sums;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TempDir home;
    fillStore(home.path() / "data", records);
    std::this_thread::sleep_for(kSettle);
    state.ResumeTiming();
    const StartTimes times = launchOnce(home.path());
    state.SetIterationTime(times.page / 1000.0);
    sums["page_ms"] += times.page;
    sums["startup_view_ms"] += times.startupView;
    sums["ready_ms"] += times.ready;
    sums["finished_ms"] += times.finished;
    sums["page_cpu_ms"] += times.pageCpu;
    sums["rss_mib"] += times.residentMiB;
    sums["peak_rss_mib"] += times.peakMiB;
    sums["load1"] += loadAverage();
    ++runs;
  }
  std::map<std::string, double>& empty = emptyStart();
  for (auto& [name, sum] : sums) {
    const double mean = sum / runs;
    state.counters[name] = mean;
    if (records == 0) {
      empty[name] = mean;
    } else if (name != "load1" && empty.contains(name) && empty[name] > 0) {
      state.counters[name + "_x_empty"] = mean / empty[name];
    }
  }
}

// The argument is the number of tasks and of notes; the time is spawn to the first frame of the
// tasks page with its rows. The empty store runs first: the others are given against it.
BENCHMARK(BM_AppStart)
    ->Arg(0)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What any toolkit application's start costs on this machine: a window of the host's size with
// twenty lines of text, from spawning to its first frame. Given against the empty store's page.
void BM_ToolkitFloor(benchmark::State& state) {
  useSessionBus();
  double frame = 0;
  double cpu = 0;
  double rss = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(kSettle);
    state.ResumeTiming();
    const StartTimes times = launchFloorOnce();
    state.SetIterationTime(times.page / 1000.0);
    frame += times.page;
    cpu += times.pageCpu;
    rss += times.residentMiB;
    ++runs;
  }
  state.counters["first_frame_ms"] = frame / runs;
  state.counters["first_frame_cpu_ms"] = cpu / runs;
  state.counters["rss_mib"] = rss / runs;
  if (const double page = emptyStart()["page_ms"]; page > 0) {
    state.counters["first_frame_x_empty_page"] = frame / runs / page;
  }
}

BENCHMARK(BM_ToolkitFloor)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
