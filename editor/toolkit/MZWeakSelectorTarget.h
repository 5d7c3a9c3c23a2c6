#pragma once

#include <functional>
#include <memory>

// Lets a display link (or timer) call a view without keeping it alive: the target is held weakly.
// Main thread.
template <class Sender>
class MZWeakSelectorTarget {
 public:
  template <class T>
  MZWeakSelectorTarget(const std::shared_ptr<T>& target, void (T::*selector)(Sender&))
      : target_(target) {
    std::weak_ptr<T> weak = target;
    perform_ = [weak, selector](Sender& sender) {
      if (auto t = weak.lock()) ((*t).*selector)(sender);
    };
  }

  std::shared_ptr<void> target() const { return target_.lock(); }

  // Performs the selector on the target while it exists; answers whether it does.
  bool sendMessageToTarget(Sender& sender) const {
    if (target_.expired()) return false;
    perform_(sender);
    return true;
  }

 private:
  std::weak_ptr<void> target_;
  std::function<void(Sender&)> perform_;
};
