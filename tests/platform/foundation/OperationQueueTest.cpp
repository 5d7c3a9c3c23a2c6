/*
 * Tests how ns::OperationQueue schedules work. With width one, suspended operations run in the
 * order they were added, and a cancelled one skips its block but still runs its completion block.
 * With width two, an asynchronous operation keeps its place from start() until it announces
 * isFinished, and the third waits until then. Finished operations leave operationCount.
 * ManualOperation provides the asynchronous case: it changes state only when the test calls
 * finish(), and wraps each change in will/did notices for its change observers.
 */
#include "platform/foundation/OperationQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(OperationQueueTest, WidthOneRunsInOrderAndCancelledOperationsOnlyComplete) {
  auto queue = ns::OperationQueue::create();
  queue->setMaxConcurrentOperationCount(1);
  // Suspending first lets all three be queued, and one be cancelled, before any can start.
  queue->setSuspended(true);
  std::mutex mutex;
  std::vector<std::string> log;
  auto record = [&](std::string what) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(what));
  };
  for (int i = 0; i < 3; ++i) {
    auto op =
        ns::BlockOperation::blockOperationWithBlock([&, i] { record("run " + std::to_string(i)); });
    op->setCompletionBlock([&, i] { record("done " + std::to_string(i)); });
    queue->addOperation(op);
  }
  EXPECT_EQ(queue->operationCount(), 3u);
  queue->operations()[1]->cancel();
  queue->setSuspended(false);
  queue->waitUntilAllOperationsAreFinished();
  // Operation 1 was cancelled while waiting, so its block never ran but its completion did. The
  // exact order also expects each completion before the next operation runs.
  EXPECT_EQ(log, (std::vector<std::string>{"run 0", "done 0", "done 1", "run 2", "done 2"}));
  EXPECT_EQ(queue->operationCount(), 0u);
}

}  // namespace

namespace {

// Finishes when the test says, from whichever thread.
class ManualOperation : public ns::Operation {
 public:
  bool isAsynchronous() const override { return true; }
  bool isExecuting() const override { return executing_; }
  bool isFinished() const override { return finished_; }
  void start() override {
    willChangeValueForKey("isExecuting");
    executing_ = true;
    didChangeValueForKey("isExecuting");
  }
  void finish() {
    // Both keys change at once, so both will-notices come first and the did-notices close in
    // reverse order.
    willChangeValueForKey("isFinished");
    willChangeValueForKey("isExecuting");
    executing_ = false;
    finished_ = true;
    didChangeValueForKey("isExecuting");
    didChangeValueForKey("isFinished");
  }

 private:
  // Atomic because finish() runs on the test thread while the queue and the observers read these
  // flags from workers.
  std::atomic<bool> executing_{false};
  std::atomic<bool> finished_{false};
};

TEST(OperationQueueTest, AsynchronousOperationsHoldTheirPlaceUntilTheyAnnounceTheirEnd) {
  auto queue = ns::OperationQueue::create();
  queue->setMaxConcurrentOperationCount(2);
  std::vector<std::shared_ptr<ManualOperation>> ops;
  std::mutex mutex;
  std::vector<std::string> notices;
  for (int i = 0; i < 3; ++i) {
    auto op = std::make_shared<ManualOperation>();
    op->addChangeObserver([&, i](ns::Operation& o, const std::string& key) {
      std::lock_guard lock(mutex);
      notices.push_back(
          std::to_string(i) + " " + key + " " +
          (key == "isFinished" ? std::to_string(o.isFinished()) : std::to_string(o.isExecuting())));
    });
    ops.push_back(op);
    queue->addOperation(op);
  }
  auto waitFor = [&](const std::function<bool()>& done) {
    // Polls each millisecond for up to 60000 tries, about a minute, and returns the final check so
    // that a timeout fails the assertion.
    for (int i = 0; i < 60000 && !done(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  // Started means its notice was given: the observer reads the operation's state when it runs, so
  // a start still announcing itself on a worker would read the finish that followed it.
  auto noticed = [&](const std::string& notice) {
    return waitFor([&] {
      std::lock_guard lock(mutex);
      return std::find(notices.begin(), notices.end(), notice) != notices.end();
    });
  };
  ASSERT_TRUE(noticed("0 isExecuting 1") && noticed("1 isExecuting 1"));
  // The third waits for a place, however long the first two take.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(ops[2]->isExecuting());
  EXPECT_EQ(queue->operationCount(), 3u);
  ops[1]->finish();
  ASSERT_TRUE(noticed("2 isExecuting 1"));
  // Finishing operation 1 frees its place: operation 2 starts and the count falls from 3 to 2.
  EXPECT_EQ(queue->operationCount(), 2u);
  ops[0]->finish();
  ops[2]->finish();
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(queue->operationCount(), 0u);
  std::lock_guard lock(mutex);
  EXPECT_NE(std::find(notices.begin(), notices.end(), "1 isFinished 1"), notices.end());
  EXPECT_NE(std::find(notices.begin(), notices.end(), "2 isExecuting 1"), notices.end());
}

}  // namespace
