/*
 * Tests the change notifier and the debug log sink. Counter publishes its changes through
 * notifyListeners, and its listeners add different amounts to one shared number, so the sum tells
 * which of them ran. The sink test installs its own function and puts the previous one back before
 * it checks the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/debug_log.h"
#include "app/common/state/change_notifier.h"

namespace quorvel::testing {
namespace {

class Counter : public ChangeNotifier {
 public:
  void bump() {
    ++value;
    notifyListeners();
  }
  int value = 0;
};

TEST(ChangeNotifierTest, ListenersHearEachChangeUntilDisconnected) {
  Counter counter;
  int heard = 0;
  sigc::connection first = counter.addListener([&] { heard += 1; });
  // A listener may disconnect another one while being notified.
  sigc::connection second = counter.addListener([&] {
    heard += 10;
    first.disconnect();
  });
  EXPECT_TRUE(counter.hasListeners());
  counter.bump();
  // The first listener adds 1 and the second adds 10; after that only the 10 is added.
  EXPECT_EQ(heard, 11);
  counter.bump();
  EXPECT_EQ(heard, 21);
  second.disconnect();
  counter.bump();
  EXPECT_EQ(heard, 21);
  EXPECT_FALSE(counter.hasListeners());
}

TEST(DebugLogTest, LinesCarryThePrefixAndTheSinkCanBeRestored) {
  std::vector<std::string> lines;
  DebugLogSink previous = setDebugLogSink([&](std::string_view line) { lines.emplace_back(line); });
  debugLog("sync finished");
  setDebugLogSink(std::move(previous));
  EXPECT_EQ(lines, (std::vector<std::string>{"Quorvel: sync finished"}));
}

}  // namespace
}  // namespace quorvel::testing
