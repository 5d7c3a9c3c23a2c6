#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/foundation/Result.h"

namespace omvi::bridge {

class PageBridge;
struct PageCommand;

// What a line does when it plays: the play function its command's parse chose, with the data
// that parse read from the line, typed as that play function takes it (CommandTable.h). Each
// command keeps its own data here instead of in fields of the line every command shares. Plain
// value: copies share the data, which never changes once read.
class PlayStep {
 public:
  // A play function that needs no more than the line (its page, its timeout, the line itself).
  using Play = ns::Result<void> (*)(PageBridge& bridge, const PageCommand& command);
  // A play function that takes the data its parse read.
  template <class Data>
  using PlayWith = ns::Result<void> (*)(PageBridge& bridge, const PageCommand& command,
                                        const Data& data);

  // Plays nothing: a comment.
  PlayStep() = default;
  explicit PlayStep(Play play) : step_(std::make_shared<const Bare>(play)) {}
  template <class Data>
  PlayStep(PlayWith<std::type_identity_t<Data>> play, Data data)
      : step_(std::make_shared<const With<Data>>(play, std::move(data))) {}

  // Whether playing does something (false for a comment).
  bool plays() const { return step_ != nullptr; }
  ns::Result<void> play(PageBridge& bridge, const PageCommand& command) const {
    if (!step_) return {};
    return step_->play(bridge, command);
  }
  // The data the parse read, when it is a `Data`; nullptr otherwise. For tests of a parse.
  template <class Data>
  const Data* data() const {
    const auto* with = dynamic_cast<const With<Data>*>(step_.get());
    return with ? &with->data : nullptr;
  }

 private:
  struct Step {
    virtual ~Step() = default;
    virtual ns::Result<void> play(PageBridge& bridge, const PageCommand& command) const = 0;
  };
  struct Bare final : Step {
    explicit Bare(Play function) : function(function) {}
    ns::Result<void> play(PageBridge& bridge, const PageCommand& command) const override {
      return function(bridge, command);
    }
    Play function;
  };
  template <class Data>
  struct With final : Step {
    With(PlayWith<Data> function, Data data) : function(function), data(std::move(data)) {}
    ns::Result<void> play(PageBridge& bridge, const PageCommand& command) const override {
      return function(bridge, command, data);
    }
    PlayWith<Data> function;
    Data data;
  };

  std::shared_ptr<const Step> step_;
};

}  // namespace omvi::bridge
