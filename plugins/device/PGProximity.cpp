/*
 * Reads the proximity sensor for pages, once or as a watch, and shares the device's monitoring
 * switch among all instances through one process-wide count of running watches. start adds an
 * observer and raises the count. stopWatch and the destructor remove the observer and lower the
 * count before releaseMonitoring, which disables monitoring only when the count is zero.
 */
#include "plugins/device/PGProximity.h"

#include <utility>

#include "platform/foundation/Json.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/uikit/Device.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/SLXPluginResult.h"

namespace {

// Answered as the error when enabling monitoring does not take, as on a device without the sensor.
constexpr long kNotSupported = -3;

// Watches running in all pages; the monitoring switch is the device's, shared by them all.
int& runningWatches() {
  static int count = 0;
  return count;
}

void watchEnded() {
  // Never goes below zero, so an extra end leaves the count at 0.
  if (runningWatches() > 0) --runningWatches();
}

}  // namespace

PGProximity::~PGProximity() {
  if (observer_) ns::NotificationCenter::defaultCenter().removeObserver(*observer_);
  // Only a running watch was counted. The count drops before the release, so this watch's own
  // count does not keep monitoring on.
  if (started_) {
    watchEnded();
    releaseMonitoring();
  }
}

long PGProximity::proximityValue() {
  // Near (true) gives 1 - 1 = 0; far gives 0 - 1 = -1.
  return (ui::Device::currentDevice()->proximityState() ? 1 : 0) - 1;
}

void PGProximity::releaseMonitoring() {
  if (runningWatches() > 0) return;
  ui::Device::currentDevice()->setProximityMonitoringEnabled(false);
}

void PGProximity::getCurrentProximity(const std::shared_ptr<PGMethod>& command) {
  if (!command || command->arguments().empty()) return;
  auto reply = command->takeCallback();
  if (!reply.isOpen()) return;
  auto device = ui::Device::currentDevice();
  // Enabling the switch and reading it back is the support test: the switch stays off without the
  // sensor.
  device->setProximityMonitoringEnabled(true);
  if (device->isProximityMonitoringEnabled()) {
    toSucessCallback(std::move(reply), proximityValue());
  } else {
    toErrorCallback(std::move(reply), kNotSupported);
  }
  releaseMonitoring();
}

void PGProximity::start(const std::shared_ptr<PGMethod>& command) {
  if (!command || command->arguments().empty()) return;
  Json callback = command->getArgumentAtIndex(0);
  if (!callback.is_string()) return;
  // Stored before the started check, so a second start while running replaces the callback and
  // adds no second observer or count.
  callBackID_ = callback.get<std::string>();
  if (started_) return;
  auto device = ui::Device::currentDevice();
  device->setProximityMonitoringEnabled(true);
  if (!device->isProximityMonitoringEnabled()) {
    releaseMonitoring();
    toErrorCallback(callBackID_, kNotSupported);
    callBackID_.clear();
    return;
  }
  // The observer holds only a weak pointer, so a notification that arrives after release does
  // nothing.
  std::weak_ptr<PGProximity> weak = std::dynamic_pointer_cast<PGProximity>(shared_from_this());
  observer_ = ns::NotificationCenter::defaultCenter().addObserver(
      ui::kDeviceProximityStateDidChangeNotification,
      [weak](const ns::Notification& notification) {
        if (auto self = weak.lock()) self->proximityChanged(notification);
      },
      this);
  started_ = true;
  ++runningWatches();
}

void PGProximity::proximityChanged(const ns::Notification&) {
  if (!started_ || callBackID_.empty()) return;
  toSucessCallback(callBackID_, proximityValue(), true);
}

void PGProximity::stop(const std::shared_ptr<PGMethod>&) { stopWatch(); }

void PGProximity::stopWatch() {
  // Stop, frame close and onDestroy can all reach this; only the first call ends the watch and
  // lowers the count.
  if (!started_) return;
  started_ = false;
  callBackID_.clear();
  if (observer_) ns::NotificationCenter::defaultCenter().removeObserver(*observer_);
  observer_.reset();
  watchEnded();
  releaseMonitoring();
}

void PGProximity::onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) {
  stopWatch();
  PGPlugin::onAppFrameWillClose(frame);
}

void PGProximity::onDestroy() { stopWatch(); }

// stop takes no callback.
std::optional<std::size_t> PGProximity::callbackArgumentIndex(const std::string& operation) const {
  if (operation == "stop") return std::nullopt;
  return 0;
}

void PGProximity::registerClass() {
  objc::ClassBuilder<PGProximity>("PGProximity")
      .superclass("PGPlugin")
      .method("getCurrentProximity:", &PGProximity::getCurrentProximity)
      .method("start:", &PGProximity::start)
      .method("stop:", &PGProximity::stop)
      .registerClass();
}
