/*
 * Checks that queued prompts open one at a time, each only after a drawn frame, and that
 * destroying the queue stops the rest. The fixture shows a real window, counts painted frames and
 * logs each opening with the frame count at that moment. Tests hold a prompt open through its
 * OpenPrompt and release it by setting the signal, so they control when the queue may go on.
 * Errors thrown by a prompt are collected through the global error report handler.
 */
#include "app/ui/shell/prompt_queue.h"

#include <gmock/gmock.h>
#include <gtkmm.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/common/async/sync_signal.h"
#include "tests/support/ui/ui_fixture.h"
#include "toolkit/error_reporting.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ui::PromptQueue;

// A prompt that records when it opened (and after how many drawn frames) and stays open until
// the test answers it.
struct OpenPrompt {
  SyncSignal answered;
  bool throws = false;
};

Task<void> runPrompt(std::shared_ptr<OpenPrompt> prompt) {
  // The test sets the original signal while this copy is awaited, so copies must share their
  // state.
  SyncSignal answered = prompt->answered;
  if (prompt->throws) throw std::runtime_error("the offer broke");
  co_await answered;
}

class PromptQueueTest : public UiTest {
 protected:
  void SetUp() override {
    window_.set_default_size(300, 200);
    window_.add(area_);
    area_.show();
    // The window has to be shown first, because a widget has a frame clock only once it is
    // realized.
    ASSERT_TRUE(showAndWait(window_));
    frames_ = area_.get_frame_clock()->signal_paint().connect([this] { ++painted_; }, true);
    errorReportHandler() = [this](const ErrorReport& report) { reports_.push_back(report); };
  }
  void TearDown() override {
    // The handler is global and captures this fixture, so it must be cleared before the fixture
    // goes away.
    errorReportHandler() = nullptr;
    frames_.disconnect();
    queue_.reset();
    UiTest::TearDown();
  }

  PromptQueue::Prompt prompt(const std::string& name, std::shared_ptr<OpenPrompt> state) {
    // Logging happens when the queue calls the prompt, before the coroutine is created, so a
    // prompt that throws is still listed as opened.
    return [this, name, state] {
      opened_.push_back(name);
      openedAtFrame_.push_back(painted_);
      return runPrompt(state);
    };
  }

  Gtk::Window window_;
  Gtk::DrawingArea area_;
  // Declared after area_, which it is built on, so that area_ exists first and is destroyed later.
  std::unique_ptr<ui::PromptQueue> queue_ = std::make_unique<ui::PromptQueue>(area_);
  sigc::connection frames_;
  int painted_ = 0;
  std::vector<std::string> opened_;
  std::vector<int> openedAtFrame_;
  std::vector<ErrorReport> reports_;
};

TEST_F(PromptQueueTest, PromptsOpenInOrderOneAtATimeEachAfterAFrame) {
  auto first = std::make_shared<OpenPrompt>();
  auto broken = std::make_shared<OpenPrompt>();
  broken->throws = true;
  auto last = std::make_shared<OpenPrompt>();
  const int before = painted_;
  queue_->queue(prompt("first", first));
  queue_->queue(prompt("broken", broken));
  queue_->queue(prompt("last", last));
  EXPECT_TRUE(opened_.empty()) << "not before a frame";
  ASSERT_TRUE(waitUntil([&] { return opened_.size() == 1; }));
  EXPECT_GT(openedAtFrame_[0], before);

  // The first one stays open: nothing else opens meanwhile.
  pumpEvents();
  EXPECT_THAT(opened_, ElementsAre("first"));
  // The open prompt is not counted as waiting, which leaves "broken" and "last".
  EXPECT_EQ(queue_->waiting(), 2u);

  const int closedAt = painted_;
  first->answered.set();
  EXPECT_THAT(opened_, ElementsAre("first")) << "the next one waits for a frame";
  // The broken one is reported, and the last one still opens after another frame.
  ASSERT_TRUE(waitUntil([&] { return opened_.size() == 3; }));
  EXPECT_THAT(opened_, ElementsAre("first", "broken", "last"));
  EXPECT_GT(openedAtFrame_[1], closedAt);
  EXPECT_GT(openedAtFrame_[2], openedAtFrame_[1]);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].message, "the offer broke");
  last->answered.set();

  // An empty queue takes new prompts again.
  auto again = std::make_shared<OpenPrompt>();
  queue_->queue(prompt("again", again));
  ASSERT_TRUE(waitUntil([&] { return opened_.size() == 4; }));
  again->answered.set();
}

TEST_F(PromptQueueTest, NothingOpensOnceTheQueueIsGone) {
  auto open = std::make_shared<OpenPrompt>();
  queue_->queue(prompt("open", open));
  queue_->queue(prompt("queued", std::make_shared<OpenPrompt>()));
  ASSERT_TRUE(waitUntil([&] { return opened_.size() == 1; }));
  queue_.reset();
  open->answered.set();
  const int frames = painted_;
  area_.queue_draw();
  // While the condition fails, the comma expression asks for another draw and yields false, so
  // frames keep coming until two have been painted since the answer.
  ASSERT_TRUE(waitUntil([&] { return painted_ > frames + 1 || (area_.queue_draw(), false); }));
  EXPECT_THAT(opened_, ElementsAre("open"));

  // Gone before its first frame: the waiting prompt never opens.
  queue_ = std::make_unique<ui::PromptQueue>(area_);
  queue_->queue(prompt("never", std::make_shared<OpenPrompt>()));
  queue_.reset();
  pumpEvents();
  area_.queue_draw();
  ASSERT_TRUE(waitUntil([&] { return painted_ > frames + 3 || (area_.queue_draw(), false); }));
  EXPECT_THAT(opened_, ElementsAre("open"));
  // Dropping the queue with a prompt still open or waiting must not count as an error either.
  EXPECT_TRUE(reports_.empty());
}

}  // namespace
}  // namespace quorvel::testing
