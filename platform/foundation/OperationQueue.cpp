/*
 * Each added operation gets a change observer; on "isFinished" it tells its queue, held weakly, to
 * drop the operation and start more. operations_ holds every unfinished operation, and waiting_
 * holds the unstarted ones in FIFO order. startWaiting compares running_ with width_ and runs
 * under the mutex after every change. Operations start on the global concurrent queue.
 * waitUntilAllOperationsAreFinished sleeps on finished_, which is notified at each finish.
 */
#include "platform/foundation/OperationQueue.h"

#include <algorithm>

#include "platform/dispatch/ConcurrentQueue.h"

namespace ns {

std::function<void()> Operation::completionBlock() const {
  base::MutexLock lock(mutex_);
  return completionBlock_;
}

void Operation::setCompletionBlock(std::function<void()> block) {
  base::MutexLock lock(mutex_);
  completionBlock_ = std::move(block);
}

void Operation::start() {
  // exchange lets only one caller through, even when start() races; a finished operation does
  // nothing.
  if (finished_ || executing_.exchange(true)) return;
  didChangeValueForKey("isExecuting");
  // A cancelled operation skips main() but still finishes, so its completion block, its observers
  // and its queue all hear "isFinished".
  if (!cancelled_) main();
  willChangeValueForKey("isExecuting");
  willChangeValueForKey("isFinished");
  // The flags change between the will and did announcements, so observers called from
  // didChangeValueForKey already see isFinished true.
  executing_ = false;
  finished_ = true;
  didChangeValueForKey("isExecuting");
  didChangeValueForKey("isFinished");
}

void Operation::addChangeObserver(ChangeObserver observer) {
  base::MutexLock lock(mutex_);
  observers_.push_back(std::move(observer));
}

void Operation::willChangeValueForKey(const std::string& key) { (void)key; }

void Operation::didChangeValueForKey(const std::string& key) {
  // completed_ makes the completion block run once even if "isFinished" is announced again.
  // isFinished() is virtual, so an asynchronous subclass's own flag decides.
  if (key == "isFinished" && isFinished() && !completed_.exchange(true)) {
    if (auto completion = completionBlock()) completion();
  }
  std::vector<ChangeObserver> observers;
  {
    base::MutexLock lock(mutex_);
    // Copied so observers run without the mutex and may add further observers.
    observers = observers_;
  }
  for (auto& observer : observers) observer(*this, key);
}

std::shared_ptr<BlockOperation> BlockOperation::blockOperationWithBlock(
    std::function<void()> block) {
  auto operation = std::make_shared<BlockOperation>();
  operation->addExecutionBlock(std::move(block));
  return operation;
}

void BlockOperation::addExecutionBlock(std::function<void()> block) {
  base::MutexLock lock(blocksMutex_);
  // Empty blocks are dropped, so main() never calls an empty std::function.
  if (block) blocks_.push_back(std::move(block));
}

void BlockOperation::main() {
  std::vector<std::function<void()>> blocks;
  {
    base::MutexLock lock(blocksMutex_);
    // Copied so a block may add blocks without deadlocking; blocks added while main() runs are not
    // run by it.
    blocks = blocks_;
  }
  for (auto& block : blocks) block();
}

std::shared_ptr<OperationQueue> OperationQueue::create() {
  return std::shared_ptr<OperationQueue>(new OperationQueue());
}

long OperationQueue::maxConcurrentOperationCount() const {
  base::MutexLock lock(mutex_);
  return width_;
}

void OperationQueue::setMaxConcurrentOperationCount(long count) {
  base::UniqueMutexLock lock(mutex_);
  // Zero becomes 1, and a negative count means no limit in startWaiting. For example,
  // setMaxConcurrentOperationCount(0) makes operations run one at a time.
  width_ = count == 0 ? 1 : count;
  startWaiting(lock);
}

bool OperationQueue::isSuspended() const {
  base::MutexLock lock(mutex_);
  return suspended_;
}

void OperationQueue::setSuspended(bool suspended) {
  base::UniqueMutexLock lock(mutex_);
  suspended_ = suspended;
  startWaiting(lock);
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
  if (!operation) return;
  std::weak_ptr<OperationQueue> weak = weak_from_this();
  // The observer holds the queue weakly, so an operation does not keep its queue alive.
  // shared_from_this needs the operation to be owned by a shared_ptr, as the parameter is.
  operation->addChangeObserver([weak](Operation& finished, const std::string& key) {
    if (key != "isFinished" || !finished.isFinished()) return;
    if (auto queue = weak.lock()) queue->operationDidFinish(finished.shared_from_this());
  });
  base::UniqueMutexLock lock(mutex_);
  operations_.push_back(operation);
  waiting_.push_back(std::move(operation));
  startWaiting(lock);
}

void OperationQueue::addOperationWithBlock(std::function<void()> block) {
  addOperation(BlockOperation::blockOperationWithBlock(std::move(block)));
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
  base::MutexLock lock(mutex_);
  return operations_;
}

std::size_t OperationQueue::operationCount() const {
  base::MutexLock lock(mutex_);
  return operations_.size();
}

void OperationQueue::cancelAllOperations() {
  for (auto& operation : operations()) operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  base::UniqueMutexLock lock(mutex_);
  lock.wait(finished_, [this]() REQUIRES(mutex_) { return operations_.empty(); });
}

void OperationQueue::startWaiting(base::UniqueMutexLock& lock) {
  (void)lock;
  // With width 2 and running 2 the loop stops; when one finishes, operationDidFinish lowers
  // running_ to 1 and this starts the next. A width of -1 never limits.
  while (!suspended_ && !waiting_.empty() && (width_ < 0 || running_ < width_)) {
    auto operation = std::move(waiting_.front());
    waiting_.pop_front();
    ++running_;
    // The lambda's copy keeps the operation alive until start() returns.
    dispatch::globalQueue()->async([operation] { operation->start(); });
  }
}

void OperationQueue::operationDidFinish(const std::shared_ptr<Operation>& operation) {
  base::UniqueMutexLock lock(mutex_);
  // Once per operation; one cancelled while it waited finishes without having counted.
  if (std::find(operations_.begin(), operations_.end(), operation) == operations_.end()) return;
  std::erase(operations_, operation);
  // An operation that finishes while still in waiting_ never took a slot; otherwise its slot in
  // running_ is freed.
  if (std::find(waiting_.begin(), waiting_.end(), operation) != waiting_.end()) {
    std::erase(waiting_, operation);
  } else {
    --running_;
  }
  startWaiting(lock);
  // Notified after the erase, so waiters rechecking operations_.empty() see the change.
  finished_.notify_all();
}

}  // namespace ns
