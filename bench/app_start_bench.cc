// Start of the real desktop_host with the real application library: time from spawning the
// process to the application's first frame, to the end of start-up phase 1 (the root view leaves
// the start-up screen) and to the end of start-up, with an empty store and with 10,000 tasks and
// 10,000 notes (and twice that, to see the growth). Needs a display (xvfb-run). The application
// reports its three moments on the system-wide monotonic clock in one debug line.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/common/text/number_text.h"
#include "app/common/time/date_time.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/models/note.h"
#include "app/models/task.h"
#include "app/vurn/vurn_impl.h"

namespace {

using namespace quorvel;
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

// The boxes a user with `count` tasks and `count` notes leaves behind.
void fillStore(const fs::path& dataHome, int count) {
  const fs::path folder = dataHome / "app.quorvel.linux" / "vurn";
  fs::create_directories(folder);
  if (count == 0) return;
  vurn::VurnImpl store;
  store.init(folder.string());
  registerVurnAdapters(store);
  const DateTime now = DateTime::now();
  vurn::BoxImpl& tasks = store.openBox<TaskItem>("tasks");
  vurn::BoxImpl& notes = store.openBox<Note>("notes");
  vurn::BoxBase::Entries taskEntries;
  vurn::BoxBase::Entries noteEntries;
  for (int i = 0; i < count; ++i) {
    auto task = std::make_shared<TaskItem>();
    task->id = "task-" + std::to_string(i);
    task->listId = "inbox";
    task->text = "Task number " + std::to_string(i) + " with a title of ordinary length";
    task->sortOrder = i;
    task->createdAt = now;
    task->updatedAt = now;
    task->tagIds = {"home", "errands"};
    taskEntries.emplace_back(vurn::Key(task->id), vurn::Value::object(task));
    auto note = std::make_shared<Note>();
    note->id = "note-" + std::to_string(i);
    note->listId = "notes";
    note->title = "Note " + std::to_string(i);
    note->contentJson =
        "[{\"insert\":\"" + std::string(400, static_cast<char>('a' + i % 26)) + "\\n\"}]";
    note->createdAt = now;
    note->updatedAt = now;
    noteEntries.emplace_back(vurn::Key(note->id), vurn::Value::object(note));
  }
  tasks.putAll(std::move(taskEntries));
  notes.putAll(std::move(noteEntries));
}

double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct StartTimes {
  double firstFrame = 0;
  double ready = 0;
  double finished = 0;
};

// The application's start-up line, read the way it is written: a "." before each fraction.
std::optional<StartTimes> parseStartLine(std::string_view line) {
  static constexpr std::string_view kParts[] = {"Quorvel: start-up (monotonic ms): first frame ",
                                                ", ready ", ", finished "};
  double values[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (!line.starts_with(kParts[i])) return std::nullopt;
    line.remove_prefix(kParts[i].size());
    size_t end = line.find_first_of(i < 2 ? "," : "\r\n");
    if (end == std::string_view::npos) end = line.size();
    const auto value = quorvel::parseNumber(line.substr(0, end));
    if (!value) return std::nullopt;
    values[i] = *value;
    line.remove_prefix(end);
  }
  return StartTimes{values[0], values[1], values[2]};
}

StartTimes launchOnce(const fs::path& home) {
  std::string host = QUORVEL_BIN_DIR "/desktop_host";
  char* argv[] = {host.data(), nullptr};
  char** env = g_get_environ();
  env = g_environ_setenv(env, "HOME", home.c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_DATA_HOME", (home / "data").c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
  env = g_environ_setenv(env, "QUORVEL_API_BASE_URL", "http://127.0.0.1:1/", TRUE);
  env = g_environ_setenv(env, "QUORVEL_TEST_RUNNER", "1", TRUE);
  env = g_environ_unsetenv(env, "QUORVEL_APP_LIBRARY");
  GPid pid = 0;
  int err = -1;
  GError* error = nullptr;
  const double spawned = nowMs();
  const bool ok = g_spawn_async_with_pipes(nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                           nullptr, &pid, nullptr, nullptr, &err, &error);
  g_strfreev(env);
  if (!ok) throw std::runtime_error(error ? error->message : "spawn failed");
  FILE* lines = fdopen(err, "r");
  StartTimes times;
  bool found = false;
  char line[1024];
  while (!found && std::fgets(line, sizeof line, lines)) {
    if (auto parsed = parseStartLine(line)) {
      times = *parsed;
      found = true;
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  g_spawn_close_pid(pid);
  std::fclose(lines);
  if (!found) throw std::runtime_error("no start-up line from desktop_host");
  times.firstFrame -= spawned;
  times.ready -= spawned;
  times.finished -= spawned;
  return times;
}

void BM_AppStart(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  double ready = 0;
  double finished = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TempDir home;
    fillStore(home.path() / "data", records);
    state.ResumeTiming();
    const StartTimes times = launchOnce(home.path());
    state.SetIterationTime(times.firstFrame / 1000.0);
    ready += times.ready;
    finished += times.finished;
  }
  state.counters["ready_ms"] = benchmark::Counter(ready, benchmark::Counter::kAvgIterations);
  state.counters["finished_ms"] = benchmark::Counter(finished, benchmark::Counter::kAvgIterations);
}

// The argument is the number of tasks and of notes; the time is spawn to first frame.
BENCHMARK(BM_AppStart)
    ->Arg(0)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
