#pragma once

#include <memory>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "runtime/core/PageCallback.h"

namespace omvi::core {

// Long work for a page call, answered on the main thread: `where` runs `work()` (a queue, or a
// runner such as SLXCore::runInBackgroud), and the main queue then calls `answer(plugin, reply,
// result)` with what the work returned. The reply travels by move; when the plug-in is gone by
// then, nothing is called and the reply is dropped unanswered (debug builds report it, as any
// dropped reply). Any thread.
//
//   omvi::core::postAndReply(
//       &SLXCore::runInBackgroud, self(), command->takeCallback(), [path] { return sizeOf(path); },
//       [](PGFile& file, omvi::core::PageCallback reply, long size) {
//         file.toSucessCallback(std::move(reply), size);
//       });
template <class Where, class Plugin, class Work, class Answer>
void postAndReply(const Where& where, const std::shared_ptr<Plugin>& plugin, PageCallback reply,
                  Work work, Answer answer) {
  dispatch::Queue::Task task = [weak = std::weak_ptr<Plugin>(plugin), reply = std::move(reply),
                                work = std::move(work), answer = std::move(answer)]() mutable {
    auto result = work();
    dispatch::MainQueue::shared()->async([weak = std::move(weak), reply = std::move(reply),
                                          answer = std::move(answer),
                                          result = std::move(result)]() mutable {
      if (auto self = weak.lock()) answer(*self, std::move(reply), std::move(result));
    });
  };
  if constexpr (requires { where->async(std::move(task)); }) {
    where->async(std::move(task));
  } else {
    where(std::move(task));
  }
}

}  // namespace omvi::core
