/*
 * Exercises the coroutine tasks together with spawning, joining, timers, cancellation and the
 * worker thread. Most timing tests install a fake clock, start work with launch or spawn, and then
 * move time forward by hand, so they can look at the state just before and just after a deadline
 * without really waiting. blockOn runs a task to its result where the intermediate state does not
 * matter. The worker tests at the end use real threads and timers and need a running main loop.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/common/async/block_on.h"
#include "app/common/async/cancellation.h"
#include "app/common/async/delay.h"
#include "app/common/async/fake_timer_service.h"
#include "app/common/async/spawn.h"
#include "app/common/async/task.h"
#include "app/common/async/when_all.h"
#include "app/common/async/worker.h"
#include "app/common/debug_log.h"
#include "app/common/time/date_time.h"
#include "tests/support/main_loop.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// Captures debug lines for the lifetime of the fixture.
class LogCapture {
 public:
  LogCapture() {
    // The sink captures this object, so the destructor must put the previous sink back before
    // lines goes away.
    previous_ = setDebugLogSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~LogCapture() { setDebugLogSink(std::move(previous_)); }
  std::vector<std::string> lines;

 private:
  DebugLogSink previous_;
};

Task<int> answer() { co_return 42; }

// The message is taken by value, so it lives in the coroutine frame and is still valid after the
// await. The throw comes after a completed await, not on the first step.
Task<int> failing(std::string message) {
  co_await answer();
  throw std::runtime_error(message);
}

Task<int> middle(std::string message) {
  int value = co_await failing(message);
  co_return value + 1;  // never reached
}

// Catches an exception thrown two tasks further down; middle() neither handles nor changes it on
// the way.
Task<std::string> outer() {
  try {
    co_await middle("deep failure");
  } catch (const std::runtime_error& error) {
    co_return std::string("caught: ") + error.what();
  }
  co_return "not caught";
}

TEST(TaskTest, ExceptionsPropagateThroughNestedTasks) {
  EXPECT_EQ(blockOn(outer()), "caught: deep failure");
  // With no handler in the chain, the exception leaves through blockOn with its type intact.
  EXPECT_THROW(blockOn(middle("x")), std::runtime_error);
}

TEST(TaskTest, TaskIsLazyAndRunsOnceAwaited) {
  bool ran = false;
  // The flag is a parameter, not a capture: parameters are copied into the coroutine frame, while
  // captures stay in the lambda object and would depend on its lifetime.
  auto body = [](bool* flag) -> Task<int> {
    *flag = true;
    co_return 7;
  };
  Task<int> task = body(&ran);
  EXPECT_FALSE(ran);
  EXPECT_EQ(blockOn(std::move(task)), 7);
  EXPECT_TRUE(ran);
}

// Each round adds 42 - 41 = 1, so the sum equals the number of awaits.
Task<int> countReady(int times) {
  int sum = 0;
  for (int i = 0; i < times; ++i) sum += co_await answer() - 41;
  co_return sum;
}

// Nesting a stack frame for each finished task could exhaust the stack at 200,000 awaits; the sum
// shows that none was skipped.
TEST(TaskTest, LongChainsOfReadyTasksUseNoStack) {
  EXPECT_EQ(blockOn(countReady(200'000)), 200'000);
}

Task<void> throwsAfter(std::chrono::milliseconds wait, std::string message) {
  co_await delay(wait);
  throw std::logic_error(message);
}

// The task runs up to its delay and stays counted as spawned. Advancing 10 ms resumes it, the
// exception escapes, and the log line joins the context given to spawn with the exception's
// message.
TEST(SpawnTest, EscapingExceptionIsReportedWithContext) {
  ScopedFakeTime time;
  LogCapture log;
  spawn(throwsAfter(10ms, "broken"), "reload tasks");
  EXPECT_EQ(spawnedTaskCount(), 1u);
  EXPECT_TRUE(log.lines.empty());
  time.advance(10ms);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "Quorvel: reload tasks failed: broken");
  EXPECT_EQ(spawnedTaskCount(), 0u);
}

TEST(SpawnTest, RunsSynchronouslyUntilFirstSuspensionAndIgnoresCancellation) {
  LogCapture log;
  bool started = false;
  auto body = [](bool* flag) -> Task<void> {
    *flag = true;
    throw OperationCancelled();
    // Never reached, but it makes the lambda a coroutine. Without it the exception would leave the
    // call itself, before spawn received a task.
    co_return;
  };
  spawn(body(&started), "cancelled work");
  EXPECT_TRUE(started);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(spawnedTaskCount(), 0u);
}

// Notes when it finished as well as returning its value, which lets a test tell completion order
// from result order. The vector must outlive the task.
Task<int> valueAfter(std::chrono::milliseconds wait, int value, std::vector<int>* finished) {
  co_await delay(wait);
  finished->push_back(value);
  co_return value;
}

Task<void> failAfter(std::chrono::milliseconds wait, std::string message,
                     std::vector<int>* finished, int id) {
  co_await delay(wait);
  finished->push_back(id);
  throw std::runtime_error(message);
}

// The members wait side by side: they finish at 10, 20 and 30 ms as 2, 3, 1, while the results
// keep the argument order 1, 2, 3. The total is the longest wait, 30 ms, not the sum of 60.
TEST(WhenAllTest, ResultsComeInArgumentOrderWhateverTheCompletionOrder) {
  ScopedFakeTime time;
  std::vector<int> finished;
  auto all = launch(whenAll(valueAfter(30ms, 1, &finished), valueAfter(10ms, 2, &finished),
                            valueAfter(20ms, 3, &finished)));
  time.advance(29ms);
  EXPECT_FALSE(all.isDone());
  time.advance(1ms);
  ASSERT_TRUE(all.isDone());
  EXPECT_EQ(all.get(), std::make_tuple(1, 2, 3));
  EXPECT_EQ(finished, (std::vector<int>{2, 3, 1}));

  finished.clear();
  // The vector form follows the same rule: 20 finishes at 1 ms and 10 at 5 ms, yet the result is
  // {10, 20}.
  std::vector<Task<int>> members;
  members.push_back(valueAfter(5ms, 10, &finished));
  members.push_back(valueAfter(1ms, 20, &finished));
  auto vector = launch(whenAll(std::move(members)));
  time.advance(5ms);
  ASSERT_TRUE(vector.isDone());
  EXPECT_EQ(vector.get(), (std::vector<int>{10, 20}));
  EXPECT_EQ(finished, (std::vector<int>{20, 10}));
}

// Member 2 fails at 10 ms and member 1 at 20 ms, but at 25 ms the join is still waiting for member
// 3. At 30 ms it rethrows "first", the earliest failure in time, although that task is second in
// the argument list.
TEST(WhenAllTest, FailureWaitsForTheRestThenRethrowsTheFirstInTime) {
  ScopedFakeTime time;
  std::vector<int> finished;
  auto all =
      launch(whenAll(failAfter(20ms, "second", &finished, 1),
                     failAfter(10ms, "first", &finished, 2), valueAfter(30ms, 3, &finished)));
  time.advance(25ms);
  EXPECT_FALSE(all.isDone());
  time.advance(5ms);
  ASSERT_TRUE(all.isDone());
  EXPECT_EQ(finished, (std::vector<int>{2, 1, 3}));
  try {
    all.get();
    FAIL() << "whenAll did not fail";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "first");
  }
}

TEST(WhenAllTest, ReadyAndEmptyMembersCompleteAtOnce) {
  EXPECT_EQ(blockOn(whenAll(answer(), answer())), std::make_tuple(42, 42));
  // An empty vector has nothing to wait for and must complete instead of hanging.
  EXPECT_TRUE(blockOn(whenAll(std::vector<Task<int>>{})).empty());
  auto voids = [](int* count) -> Task<void> {
    ++*count;
    co_return;
  };
  int count = 0;
  std::vector<Task<void>> members;
  members.push_back(voids(&count));
  members.push_back(voids(&count));
  // Void members still take one slot each in the result, so its size is the number of tasks.
  EXPECT_EQ(blockOn(whenAll(std::move(members))).size(), 2u);
  EXPECT_EQ(count, 2);
}

TEST(FakeTimerServiceTest, FiresDueTimersInOrderWithTiesInCreationOrder) {
  ScopedFakeTime time;
  const int64_t start = time.clock().nowMicroseconds();
  std::vector<std::string> fired;
  std::vector<int64_t> firedAt;
  auto note = [&](std::string name) {
    fired.push_back(std::move(name));
    firedAt.push_back((time.clock().nowMicroseconds() - start) / 1000);
  };
  Timer late = startTimer(30ms, [&] { note("late"); });
  Timer tieA = startTimer(10ms, [&] { note("tieA"); });
  // Declared ahead of tieB because that timer's callback assigns it.
  Timer chained;
  Timer tieB = startTimer(10ms, [&] {
    note("tieB");
    // Created inside the window, due before "middle": fires within the same advance.
    chained = startTimer(5ms, [&] { note("chained"); });
  });
  Timer middle = startTimer(20ms, [&] { note("middle"); });
  Timer outside = startTimer(31ms, [&] { note("outside"); });

  time.advance(30ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"tieA", "tieB", "chained", "middle", "late"}));
  // The clock stands at each timer's own due time while its callback runs, not at the end of the
  // window. That is why the timer started at 10 ms with a 5 ms wait is noted at 15.
  EXPECT_EQ(firedAt, (std::vector<int64_t>{10, 10, 15, 20, 30}));
  EXPECT_EQ(time.clock().nowMicroseconds() - start, 30'000);
  EXPECT_TRUE(outside.isActive());
  EXPECT_FALSE(late.isActive());
  outside.cancel();
  // This moves to 40 ms, past the 31 ms mark; the count stays at 5 because the timer was
  // cancelled.
  time.advance(10ms);
  EXPECT_EQ(fired.size(), 5u);
  EXPECT_EQ(time.timers().pendingCount(), 0u);
}

TEST(FakeTimerServiceTest, PeriodicTimerRepeatsUntilItCancelsItself) {
  ScopedFakeTime time;
  int ticks = 0;
  // Declared before it is started so that the callback can refer to it and cancel it from inside.
  Timer periodic;
  periodic = startPeriodicTimer(10ms, [&] {
    if (++ticks == 3) periodic.cancel();
  });
  time.advance(25ms);
  EXPECT_EQ(ticks, 2);
  // Ticks came at 10 and 20 ms, so at 25 ms the next one, due at 30, is 5 ms away.
  EXPECT_EQ(time.timers().nextDueIn(), std::chrono::microseconds(5ms));
  // The window has room for many more ticks, but the third cancels the timer and ends the series.
  time.advance(100ms);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(periodic.isActive());
}

// An exception in one callback is logged and does not escape from advance(), so the timer due 1 ms
// later still runs.
TEST(FakeTimerServiceTest, ThrowingCallbackIsReportedAndLaterTimersStillFire) {
  ScopedFakeTime time;
  LogCapture log;
  bool later = false;
  Timer bad = startTimer(1ms, [] { throw std::runtime_error("oops"); });
  Timer good = startTimer(2ms, [&] { later = true; });
  time.advance(2ms);
  EXPECT_TRUE(later);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "Quorvel: timer callback failed: oops");
}

Task<DateTime> waitThenNow(std::chrono::seconds wait) {
  co_await delay(wait);
  co_return DateTime::now();
}

// DateTime::now() follows the fake clock too, which makes the difference exactly 180 seconds.
TEST(DelayTest, CoroutinesWaitOnVirtualTime) {
  ScopedFakeTime time;
  DateTime before = DateTime::now();
  auto waiting = launch(waitThenNow(180s));
  time.advance(179s);
  EXPECT_FALSE(waiting.isDone());
  time.advance(1s);
  ASSERT_TRUE(waiting.isDone());
  EXPECT_EQ(waiting.get().difference(before), 180s);
}

TEST(DelayTest, CancellationEndsTheWaitAndDropsTheTimer) {
  ScopedFakeTime time;
  CancellationToken token;
  auto waiting = launch(delay(60s, token));
  EXPECT_EQ(time.timers().pendingCount(), 1u);
  // Cancelling resumes the waiter straight away: the task is done without any time being advanced.
  token.cancel();
  ASSERT_TRUE(waiting.isDone());
  EXPECT_THROW(waiting.get(), OperationCancelled);
  EXPECT_EQ(time.timers().pendingCount(), 0u);

  // A token that is already cancelled ends the delay at once, with the same exception as a
  // cancellation during the wait.
  auto already = launch(delay(1s, token));
  ASSERT_TRUE(already.isDone());
  EXPECT_THROW(already.get(), OperationCancelled);
}

TEST(DelayTest, DestroyingAWaitingTaskCancelsItsTimer) {
  ScopedFakeTime time;
  {
    Task<void> waiting = delay(10s);
    // A task does nothing until it is resumed, so it is started by hand here. The local variable
    // still owns it, and leaving the block destroys the frame while it is suspended.
    waiting.handle().resume();
    EXPECT_EQ(time.timers().pendingCount(), 1u);
  }
  EXPECT_EQ(time.timers().pendingCount(), 0u);
  time.advance(20s);  // nothing left to resume
}

TEST(CancellationTokenTest, CallbacksRunOnceAndRegistrationsUnregister) {
  CancellationToken token;
  int first = 0, second = 0;
  auto keep = token.onCancel([&] { ++first; });
  {
    // This registration ends with the block, before the cancellation, so its callback must not
    // run.
    auto dropped = token.onCancel([&] { ++second; });
  }
  // Copies share one state: cancelling the copy cancels the original, and the second cancel() does
  // not run the callbacks again.
  CancellationToken copy = token;
  copy.cancel();
  token.cancel();
  EXPECT_TRUE(token.isCancelled());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  int late = 0;
  // Registering on a cancelled token runs the callback immediately, so late registrants do not
  // miss the cancellation.
  auto immediate = token.onCancel([&] { ++late; });
  EXPECT_EQ(late, 1);
}

class WorkerTest : public MainLoopTest {};

// Records the thread before, during and after the hop, so the outer two can be compared with the
// middle one.
Task<std::vector<std::thread::id>> hopToWorker() {
  std::vector<std::thread::id> threads{std::this_thread::get_id()};
  threads.push_back(co_await runOnWorker([] { return std::this_thread::get_id(); }));
  threads.push_back(std::this_thread::get_id());
  co_return threads;
}

TEST_F(WorkerTest, ContinuationResumesOnTheMainThread) {
  std::vector<std::thread::id> threads = blockOn(hopToWorker());
  ASSERT_EQ(threads.size(), 3u);
  EXPECT_NE(threads[1], threads[0]);
  EXPECT_EQ(threads[2], threads[0]);
}

TEST_F(WorkerTest, WorkerExceptionReachesTheAwaiter) {
  auto work = []() -> Task<int> {
    co_return co_await runOnWorker([]() -> int { throw std::out_of_range("bad input"); });
  };
  EXPECT_THROW(blockOn(work()), std::out_of_range);
  auto voidWork = []() -> Task<void> {
    int touched = 0;
    // Capturing a local by reference works because the coroutine stays suspended, with its frame
    // alive, until the worker has finished.
    co_await runOnWorker([&touched] { touched = 5; });
    if (touched != 5) throw std::logic_error("worker result lost");
  };
  EXPECT_NO_THROW(blockOn(voidWork()));
}

TEST_F(WorkerTest, RealTimersFireOnTheMainLoop) {
  auto waited = launch(delay(5ms));
  EXPECT_TRUE(runUntil([&] { return waited.isDone(); }));
  int ticks = 0;
  Timer periodic = startPeriodicTimer(1ms, [&] { ++ticks; });
  // Real time may let more than three ticks through before the condition is checked, hence at
  // least three and not exactly three.
  EXPECT_TRUE(runUntil([&] { return ticks >= 3; }));
  periodic.cancel();
  EXPECT_FALSE(periodic.isActive());
}

}  // namespace
}  // namespace quorvel::testing
