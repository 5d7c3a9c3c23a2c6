#pragma once

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/OnceFunction.h"
#include "runtime/core/PageCallback.h"

namespace omvi::core {

// The answering half of postAndReply, for work that reports through a completion of its own (a
// framework's loader, several downloads): returns a once-only completion, to be called on any
// thread with what the work produced, after which the main queue calls `answer(plugin, reply,
// produced...)`. As with postAndReply, nothing is called once the plug-in is gone.
//
//   loadInfo(path, omvi::core::answerOnMain<std::optional<Json>>(
//                      self(), command->takeCallback(),
//                      [](PGFile& file, omvi::core::PageCallback reply, std::optional<Json> info) {
//                        ...
//                      }));
template <class... Results, class Plugin, class Answer>
ns::OnceFunction<void(Results...)> answerOnMain(const std::shared_ptr<Plugin>& plugin,
                                                PageCallback reply, Answer answer) {
  return [weak = std::weak_ptr<Plugin>(plugin), reply = std::move(reply),
          answer = std::move(answer)](Results... results) mutable {
    dispatch::MainQueue::shared()->async(
        [weak = std::move(weak), reply = std::move(reply), answer = std::move(answer),
         results = std::tuple<Results...>(std::move(results)...)]() mutable {
          auto self = weak.lock();
          if (!self) return;
          std::apply(
              [&](Results&... produced) {
                answer(*self, std::move(reply), std::move(produced)...);
              },
              results);
        });
  };
}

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
  using Result = std::decay_t<decltype(work())>;
  dispatch::Queue::Task task =
      [work = std::move(work),
       done = answerOnMain<Result>(plugin, std::move(reply), std::move(answer))]() mutable {
        std::move(done)(work());
      };
  if constexpr (requires { where->async(std::move(task)); }) {
    where->async(std::move(task));
  } else {
    where(std::move(task));
  }
}

}  // namespace omvi::core
