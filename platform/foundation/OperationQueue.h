#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Mutex.h"

namespace ns {

// One unit of work for an operation queue: runs once, can be cancelled before or while it runs,
// and calls its completion block when it finishes (also when cancelled before starting). A
// plain operation finishes when main() returns; an asynchronous one overrides start(), keeps its
// own executing and finished flags, and announces each change around it with
// willChangeValueForKey and didChangeValueForKey ("isExecuting", "isFinished"), which is how its
// queue learns that it ended. Any thread.
class Operation : public std::enable_shared_from_this<Operation> {
 public:
  // Hears every announced change, after it, with the key.
  using ChangeObserver = std::function<void(Operation& operation, const std::string& key)>;

  virtual ~Operation() = default;

  virtual void cancel() { cancelled_ = true; }
  bool isCancelled() const { return cancelled_; }
  virtual bool isExecuting() const { return executing_; }
  virtual bool isFinished() const { return finished_; }
  virtual bool isAsynchronous() const { return false; }
  bool isConcurrent() const { return isAsynchronous(); }

  std::function<void()> completionBlock() const;
  void setCompletionBlock(std::function<void()> block);

  // Runs main() unless cancelled, then finishes.
  virtual void start();

  void addChangeObserver(ChangeObserver observer);

 protected:
  virtual void main() {}
  void willChangeValueForKey(const std::string& key);
  // After "isFinished" turned true: the completion block, once, then the observers.
  void didChangeValueForKey(const std::string& key);

 private:
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> executing_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> completed_{false};
  mutable base::Mutex mutex_;
  std::function<void()> completionBlock_;
  std::vector<ChangeObserver> observers_ GUARDED_BY(mutex_);
};

// Runs its blocks one after the other.
class BlockOperation : public Operation {
 public:
  static std::shared_ptr<BlockOperation> blockOperationWithBlock(std::function<void()> block);
  void addExecutionBlock(std::function<void()> block);

 protected:
  void main() override;

 private:
  base::Mutex blocksMutex_;
  std::vector<std::function<void()>> blocks_;
};

// Starts operations in the order added on the shared thread pool, at most
// maxConcurrentOperationCount at a time (-1: as many as the pool takes); an asynchronous
// operation counts until it announces that it finished. Thread-safe.
class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
 public:
  static std::shared_ptr<OperationQueue> create();

  long maxConcurrentOperationCount() const;
  void setMaxConcurrentOperationCount(long count);

  // A suspended queue starts nothing new; what runs goes on.
  bool isSuspended() const;
  void setSuspended(bool suspended);

  void addOperation(std::shared_ptr<Operation> operation);
  void addOperationWithBlock(std::function<void()> block);
  // The operations not yet finished, in the order added.
  std::vector<std::shared_ptr<Operation>> operations() const;
  std::size_t operationCount() const;
  void cancelAllOperations();
  // Blocks until every operation added so far has finished.
  void waitUntilAllOperationsAreFinished();

 private:
  OperationQueue() = default;
  void startWaiting(base::UniqueMutexLock& lock) REQUIRES(mutex_);
  void operationDidFinish(const std::shared_ptr<Operation>& operation);

  mutable base::Mutex mutex_;
  std::condition_variable finished_;
  long width_ GUARDED_BY(mutex_) = -1;
  long running_ GUARDED_BY(mutex_) = 0;
  bool suspended_ GUARDED_BY(mutex_) = false;
  std::deque<std::shared_ptr<Operation>> waiting_ GUARDED_BY(mutex_);
  std::vector<std::shared_ptr<Operation>> operations_ GUARDED_BY(mutex_);
};

}  // namespace ns
