/*
 * Keeps one process-wide push client that appends every call to a JSON log under its mutex, and
 * whose start and destroy reset the started flag, app id, client id and delegate. Registering a
 * device token schedules work on the client's serial queue after kRegistrationDelaySeconds. That
 * work hashes "appId:hexToken" with MD5 into the client id and hands it to the delegate. A
 * generation counter, bumped by start and destroy, drops registrations that were scheduled
 * earlier. receivePayload numbers each message and delivers it to the delegate asynchronously on
 * the same queue.
 */
#include "platform/sdk/PushServiceClient.h"

#include <chrono>
#include <utility>

#include "platform/base/Clock.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Digest.h"
#include "platform/sdk/PushServiceClientDelegate.h"

namespace sdk {

namespace {

base::Mutex& slotMutex() {
  static base::Mutex mutex;
  return mutex;
}

// Kept past the end of main: its queue belongs to the dispatch statics.
std::shared_ptr<PushServiceClient>& slot() {
  // Allocated on the heap and never freed, so no static destructor runs for it at exit.
  static auto& client = *new std::shared_ptr<PushServiceClient>();
  // The reset hook is registered once, on the first call to slot().
  static const bool registered = [] {
    base::ProcessState::addResetHook("sdk.PushServiceClient", [] {
      std::shared_ptr<PushServiceClient> dropped;
      base::MutexLock lock(slotMutex());
      // The swap happens under the lock, but the old client is destroyed when `dropped` leaves
      // scope after the lock is released, so its destructor never runs holding slotMutex.
      dropped.swap(client);
    });
    return true;
  }();
  (void)registered;
  return client;
}

}  // namespace

std::shared_ptr<PushServiceClient> PushServiceClient::shared() {
  auto& client = slot();
  base::MutexLock lock(slotMutex());
  // Made lazily, so the first call after a process-state reset creates a fresh client.
  if (!client) client = std::make_shared<PushServiceClient>();
  return client;
}

PushServiceClient::PushServiceClient()
    : queue_(dispatch::SerialQueue::create("push.service.client")) {}
PushServiceClient::~PushServiceClient() = default;

void PushServiceClient::record(Json call) { calls_.push_back(std::move(call)); }

void PushServiceClient::startSdkWithAppId(const std::optional<std::string>& appId,
                                          const std::optional<std::string>& appKey,
                                          const std::optional<std::string>& appSecret,
                                          std::weak_ptr<PushServiceClientDelegate> delegate,
                                          const Json& launchOptions) {
  base::MutexLock lock(mutex_);
  // Only the presence of the key and secret is logged; a missing app id is logged as JSON null.
  record(Json{{"call", "start"},
              {"appId", appId ? Json(*appId) : Json()},
              {"hasAppKey", appKey.has_value()},
              {"hasAppSecret", appSecret.has_value()},
              {"launchOptions", launchOptions}});
  started_ = true;
  // A missing app id becomes empty, so the id source is then ":" followed by the token hex.
  appId_ = appId.value_or("");
  clientId_.clear();
  // Invalidates any registration scheduled under an earlier start.
  ++generation_;
  delegate_ = std::move(delegate);
}

void PushServiceClient::runBackgroundEnable(bool enable) {
  base::MutexLock lock(mutex_);
  record(Json{{"call", "runBackgroundEnable"}, {"enable", enable}});
}

void PushServiceClient::lbsLocationEnable(bool enable, bool userVerify) {
  base::MutexLock lock(mutex_);
  record(Json{{"call", "lbsLocationEnable"}, {"enable", enable}, {"userVerify", userVerify}});
}

std::string PushServiceClient::clientId() const {
  base::MutexLock lock(mutex_);
  return clientId_;
}

void PushServiceClient::registerDeviceTokenData(const std::optional<ns::Data>& token) {
  base::MutexLock lock(mutex_);
  // A nil token is logged as null; when started, it still schedules a registration using an empty
  // hex.
  const std::string hex = token ? ns::Digest::toHex(*token) : std::string();
  record(Json{{"call", "registerDeviceToken"}, {"token", token ? Json(hex) : Json()}});
  // Before start the token is only recorded.
  if (!started_) return;
  const int generation = generation_;
  // The block holds the client weakly, so a pending registration does not keep it alive and does
  // nothing once it is gone.
  std::weak_ptr<PushServiceClient> weak = weak_from_this();
  auto delay = std::chrono::duration_cast<base::Clock::Duration>(
      std::chrono::duration<double>(kRegistrationDelaySeconds));
  // The id is worked out when the registration lands, on the client's queue: a run that ends
  // sooner never sets up the crypto library for it.
  queue_->after(delay, [weak, idSource = appId_ + ":" + hex, generation] {
    auto self = weak.lock();
    if (!self) return;
    const std::string id = ns::Digest::hex(ns::Digest::Algorithm::kMD5, idSource);
    std::shared_ptr<PushServiceClientDelegate> delegate;
    {
      base::MutexLock lock(self->mutex_);
      // Example: a token registered at generation 1, then destroy bumps the counter to 2; when the
      // block runs, 1 != 2, so no id is set and the delegate hears nothing.
      if (!self->started_ || generation != self->generation_) return;
      self->clientId_ = id;
      delegate = self->delegate_.lock();
    }
    // The delegate is called outside the lock, so it may call back into the client.
    if (delegate) delegate->pushServiceDidRegisterClient(id);
  });
}

void PushServiceClient::handleRemoteNotification(const Json& userInfo) {
  base::MutexLock lock(mutex_);
  record(Json{{"call", "handleRemoteNotification"}, {"userInfo", userInfo}});
}

void PushServiceClient::destroy() {
  base::MutexLock lock(mutex_);
  record(Json{{"call", "destroy"}});
  started_ = false;
  clientId_.clear();
  ++generation_;
  delegate_.reset();
}

bool PushServiceClient::receivePayload(const std::string& payload, bool offline) {
  std::shared_ptr<PushServiceClientDelegate> delegate;
  std::string appId;
  int number = 0;
  {
    base::MutexLock lock(mutex_);
    if (!started_) return false;
    delegate = delegate_.lock();
    appId = appId_;
    // The counter starts the first payload at 1, giving "task-1" and "msg-1", and neither start
    // nor destroy resets it.
    number = ++messages_;
  }
  // Started but with no live delegate, the payload is counted and dropped, and the call still
  // returns true.
  if (!delegate) return true;
  ns::Data data(payload.begin(), payload.end());
  // The delegate is held weakly, so delivery is skipped if it goes away before the queue runs the
  // block.
  std::weak_ptr<PushServiceClientDelegate> weakDelegate = delegate;
  queue_->async([weakDelegate, data, offline, appId, number] {
    auto target = weakDelegate.lock();
    if (!target) return;
    target->pushServiceDidReceivePayloadData(data, "task-" + std::to_string(number),
                                             "msg-" + std::to_string(number), offline, appId);
  });
  return true;
}

bool PushServiceClient::isStarted() const {
  base::MutexLock lock(mutex_);
  return started_;
}

std::vector<Json> PushServiceClient::recordedCalls() const {
  base::MutexLock lock(mutex_);
  return calls_;
}

}  // namespace sdk
