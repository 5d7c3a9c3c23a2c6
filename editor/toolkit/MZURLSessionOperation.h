#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/HTTPURLResponse.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/URLRequest.h"

namespace ns {
class URLSession;
class URLSessionTask;
class Url;
}  // namespace ns

// One URL session task as an asynchronous operation: starting it resumes the task, and it stays
// executing until completeOperation, which the task's completion (data tasks) or the session's
// delegate (download tasks) calls. Any thread.
class MZURLSessionOperation : public ns::Operation {
 public:
  using DataCompletion = ns::OnceFunction<void(std::optional<ns::Data> data,
                                               std::optional<ns::HTTPURLResponse> response,
                                               std::optional<ns::Error> error)>;

  static std::shared_ptr<MZURLSessionOperation> initWithDownloadSession(
      const std::shared_ptr<ns::URLSession>& session, const ns::Url& url);
  static std::shared_ptr<MZURLSessionOperation> initWithDataSession_URL_completionHandler(
      const std::shared_ptr<ns::URLSession>& session, const ns::Url& url,
      DataCompletion completionHandler);
  static std::shared_ptr<MZURLSessionOperation> initWithDataSession_request_completionHandler(
      const std::shared_ptr<ns::URLSession>& session, ns::URLRequest request,
      DataCompletion completionHandler);
  ~MZURLSessionOperation() override;

  const std::shared_ptr<ns::URLSessionTask>& task() const { return task_; }

  void start() override;
  void cancel() override;
  bool isAsynchronous() const override { return true; }
  bool isExecuting() const override { return executing_; }
  bool isFinished() const override { return finished_; }

  void completeOperationWithBlock(DataCompletion block, std::optional<ns::Data> data,
                                  std::optional<ns::HTTPURLResponse> response,
                                  std::optional<ns::Error> error);
  void completeOperation();

  // The operation a task belongs to (`NSURLSessionTask(MZURLSessionOperation)`): not owned by
  // the task; nullptr once the operation completed or is gone.
  static std::shared_ptr<MZURLSessionOperation> mz_operation(const ns::URLSessionTask& task);
  static void setMz_operation(const ns::URLSessionTask& task,
                              const std::shared_ptr<MZURLSessionOperation>& operation);

 private:
  MZURLSessionOperation() = default;
  void setExecuting(bool executing);

  std::shared_ptr<ns::URLSessionTask> task_;
  std::atomic<bool> executing_{false};
  std::atomic<bool> finished_{false};
};
