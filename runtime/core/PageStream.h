#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "runtime/core/PageCallback.h"

class SLXPluginResult;

namespace omvi::core {

// A reply that answers many times: events that keep the page's callback open, until an explicit
// close, with or without a last answer. A listener the page registers with a call (a menu's
// clicks, a picker's changes) is one. Copies share the one callback, so the blocks of views and
// completions can each hold a copy, and a queue task (move-only) takes one moved in. A stream may
// never send (nobody triggers the listener), so when the last copy goes it closes quietly, as
// close() does. Any thread; events reach the page in the order they are sent.
//
//   omvi::core::PageStream changes(command->takeCallback());
//   view->onChange = [changes](const Json& value) {
//     changes.send(*SLXPluginResult::resultWithStatus_messageAsDictionary(
//         omvi::core::CommandStatus::OK, value));
//   };
class PageStream {
 public:
  PageStream() = default;
  explicit PageStream(PageCallback reply);

  // Whether events can still be sent.
  bool isOpen() const;
  // An event: the page keeps the callback, whatever `event` says.
  void send(SLXPluginResult event) const;
  // The last answer: the page's callback closes, whatever `last` says. Nothing once closed.
  void close(SLXPluginResult last) const;
  // Ends the stream without another answer. Nothing once closed.
  void close() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace omvi::core
