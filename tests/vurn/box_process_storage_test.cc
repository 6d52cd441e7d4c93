/*
 * Runs this same test binary as a second process to check what a box keeps across processes, kills
 * and locks. Child starts the binary with an environment variable set; childRan sees it before
 * main, so runChild takes over and no test runs there. The two sides talk over pipes: the child
 * prints a line once a step is done, and the parent reads lines, closes the child's input or kills
 * it. The parent then opens the same folder and checks what the child left.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "app/vurn/io/frame_helper.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace quorvel::testing {
namespace {

using vurn::Key;
using vurn::Value;

constexpr const char* kChildVariable = "QUORVEL_VURN_CHILD";

std::string valueFor(long i) { return "value-" + std::to_string(i) + std::string(200, 'v'); }

void say(const std::string& line) {
  const std::string text = line + "\n";
  // One direct write with no buffer in between, so a line is in the pipe once this returns and
  // outlasts both SIGKILL and _Exit.
  [[maybe_unused]] auto written = ::write(1, text.data(), text.size());
}

// The child side: runs instead of the tests when the variable is set ("mode dir").
int runChild(const std::string& mode, const std::string& dir) {
  vurn::VurnImpl store;
  store.init(dir);
  try {
    auto& box = store.openBox("stream");
    if (mode == "write") {
      for (long i = 0; i < 100; ++i) box.put(i, Value(valueFor(i)));
      say("done");
    } else if (mode == "stream") {
      for (long i = 0;; ++i) {
        // The number is printed only after put has returned, which is what lets the parent count
        // that write as acknowledged.
        box.put(i, Value(valueFor(i)));
        say(std::to_string(i));
      }
    } else if (mode == "hold") {
      say("ready");
      char c;
      while (::read(0, &c, 1) > 0) {
      }
    }
  } catch (const std::exception& error) {
    say(std::string("error: ") + error.what());
    return 3;
  }
  return 0;
}

// Initialised before main, so a child never gets to the test runner. The text is split at the
// first space, so a folder name with spaces stays whole.
[[maybe_unused]] const bool childRan = [] {
  if (const char* spec = std::getenv(kChildVariable)) {
    const std::string text(spec);
    const auto space = text.find(' ');
    std::_Exit(runChild(text.substr(0, space), text.substr(space + 1)));
  }
  return false;
}();

// This test binary run again as a child, with a pipe from its standard output.
class Child {
 public:
  Child(const std::string& mode, const std::filesystem::path& dir) {
    int out[2];
    int in[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(in), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Without this the child would hold the writing end of its own input, and a "hold" child would
    // never see that input end.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back(std::string(kChildVariable) + "=" + mode + " " + dir.string());
    std::vector<char*> envp;
    // The pointers lead into the strings of env, so they are taken only once env has stopped
    // growing.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    EXPECT_EQ(posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    out_ = ::fdopen(out[0], "r");
    in_ = in[1];
  }
  ~Child() {
    if (in_ >= 0) ::close(in_);
    // The input is closed first because a "hold" child ends only then. A "stream" child has to be
    // killed beforehand, or this wait may not end.
    if (pid_ > 0) wait();
    if (out_ != nullptr) ::fclose(out_);
  }

  // The next line, or empty at the end.
  std::string readLine() {
    char buffer[512];
    if (::fgets(buffer, sizeof buffer, out_) == nullptr) return "";
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // Call this before wait(), which sets pid_ to -1: the system call would take that as all the
  // processes it may signal.
  void kill() { ::kill(pid_, SIGKILL); }
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  void closeInput() {
    ::close(in_);
    in_ = -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  int in_ = -1;
};

class BoxProcessTest : public TempDirTest {
 protected:
  std::filesystem::path dir() const { return tempPath() / "vurn"; }
};

TEST_F(BoxProcessTest, WrittenInOneProcessReadInTheNext) {
  Child child("write", dir());
  EXPECT_EQ(child.readLine(), "done");
  EXPECT_EQ(child.wait(), 0);
  vurn::VurnImpl store;
  store.init(dir().string());
  auto& box = store.openBox("stream");
  ASSERT_EQ(box.length(), 100u);
  for (long i = 0; i < 100; ++i) EXPECT_EQ(*box.get(i), Value(valueFor(i)));
}

TEST_F(BoxProcessTest, KilledWriterLosesNothingThatReturned) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    long acknowledged = -1;
    {
      Child child("stream", dir());
      const long stopAfter = 300 + round * 217;
      while (acknowledged < stopAfter) {
        const std::string line = child.readLine();
        ASSERT_FALSE(line.empty());
        acknowledged = std::stol(line);
      }
      child.kill();
      child.wait();
      // Lines already in the pipe were written before the kill too.
      for (std::string line = child.readLine(); !line.empty(); line = child.readLine()) {
        acknowledged = std::stol(line);
      }
    }
    vurn::VurnImpl store;
    store.init(dir().string());
    auto& box = store.openBox("stream");
    // Every acknowledged write is there; at most the one in flight besides.
    ASSERT_GE(box.length(), static_cast<size_t>(acknowledged + 1));
    // The writer can be killed between put and say. With 300 as the last number read, keys 0 to
    // 300 make 301 entries, or 302 with one more.
    ASSERT_LE(box.length(), static_cast<size_t>(acknowledged + 2));
    for (long i = 0; i < static_cast<long>(box.length()); ++i) {
      ASSERT_EQ(*box.get(i), Value(valueFor(i))) << i;
    }
    // The file holds exactly good frames now.
    const std::string data = readFile(dir() / "stream.vurn");
    size_t frames = 0;
    EXPECT_EQ(
        vurn::FrameHelper::framesFromBytes(reinterpret_cast<const uint8_t*>(data.data()),
                                           data.size(), store, [&](vurn::Frame) { ++frames; }),
        -1);
    EXPECT_GE(frames, box.length());
    // The child of the next round starts again from key 0, so the entries of this one have to go.
    box.clear();
    box.close();
  }
}

TEST_F(BoxProcessTest, SecondProcessIsRefusedAndTouchesNothing) {
  Child holder("hold", dir());
  ASSERT_EQ(holder.readLine(), "ready");
  // An open removes a leftover compaction file, so finding this one afterwards shows that the lock
  // was checked first.
  writeFile(dir() / "stream.vurnc", "compaction in progress");
  const auto lockTime = std::filesystem::last_write_time(dir() / "stream.lock");
  const auto dataSize = std::filesystem::file_size(dir() / "stream.vurn");
  {
    // Has to end before holder's input is closed below: it inherits the writing end of that pipe,
    // and a living copy would keep holder waiting.
    Child second("write", dir());
    EXPECT_EQ(second.readLine().rfind("error: ", 0), 0u);
    EXPECT_NE(second.wait(), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(dir() / "stream.vurnc"));
  EXPECT_TRUE(std::filesystem::exists(dir() / "stream.lock"));
  EXPECT_EQ(std::filesystem::last_write_time(dir() / "stream.lock"), lockTime);
  EXPECT_EQ(std::filesystem::file_size(dir() / "stream.vurn"), dataSize);
  // Within this process too, the lock is refused while the holder lives.
  vurn::VurnImpl store;
  store.init(dir().string());
  EXPECT_THROW(store.openBox("stream"), std::system_error);
  holder.closeInput();
  holder.wait();
}

}  // namespace
}  // namespace quorvel::testing
