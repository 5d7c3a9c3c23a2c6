/*
 * Checks that queues accept tasks owning move-only values. GoneProbe logs when its last holder is
 * destroyed and on which thread, so each test can see when and where a task's captures are
 * released. The cases cover async on a serial queue and on the main queue, sync on a serial queue,
 * work dropped by resetAll, and a repeating timer whose unique_ptr counter survives across fires.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/base/ProcessState.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

using namespace std::chrono_literals;
using omvi::testing::EventLog;

namespace {

// Move-only, as a page reply is: tells the log, with the thread, when it goes.
class GoneProbe {
 public:
  GoneProbe(EventLog& log, std::string name) : log_(&log), name_(std::move(name)) {}
  // The move nulls the source's log pointer, so only the last holder logs on destruction and
  // moved-from probes stay silent.
  GoneProbe(GoneProbe&& other) noexcept
      : log_(std::exchange(other.log_, nullptr)), name_(std::move(other.name_)) {}
  GoneProbe(const GoneProbe&) = delete;
  GoneProbe& operator=(const GoneProbe&) = delete;
  ~GoneProbe() {
    if (!log_) return;
    log_->add(name_ +
              (std::this_thread::get_id() == mainThread ? " gone on main" : " gone off main"));
  }

  // Set in SetUp to the test thread's id, which the destructor compares against to report on main
  // or off main.
  static inline std::thread::id mainThread;

 private:
  EventLog* log_;
  std::string name_;
};

class MoveOnlyTaskTest : public ::testing::Test {
 protected:
  void SetUp() override { GoneProbe::mainThread = std::this_thread::get_id(); }
};

TEST_F(MoveOnlyTaskTest, ATaskOwningAMoveOnlyValueRunsOnceAndLetsItGoBeforeTheNextTask) {
  struct Case {
    const char* queue;
    std::shared_ptr<dispatch::Queue> target;
    const char* gone;
  };
  // A serial queue runs the task on a worker, so probe a is destroyed off main; the main queue
  // destroys it on main.
  const Case cases[] = {
      {"serial", dispatch::SerialQueue::create("move-only"), "a gone off main"},
      {"main", dispatch::MainQueue::shared(), "a gone on main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.queue);
    EventLog log;
    auto value = std::make_unique<int>(7);
    c.target->async([&log, value = std::move(value), probe = GoneProbe(log, "a")] {
      log.add("a ran with " + std::to_string(*value));
    });
    c.target->async([&log] { log.add("b ran"); });
    EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return log.size() == 3; }));
    // The probe must go after a runs and before b runs, so a queue releases a task's captures
    // right after running it.
    EXPECT_EQ(log.events(), (std::vector<std::string>{"a ran with 7", c.gone, "b ran"}));
  }
}

TEST_F(MoveOnlyTaskTest, SyncRunsATaskOwningAMoveOnlyValueOnTheQueue) {
  EventLog log;
  auto queue = dispatch::SerialQueue::create("sync-move-only");
  // sync takes the move-only lambda and runs it on the queue, so isCurrent is true inside it.
  queue->sync([&log, queue, probe = GoneProbe(log, "held")] {
    log.add(queue->isCurrent() ? "ran on the queue" : "ran elsewhere");
  });
  // The caller's task: it goes with the call.
  EXPECT_EQ(log.events(), (std::vector<std::string>{"ran on the queue", "held gone on main"}));
}

TEST_F(MoveOnlyTaskTest, DroppedWorkLetsWhatItHeldGoUnrun) {
  EventLog log;
  auto queue = dispatch::SerialQueue::create("dropped");
  queue->after(1s, [&log, probe = GoneProbe(log, "timer")] { log.add("timer ran"); });
  dispatch::MainQueue::shared()->async(
      [&log, probe = GoneProbe(log, "main")] { log.add("main ran"); });
  // resetAll drops both pieces of work unrun. The test expects both probes to be released on main,
  // the thread that called reset.
  base::ProcessState::resetAll();
  EXPECT_FALSE(dispatch::MainLoopDriver::pumpUntil([] { return false; }, 1h));
  const auto events = log.events();
  // There are exactly two events, both gone messages, and no ran message from either task.
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(std::count(events.begin(), events.end(), "timer gone on main"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "main gone on main"), 1);
}

TEST_F(MoveOnlyTaskTest, ARepeatingTimerKeepsItsMoveOnlyStateAcrossFires) {
  EventLog log;
  // The counter lives inside the timer's single task, so the three fires count 1, 2, 3 instead of
  // starting again at 1.
  dispatch::Timer timer(dispatch::globalQueue(), 1s, [&log, count = std::make_unique<int>(0)] {
    log.add("fire " + std::to_string(++*count));
  });
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return log.size() == 3; }, 10s));
  timer.cancel();
  EXPECT_EQ(log.events(), (std::vector<std::string>{"fire 1", "fire 2", "fire 3"}));
}

}  // namespace
