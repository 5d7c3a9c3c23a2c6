#pragma once

#include <functional>

#include "platform/foundation/OnceFunction.h"

// Stand-in of the device's app-tracking authorisation. The user is simulated: a request while the
// state is not determined is answered, on a later turn of the main loop, with the answer set for
// the run (denied unless set). Main thread; the state is reset between tests.
namespace att {

enum class TrackingAuthorizationStatus {
  NotDetermined = 0,
  Restricted = 1,
  Denied = 2,
  Authorized = 3
};

class TrackingManager {
 public:
  static TrackingAuthorizationStatus trackingAuthorizationStatus();
  static void requestTrackingAuthorization(
      ns::OnceFunction<void(TrackingAuthorizationStatus)> completion);

  // The simulation.
  static void setTrackingAuthorizationStatus(TrackingAuthorizationStatus status);
  static void setUserAnswer(TrackingAuthorizationStatus answer);
  static int requestCount();
};

}  // namespace att
