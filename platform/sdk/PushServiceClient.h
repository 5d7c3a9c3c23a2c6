#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Json.h"

namespace dispatch {
class SerialQueue;
}

namespace sdk {

class PushServiceClientDelegate;

// Stand-in of the push service's client SDK. Started with the app's credentials, it registers
// once it has the device token (or nil after a failed registration): after a short delay on
// base::Clock it reports a client id made from the app id and the token. Payloads come from the
// simulation (hostapp, tests). Callbacks run on the client's own queue. Every call is recorded.
// One per process; any thread.
class PushServiceClient : public std::enable_shared_from_this<PushServiceClient> {
 public:
  static constexpr double kRegistrationDelaySeconds = 0.5;

  static std::shared_ptr<PushServiceClient> shared();

  void startSdkWithAppId(const std::optional<std::string>& appId,
                         const std::optional<std::string>& appKey,
                         const std::optional<std::string>& appSecret,
                         std::weak_ptr<PushServiceClientDelegate> delegate,
                         const Json& launchOptions);
  void runBackgroundEnable(bool enable);
  void lbsLocationEnable(bool enable, bool userVerify);
  // Empty until registered.
  std::string clientId() const;
  void registerDeviceTokenData(const std::optional<ns::Data>& token);
  void handleRemoteNotification(const Json& userInfo);
  void destroy();

  // Simulation: a payload from the service (UTF-8 text, a JSON object for a structured message).
  // False when the client is not started.
  bool receivePayload(const std::string& payload, bool offline);
  bool isStarted() const;
  // {"call": NAME, ...arguments} in order; credentials are recorded only as present or absent.
  std::vector<Json> recordedCalls() const;

  PushServiceClient();
  ~PushServiceClient();

 private:
  void record(Json call) REQUIRES(mutex_);

  mutable base::Mutex mutex_;
  std::shared_ptr<dispatch::SerialQueue> queue_;
  std::weak_ptr<PushServiceClientDelegate> delegate_ GUARDED_BY(mutex_);
  bool started_ GUARDED_BY(mutex_) = false;
  std::string appId_ GUARDED_BY(mutex_);
  std::string clientId_ GUARDED_BY(mutex_);
  int generation_ GUARDED_BY(mutex_) = 0;
  int messages_ GUARDED_BY(mutex_) = 0;
  std::vector<Json> calls_ GUARDED_BY(mutex_);
};

}  // namespace sdk
