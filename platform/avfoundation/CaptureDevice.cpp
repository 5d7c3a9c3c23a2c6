/*
 * Keeps the simulated camera permission in one process-wide state under a mutex: the status, the
 * answer an automatic reply gives, the handlers waiting on a prompt and a generation counter. A
 * request either answers at once or queues its handler and schedules an automatic reply after
 * kPromptAnswerSeconds; setting a decided status answers every queued handler at once. Handlers
 * run later on the main queue, never with the mutex held.
 */
#include "platform/avfoundation/CaptureDevice.h"

#include <chrono>
#include <utility>

#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"

namespace av {

namespace {

struct CameraPermission {
  base::Mutex mutex;
  // Authorized by default, so a request made with nothing set up is granted without a prompt.
  AuthorizationStatus status = AuthorizationStatus::Authorized;
  // What the automatic reply gives until setAuthorizationAnswer changes it.
  bool answer = false;
  std::vector<ns::OnceFunction<void(bool)>> prompts;
  // Bumped by every prompt, so an old automatic answer leaves a newer prompt alone.
  std::uint64_t generation = 0;
};

CameraPermission& permission() {
  static CameraPermission state;
  // The static initialiser registers the reset hook once, on the first call; the hook also bumps
  // the generation, so a reply scheduled before the reset finds nothing to answer.
  static const bool registered = [] {
    base::ProcessState::addResetHook("av::CaptureDevice", [] {
      base::MutexLock lock(state.mutex);
      state.status = AuthorizationStatus::Authorized;
      state.answer = false;
      state.prompts.clear();
      ++state.generation;
    });
    return true;
  }();
  (void)registered;
  return state;
}

void answerPrompts(bool granted) {
  std::vector<ns::OnceFunction<void(bool)>> prompts;
  {
    auto& state = permission();
    base::MutexLock lock(state.mutex);
    // The handlers are taken out under the lock, so each is answered once and a later prompt
    // starts with an empty list.
    prompts.swap(state.prompts);
  }
  for (auto& prompt : prompts) {
    dispatch::MainQueue::shared()->async(
        [prompt = std::move(prompt), granted]() mutable { std::move(prompt)(granted); });
  }
}

}  // namespace

AuthorizationStatus CaptureDevice::authorizationStatusForMediaType(const std::string& mediaType) {
  if (mediaType != kMediaTypeVideo) return AuthorizationStatus::Authorized;
  auto& state = permission();
  base::MutexLock lock(state.mutex);
  return state.status;
}

void CaptureDevice::requestAccessForMediaType(const std::string& mediaType,
                                              ns::OnceFunction<void(bool granted)> handler) {
  if (!handler) handler = [](bool) {};
  auto& state = permission();
  base::UniqueMutexLock lock(state.mutex);
  if (mediaType != kMediaTypeVideo || state.status != AuthorizationStatus::NotDetermined) {
    bool granted = mediaType != kMediaTypeVideo || state.status == AuthorizationStatus::Authorized;
    lock.unlock();
    dispatch::MainQueue::shared()->async(
        [handler = std::move(handler), granted]() mutable { std::move(handler)(granted); });
    return;
  }
  state.prompts.push_back(std::move(handler));
  std::uint64_t generation = ++state.generation;
  lock.unlock();
  dispatch::MainQueue::shared()->after(
      std::chrono::duration_cast<base::Clock::Duration>(
          std::chrono::duration<double>(kPromptAnswerSeconds)),
      [generation] {
        auto& state = permission();
        bool granted;
        {
          base::MutexLock lock(state.mutex);
          // The reply is stale when a newer prompt bumped the generation or the handlers were
          // already answered. For example, with prompts at generations 1 and 2, the first timer
          // returns and the second answers both handlers.
          if (state.generation != generation || state.prompts.empty()) return;
          granted = state.answer;
          // The reply also decides the status, so later requests answer at once.
          state.status = granted ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
        }
        answerPrompts(granted);
      });
}

void CaptureDevice::setAuthorizationStatus(AuthorizationStatus status) {
  {
    auto& state = permission();
    base::MutexLock lock(state.mutex);
    state.status = status;
  }
  // NotDetermined leaves the queued handlers to their scheduled reply.
  if (status != AuthorizationStatus::NotDetermined) {
    answerPrompts(status == AuthorizationStatus::Authorized);
  }
}

void CaptureDevice::setAuthorizationAnswer(bool granted) {
  auto& state = permission();
  base::MutexLock lock(state.mutex);
  state.answer = granted;
}

}  // namespace av
