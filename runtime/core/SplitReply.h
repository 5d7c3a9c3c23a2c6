#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "runtime/core/PageCallback.h"

class SLXCoreAppFrame;

namespace omvi::core {

// One once-only reply split among the halves that may answer it: the success and the failure
// block of an operation, or the blocks of completions and the queue tasks (moved in) that carry
// it on. The half that fires takes the reply and answers it; a second half firing takes an empty
// reply, so the page still hears one answer, and debug builds report it the way a dropped reply
// is reported (SLXCoreAppFrame::reportSecondAnswer), since one of the two answers is lost. When
// the last copy goes and no half fired, the reply is dropped unanswered (PageCallback). Copyable
// (the copies share the reply); any thread.
//
//   omvi::core::SplitReply reply(command->takeCallback());
//   load(path, [weak, reply](Image image) { ...toSucessCallback(reply.take(), ...); },
//              [weak, reply](long code) { ...toErrorCallback(reply.take(), code); });
class SplitReply {
 public:
  // What happens when the last copy goes and no half fired.
  enum class Unfired {
    // Reported as a reply dropped unanswered.
    Dropped,
    // Ended quietly: an operation that may end unfinished on purpose (a cleared animation).
    Dismissed,
  };

  SplitReply() = default;
  explicit SplitReply(PageCallback reply, Unfired unfired = Unfired::Dropped);

  // The reply, for the half that fires; empty, and reported, once a half fired before.
  PageCallback take() const;
  // Ends the reply without an answer unless a half fired; nothing after that.
  void dismiss() const;
  // Whether it was made from a reply at all (a default one holds none).
  explicit operator bool() const { return state_ != nullptr; }
  // Whether no half fired yet and the reply is open.
  bool isOpen() const;
  // Whether it was made from a call and no half fired yet, whether or not the call can hear an
  // answer: a call without a callback id is under way all the same until a half ends it.
  bool isPending() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace omvi::core
