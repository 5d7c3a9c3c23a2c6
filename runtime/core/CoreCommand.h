#pragma once

#include "platform/foundation/Json.h"
#include "platform/objc/Object.h"

namespace omvi::core {

// The engine's command object: what the runtime will do for the next launch step; plug-ins clear
// the push that started the app once they have taken it. Main thread.
class CoreCommand : public objc::Object {
 public:
  const Json& push() const { return push_; }
  // Null clears it.
  void setPush(Json push) { push_ = std::move(push); }

 private:
  Json push_;
};

}  // namespace omvi::core
