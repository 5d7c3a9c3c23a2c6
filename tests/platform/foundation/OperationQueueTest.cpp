#include "platform/foundation/OperationQueue.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

TEST(OperationQueueTest, WidthOneRunsInOrderAndCancelledOperationsOnlyComplete) {
  auto queue = ns::OperationQueue::create();
  queue->setMaxConcurrentOperationCount(1);
  queue->setSuspended(true);
  std::mutex mutex;
  std::vector<std::string> log;
  auto record = [&](std::string what) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(what));
  };
  for (int i = 0; i < 3; ++i) {
    auto op = ns::BlockOperation::blockOperationWithBlock([&, i] { record("run " + std::to_string(i)); });
    op->setCompletionBlock([&, i] { record("done " + std::to_string(i)); });
    queue->addOperation(op);
  }
  EXPECT_EQ(queue->operationCount(), 3u);
  queue->operations()[1]->cancel();
  queue->setSuspended(false);
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(log, (std::vector<std::string>{"run 0", "done 0", "done 1", "run 2", "done 2"}));
  EXPECT_EQ(queue->operationCount(), 0u);
}

}  // namespace
