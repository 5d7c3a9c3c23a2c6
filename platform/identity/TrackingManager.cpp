/*
 * Keeps the tracking status, the simulated answer and a request count in one mutex-guarded state,
 * which a hook registered on first use resets. A request is counted at once but decided on the
 * main queue. Only a NotDetermined status takes the answer, so a status set or decided earlier is
 * kept. The completion then gets the current status.
 */
#include "platform/identity/TrackingManager.h"

#include <mutex>

#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"

namespace att {
namespace {

struct State {
  base::Mutex mutex;
  TrackingAuthorizationStatus status = TrackingAuthorizationStatus::NotDetermined;
  TrackingAuthorizationStatus answer = TrackingAuthorizationStatus::Denied;
  int requests = 0;
};

State& trackingState() {
  static State s;
  static const bool registered = [] {
    base::ProcessState::addResetHook("att::TrackingManager", [] {
      base::MutexLock lock(s.mutex);
      s.status = TrackingAuthorizationStatus::NotDetermined;
      s.answer = TrackingAuthorizationStatus::Denied;
      s.requests = 0;
    });
    return true;
  }();
  (void)registered;
  return s;
}

}  // namespace

TrackingAuthorizationStatus TrackingManager::trackingAuthorizationStatus() {
  base::MutexLock lock(trackingState().mutex);
  return trackingState().status;
}

void TrackingManager::requestTrackingAuthorization(
    ns::OnceFunction<void(TrackingAuthorizationStatus)> completion) {
  {
    base::MutexLock lock(trackingState().mutex);
    // Counted at call time, before the answer is applied, including requests whose status is
    // already decided.
    ++trackingState().requests;
  }
  dispatch::MainQueue::shared()->async([completion = std::move(completion)]() mutable {
    TrackingAuthorizationStatus status;
    {
      base::MutexLock lock(trackingState().mutex);
      if (trackingState().status == TrackingAuthorizationStatus::NotDetermined) {
        trackingState().status = trackingState().answer;
      }
      status = trackingState().status;
    }
    // Called after the lock is released, so the completion may call back into TrackingManager; an
    // empty completion is skipped.
    if (completion) std::move(completion)(status);
  });
}

void TrackingManager::setTrackingAuthorizationStatus(TrackingAuthorizationStatus status) {
  base::MutexLock lock(trackingState().mutex);
  trackingState().status = status;
}

void TrackingManager::setUserAnswer(TrackingAuthorizationStatus answer) {
  base::MutexLock lock(trackingState().mutex);
  trackingState().answer = answer;
}

int TrackingManager::requestCount() {
  base::MutexLock lock(trackingState().mutex);
  return trackingState().requests;
}

}  // namespace att
