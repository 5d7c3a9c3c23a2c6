#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "runtime/core/PGPlugin.h"

class PGMethod;

// The "Proximity" feature: the proximity state once (0 near, -1 far), or every change of it to
// the page's callback (kept) while a watch runs; -3 on a device without the sensor. The device's
// monitoring switch is shared: it is turned off only when no page's watch runs, so a one-shot
// query or another page's stop never ends a running watch. A watch ends on stop, when any frame
// of the plug-in's page closes, or on release. Main thread.
class PGProximity : public PGPlugin {
 public:
  static void registerClass();
  ~PGProximity() override;
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;

  void getCurrentProximity(const std::shared_ptr<PGMethod>& command);
  void start(const std::shared_ptr<PGMethod>& command);
  void stop(const std::shared_ptr<PGMethod>& command);
  void proximityChanged(const ns::Notification& notification);

  void onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) override;
  void onDestroy() override;

  bool started() const { return started_; }
  const std::string& callBackID() const { return callBackID_; }

 private:
  void stopWatch();
  // The device's state as pages see it: the state minus 1.
  static long proximityValue();
  // Turns monitoring off unless a watch runs.
  static void releaseMonitoring();

  bool started_ = false;
  std::string callBackID_;
  std::optional<ns::NotificationCenter::Token> observer_;
};
