#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/objc/Object.h"

// A list of delegates, each held weakly, in the order added (an object joins once). Those that
// take part in a protocol are found with `each<Protocol>`: an object that does not derive from
// it does not respond. Main thread.
class H5MultiDelegate : public objc::Object {
 public:
  void addDelegate(const objc::Id& delegate) {
    if (!delegate) return;
    prune();
    for (const auto& weak : delegates_) {
      if (weak.lock() == delegate) return;
    }
    delegates_.push_back(delegate);
  }
  void removeDelegate(const objc::Object* delegate) {
    std::erase_if(delegates_, [delegate](const std::weak_ptr<objc::Object>& weak) {
      auto strong = weak.lock();
      return !strong || strong.get() == delegate;
    });
  }
  // The living delegates that answer `Protocol`.
  template <class Protocol>
  std::vector<std::shared_ptr<Protocol>> each() const {
    std::vector<std::shared_ptr<Protocol>> out;
    for (const auto& weak : delegates_) {
      if (auto cast = std::dynamic_pointer_cast<Protocol>(weak.lock())) out.push_back(cast);
    }
    return out;
  }
  std::size_t count() const { return each<objc::Object>().size(); }

 private:
  void prune() {
    std::erase_if(delegates_,
                  [](const std::weak_ptr<objc::Object>& weak) { return weak.expired(); });
  }
  std::vector<std::weak_ptr<objc::Object>> delegates_;
};
