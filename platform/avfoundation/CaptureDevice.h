#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/avfoundation/MediaType.h"
#include "platform/foundation/OnceFunction.h"

namespace av {

enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

// The capture devices' permission: the camera's authorisation status and the prompt that asks
// the simulated user (who answers after kPromptAnswerSeconds, denied unless told otherwise, or
// when the state is set). Only video is kept; other media types read as authorised. Thread-safe;
// answers arrive on the main queue.
class CaptureDevice {
 public:
  static constexpr double kPromptAnswerSeconds = 1.0;

  static AuthorizationStatus authorizationStatusForMediaType(const std::string& mediaType);
  // Not determined: the user is asked; otherwise `handler` hears the state at once (on the main
  // queue as well).
  static void requestAccessForMediaType(const std::string& mediaType,
                                        ns::OnceFunction<void(bool granted)> handler);

  // Simulation. A decided state answers every pending prompt with it.
  static void setAuthorizationStatus(AuthorizationStatus status);
  static void setAuthorizationAnswer(bool granted);
};

}  // namespace av
