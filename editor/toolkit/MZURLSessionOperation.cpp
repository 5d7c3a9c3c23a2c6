/*
 * Wraps one URL session task as an asynchronous operation and keeps a weak link from each task
 * back to its operation in a process-wide map guarded by a mutex. Each factory creates the task
 * and then records the link. start resumes the task, and completeOperation (reached through the
 * data task's completion or called from outside) erases the link and marks the operation finished.
 * The map holds weak pointers keyed by the task's address, so the destructor also erases the
 * entry.
 */
#include "editor/toolkit/MZURLSessionOperation.h"

#include <map>
#include <mutex>

#include "platform/base/Mutex.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/URLSessionTask.h"
#include "platform/foundation/Url.h"

namespace {

// Tasks are not objects that can carry associations: the link lives here, weak both ways.
struct Links {
  base::Mutex mutex;
  std::map<const ns::URLSessionTask*, std::weak_ptr<MZURLSessionOperation>> operations;
};

Links& links() {
  // Allocated once and never freed, so it stays usable from destructors that run during program
  // exit.
  static Links* shared = new Links;
  return *shared;
}

}  // namespace

std::shared_ptr<MZURLSessionOperation> MZURLSessionOperation::initWithDownloadSession(
    const std::shared_ptr<ns::URLSession>& session, const ns::Url& url) {
  std::shared_ptr<MZURLSessionOperation> operation(new MZURLSessionOperation);
  operation->task_ = session->downloadTaskWithURL(url);
  // A download task has no completion here, so this link is how code holding only the task finds
  // the operation.
  setMz_operation(*operation->task_, operation);
  return operation;
}

std::shared_ptr<MZURLSessionOperation>
MZURLSessionOperation::initWithDataSession_URL_completionHandler(
    const std::shared_ptr<ns::URLSession>& session, const ns::Url& url,
    DataCompletion completionHandler) {
  ns::URLRequest request;
  request.url = url.absoluteString();
  request.timeoutInterval = session->configuration().timeoutIntervalForRequest;
  return initWithDataSession_request_completionHandler(session, std::move(request),
                                                       std::move(completionHandler));
}

std::shared_ptr<MZURLSessionOperation>
MZURLSessionOperation::initWithDataSession_request_completionHandler(
    const std::shared_ptr<ns::URLSession>& session, ns::URLRequest request,
    DataCompletion completionHandler) {
  std::shared_ptr<MZURLSessionOperation> operation(new MZURLSessionOperation);
  // The task keeps the completion closure and the operation keeps the task; a strong capture would
  // keep both alive forever.
  std::weak_ptr<MZURLSessionOperation> weak = operation;
  operation->task_ = session->dataTaskWithRequest(
      std::move(request),
      [weak, completionHandler = std::move(completionHandler)](
          std::optional<ns::Data> data, std::optional<ns::HTTPURLResponse> response,
          std::optional<ns::Error> error) mutable {
        // If the operation is already gone, the handler is dropped without being called.
        if (auto strong = weak.lock()) {
          strong->completeOperationWithBlock(std::move(completionHandler), std::move(data),
                                             std::move(response), std::move(error));
        }
      });
  setMz_operation(*operation->task_, operation);
  return operation;
}

MZURLSessionOperation::~MZURLSessionOperation() {
  if (!task_) return;
  base::MutexLock lock(links().mutex);
  links().operations.erase(task_.get());
}

void MZURLSessionOperation::start() {
  // Cancelled before start: finish at once without resuming the task; executing never becomes
  // true.
  if (isCancelled()) {
    willChangeValueForKey("isFinished");
    finished_ = true;
    didChangeValueForKey("isFinished");
    return;
  }
  // Executing before the task runs: its completion may come at once on another thread.
  setExecuting(true);
  task_->resume();
}

void MZURLSessionOperation::cancel() {
  ns::Operation::cancel();
  task_->cancel();
}

void MZURLSessionOperation::setExecuting(bool executing) {
  willChangeValueForKey("isExecuting");
  executing_ = executing;
  didChangeValueForKey("isExecuting");
}

void MZURLSessionOperation::completeOperationWithBlock(DataCompletion block,
                                                       std::optional<ns::Data> data,
                                                       std::optional<ns::HTTPURLResponse> response,
                                                       std::optional<ns::Error> error) {
  // The caller's block runs before the operation reports finished.
  if (block) std::move(block)(std::move(data), std::move(response), std::move(error));
  completeOperation();
}

void MZURLSessionOperation::completeOperation() {
  {
    base::MutexLock lock(links().mutex);
    // Erased first, so mz_operation answers nullptr from here on, even on a repeated call.
    links().operations.erase(task_.get());
  }
  // A second completion changes nothing and sends no change notices.
  if (finished_) return;
  willChangeValueForKey("isFinished");
  willChangeValueForKey("isExecuting");
  executing_ = false;
  finished_ = true;
  didChangeValueForKey("isExecuting");
  didChangeValueForKey("isFinished");
}

std::shared_ptr<MZURLSessionOperation> MZURLSessionOperation::mz_operation(
    const ns::URLSessionTask& task) {
  base::MutexLock lock(links().mutex);
  auto it = links().operations.find(&task);
  return it == links().operations.end() ? nullptr : it->second.lock();
}

void MZURLSessionOperation::setMz_operation(
    const ns::URLSessionTask& task, const std::shared_ptr<MZURLSessionOperation>& operation) {
  base::MutexLock lock(links().mutex);
  // A null operation removes the link instead of storing an empty one.
  if (operation) {
    links().operations[&task] = operation;
  } else {
    links().operations.erase(&task);
  }
}
