/*
 * Tests the preference store on real files in a temporary data folder: what it writes, what it
 * accepts back, and what it does when the file is damaged or cannot be written. The usual path is
 * to change values in one store, bring them to disk by flushing or destroying it, and then read
 * the bytes or open another store on the same path. The fixture captures debug log lines, so tests
 * can tell a reported problem from a silent one. One test starts this program again as a child,
 * and one needs the address checker and is skipped without it.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/common/debug_log.h"
#include "app/services/preferences/file_preference_store.h"
#include "tests/support/process_locale.h"
#include "tests/support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
// The checkers' runtime has it; their header does not come with every compiler.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*,
                                                                          size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace quorvel::testing {
namespace {

// Set only for the child process. Its presence makes the restart test read instead of write, and
// its value is the file to read.
constexpr const char* kChildFileVariable = "QUORVEL_PREFS_CHILD_FILE";

// The bytes this thread asks of the allocator while one is alive. The address checker's allocator
// reports every request; without it nothing is counted.
class ThreadAllocations {
 public:
  static bool available() {
#if defined(__SANITIZE_ADDRESS__)
    // Static, so the hooks are installed once, on first use. They stay in place afterwards and
    // count only where an instance is alive.
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
    return installed;
#else
    return false;
#endif
  }
  // The thread has one slot, so instances must not overlap on it: a second would take over the
  // count and end it for both.
  ThreadAllocations() { counting = &bytes_; }
  ~ThreadAllocations() { counting = nullptr; }
  size_t bytes() const { return bytes_; }

 private:
  // Runs inside the allocator and so must not allocate. Other threads see their own null pointer,
  // which keeps the store's writer out of the count.
  static void onMalloc(const volatile void*, size_t size) {
    if (counting != nullptr) *counting += size;
  }
  // Frees are ignored: the count is of bytes requested, not of bytes still in use.
  static void onFree(const volatile void*) {}

  static thread_local size_t* counting;
  size_t bytes_ = 0;
};
thread_local size_t* ThreadAllocations::counting = nullptr;

class FilePreferenceStoreTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    previousSink_ = setDebugLogSink([this](std::string_view line) { lines_.emplace_back(line); });
  }
  void TearDown() override {
    // The sink captures this fixture, so it must be taken out before the fixture is destroyed.
    setDebugLogSink(previousSink_);
    TempDirTest::TearDown();
  }

  // Has to agree with the default path, because the restart test writes through that one and
  // checks this one.
  std::filesystem::path file() const {
    return dataHome() / "app.quorvel.linux" / "preferences.json";
  }

  std::vector<std::string> lines_;

 private:
  DebugLogSink previousSink_;
};

void writeEveryKind(PreferenceStore& store) {
  store.setString("text", "Grüße \"quoted\"\n");
  // One past 2^53 in size, which a double cannot hold: a detour through floating point would come
  // back ending in 992.
  store.setInt("whole", -9'007'199'254'740'993);
  store.setDouble("decimal", 230.0);
  // JSON has no number for this, so it needs a form of its own in the file.
  store.setDouble("odd_decimal", std::nan(""));
  store.setBool("flag", false);
  store.setStringList("list", {"a", "", "ü"});
  store.setStringList("empty_list", {});
}

void expectEveryKind(const PreferenceStore& store) {
  EXPECT_EQ(store.getString("text"), "Grüße \"quoted\"\n");
  EXPECT_EQ(store.getInt("whole"), -9'007'199'254'740'993);
  // A decimal that happens to be whole stays a decimal.
  ASSERT_TRUE(store.get("decimal").has_value());
  EXPECT_TRUE(std::holds_alternative<double>(*store.get("decimal")));
  EXPECT_EQ(store.getDouble("decimal"), 230.0);
  ASSERT_TRUE(store.getDouble("odd_decimal").has_value());
  // NaN is unequal even to itself, so comparing values would fail here.
  EXPECT_TRUE(std::isnan(*store.getDouble("odd_decimal")));
  EXPECT_EQ(store.getBool("flag"), false);
  EXPECT_EQ(store.getStringList("list"), (std::vector<std::string>{"a", "", "ü"}));
  // An empty list must come back as a value, which is different from a missing key.
  EXPECT_EQ(store.getStringList("empty_list"), std::vector<std::string>{});
  EXPECT_EQ(store.keys().size(), 7u);
}

// Run again by the test below in a new process, to read back what the parent wrote.
TEST_F(FilePreferenceStoreTest, ValuesSurviveAProcessRestart) {
  // The child's branch. It returns before the spawning below, otherwise each child would start
  // another.
  if (const char* childFile = g_getenv(kChildFileVariable)) {
    FilePreferenceStore store(childFile);
    expectEveryKind(store);
    return;
  }
  {
    FilePreferenceStore store(defaultPreferenceFilePath());
    writeEveryKind(store);
    // No flush: closing the store writes what is pending.
  }
  EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter =
      std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  char* argv[] = {self.data(), filter.data(), nullptr};
  // Works on a copy of the environment, so the variable reaches the child and this process does
  // not turn into a reader itself.
  char** env = g_environ_setenv(g_get_environ(), kChildFileVariable, file().c_str(), TRUE);
  gchar* output = nullptr;
  gint status = 0;
  GError* error = nullptr;
  bool spawned = g_spawn_sync(nullptr, argv, env, G_SPAWN_DEFAULT, nullptr, nullptr, &output,
                              nullptr, &status, &error);
  g_strfreev(env);
  ASSERT_TRUE(spawned) << (error ? error->message : "");
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << output;
  // A filter that matches no test also exits with success, so the output must show that one really
  // ran.
  EXPECT_NE(std::string(output).find("1 test"), std::string::npos) << output;
  g_free(output);
}

TEST_F(FilePreferenceStoreTest, FractionsKeepTheirPointOnADecimalCommaDesktop) {
  ScopedProcessLocale comma;
  ASSERT_EQ(comma.problem(), "");
  const std::pair<const char*, double> values[] = {
      {"breakpoint", 812.375}, {"ratio", 0.38}, {"tiny", -1.5e-9}, {"large", 1234567.25}};
  {
    FilePreferenceStore store(file());
    for (const auto& [key, value] : values) store.setDouble(key, value);
    EXPECT_TRUE(store.flush());
  }
  const std::string text = readFile(file());
  EXPECT_NE(text.find("812.375"), std::string::npos) << text;
  EXPECT_EQ(text.find("812,375"), std::string::npos) << text;
  FilePreferenceStore again(file());
  // Compared exactly: 0.38 has no finite binary form, so the text must carry enough digits to give
  // back the same double.
  for (const auto& [key, value] : values) EXPECT_EQ(again.getDouble(key), value) << key;
}

TEST_F(FilePreferenceStoreTest, LaterChangesWinAndReachTheDiskInOrder) {
  {
    FilePreferenceStore store(file());
    for (int i = 0; i < 500; ++i) {
      store.setInt("counter", i);
      // The last removal is at 497, which is 71 times 7. The counter is then set at 498 and 499,
      // so 499 has to survive.
      if (i % 7 == 0) store.remove("counter");
      store.setString("last", std::to_string(i));
    }
    store.remove("never_there");
    store.setBool("gone", true);
    store.remove("gone");
    EXPECT_TRUE(store.flush());
    // Only "counter" and "last" are left: "gone" was removed again, and removing an unknown key
    // added nothing.
    EXPECT_EQ(FilePreferenceStore::decode(readFile(file()))->size(), 2u);
    // Never flushed, so it reaches the disk only if the destructor writes it.
    store.setInt("after_flush", 1);
  }
  FilePreferenceStore reopened(file());
  EXPECT_EQ(reopened.getInt("counter"), 499);
  EXPECT_EQ(reopened.getString("last"), "499");
  EXPECT_FALSE(reopened.containsKey("gone"));
  EXPECT_EQ(reopened.getInt("after_flush"), 1);
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));

  reopened.clear();
  EXPECT_TRUE(reopened.flush());
  // Clearing leaves a file that decodes to no entries, not a missing or unreadable one.
  EXPECT_TRUE(FilePreferenceStore::decode(readFile(file()))->empty());
}

// Encoding and writing the file are the writer's: a file grown to megabytes must not hold up the
// interface thread on every change, which is left with the keys to copy.
TEST_F(FilePreferenceStoreTest, AChangeCostsItsCallerTheKeysNotTheFile) {
  if (!ThreadAllocations::available()) GTEST_SKIP() << "needs the address checker's allocator";
  FilePreferenceStore store(file());
  // 128 strings of 64 KiB are exactly 8 MiB, and the quotes and the key push the file past the
  // limit checked below.
  store.setStringList("marks", std::vector<std::string>(128, std::string(64 * 1024, 'm')));
  ASSERT_TRUE(store.flush());
  const size_t fileBytes = std::filesystem::file_size(file());
  ASSERT_GT(fileBytes, 8u << 20);

  size_t callerBytes = 0;
  {
    ThreadAllocations counting;
    store.setString("tab", "notes");
    callerBytes = counting.bytes();
  }
  // The limit of 16 KiB is 512 times smaller than the list, so even one copy of the values on this
  // thread would fail.
  EXPECT_LT(callerBytes, 16u << 10) << "of a file of " << fileBytes << " bytes";
  EXPECT_EQ(store.getString("tab"), "notes");
  ASSERT_TRUE(store.flush());
  const auto written = FilePreferenceStore::decode(readFile(file()));
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->size(), 2u);
  EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(FilePreferenceStoreTest, TruncatedFileStartsEmptyAndIsKeptAside) {
  std::string whole;
  {
    FilePreferenceStore store(file());
    writeEveryKind(store);
    ASSERT_TRUE(store.flush());
    whole = readFile(file());
  }
  // From an empty file to one that lacks only its last three bytes. Each of them has to count as
  // damaged.
  for (size_t cut : {size_t{0}, size_t{1}, whole.size() / 2, whole.size() - 3}) {
    SCOPED_TRACE(cut);
    // Every round expects exactly one line, so the previous round's must go.
    lines_.clear();
    writeFile(file(), whole.substr(0, cut));
    FilePreferenceStore store(file());
    EXPECT_TRUE(store.keys().empty());
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("damaged"), std::string::npos) << lines_[0];
    // The copy from the round before is overwritten, so what is kept aside is the latest damaged
    // file.
    EXPECT_EQ(readFile(file().string() + ".damaged"), whole.substr(0, cut));
    EXPECT_FALSE(std::filesystem::exists(file()));

    store.setBool("fresh", true);
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(FilePreferenceStore::decode(readFile(file()))->size(), 1u);
  }
}

TEST_F(FilePreferenceStoreTest, ForeignValueKindsAreDroppedAndTheRestLoads) {
  writeFile(file(), R"({"keep": "yes", "nested": {"a": 1}, "mixed": [1, "x"], "nothing": null,
    "huge": 18446744073709551615, "big": 9223372036854775807, "tagged": {"double": "-Infinity"}})");
  FilePreferenceStore store(file());
  // Dropped are an object without a known tag, a list with a number in it, a null and an integer
  // beyond 64 signed bits. "big" is the largest that still fits.
  EXPECT_EQ(store.keys(), (std::set<std::string>{"big", "keep", "tagged"}));
  EXPECT_EQ(store.getInt("big"), INT64_MAX);
  EXPECT_EQ(store.getDouble("tagged"), -INFINITY);
  // Unknown kinds are not damage: nothing is logged.
  EXPECT_TRUE(lines_.empty());
}

TEST_F(FilePreferenceStoreTest, FailedWritesAreReportedOnceAndMemoryKeepsTheValue) {
  // A file where the folder should be: creating the folder fails, also for root.
  writeFile(tempPath() / "blocker", "");
  FilePreferenceStore store(tempPath() / "blocker" / "preferences.json");
  store.setString("a", "1");
  store.setString("b", "2");
  EXPECT_FALSE(store.flush());
  store.setString("c", "3");
  // False again because "c" is a new failure, although the log below still holds a single line.
  EXPECT_FALSE(store.flush());
  EXPECT_EQ(store.getString("b"), "2");
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("could not be saved"), std::string::npos);
  // Nothing new failed since the last flush.
  EXPECT_TRUE(store.flush());
}

TEST_F(FilePreferenceStoreTest, LeftoverTemporaryFileIsRemovedAtStart) {
  writeFile(file().string() + ".tmp", "{\"half");
  writeFile(file(), R"({"kept": true})");
  FilePreferenceStore store(file());
  EXPECT_EQ(store.getBool("kept"), true);
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
}

TEST_F(FilePreferenceStoreTest, APlantedTemporaryFileNeitherRedirectsNorStopsTheWrite) {
  // Opened before the link is planted, so the clean-up at start cannot be what removes it.
  FilePreferenceStore store(file());
  const std::filesystem::path temp = file().string() + ".tmp";
  const std::filesystem::path victim = file().parent_path() / "victim.txt";
  writeFile(victim, "theirs");
  // Writing through this name would follow the link and overwrite the victim.
  std::filesystem::create_symlink(victim, temp);
  store.setString("key", "first");
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(readFile(victim), "theirs");
  // A crash's leftover in the middle of a run is replaced too.
  writeFile(temp, "{\"half");
  store.setString("key", "second");
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(FilePreferenceStore(file()).getString("key"), "second");
  EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST(PreferenceStoreTest, TypedReadsGiveNoneForOtherKinds) {
  MemoryPreferenceStore store;
  store.setInt("whole", 800);
  store.setDouble("decimal", 1.5);
  store.setString("text", "1");
  // Whole numbers widen to decimals, but 1.5 is not cut down to an integer and the text "1" is not
  // parsed as one.
  EXPECT_EQ(store.getDouble("whole"), 800.0);
  EXPECT_EQ(store.getInt("decimal"), std::nullopt);
  EXPECT_EQ(store.getInt("text"), std::nullopt);
  EXPECT_EQ(store.getBool("whole"), std::nullopt);
  EXPECT_EQ(store.getString("missing"), std::nullopt);
  EXPECT_TRUE(store.remove("text"));
  // The result tells whether the key was there, so the second removal gives false.
  EXPECT_FALSE(store.remove("text"));
}

}  // namespace
}  // namespace quorvel::testing
