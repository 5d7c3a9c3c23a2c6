#pragma once

#include <memory>
#include <optional>

#include "platform/avfoundation/PixelBuffer.h"
#include "platform/avfoundation/PlayerItemOutput.h"
#include "platform/avfoundation/Time.h"
#include "platform/foundation/JsonFwd.h"

namespace dispatch {
class Queue;
}

namespace av {

class PlayerItemVideoOutput;

// Hears from a video output on its delegate queue.
class PlayerItemOutputPullDelegate {
 public:
  virtual ~PlayerItemOutputPullDelegate() = default;
  // New frames are about to come, after a request for this notice.
  virtual void outputMediaDataWillChange(PlayerItemVideoOutput& output) { (void)output; }
};

// The frames of an item's first video track as pixel buffers (the device's
// AVPlayerItemVideoOutput): stored size, not turned, in the pixel format the attributes name
// ("PixelFormatType"; '420v' when none), converted with libswscale. The item time for a host
// time (seconds of the process clock, as display links give) follows the item's position and
// its player's rate. Thread-safe.
class PlayerItemVideoOutput : public PlayerItemOutput {
 public:
  static std::shared_ptr<PlayerItemVideoOutput> create(const Json* pixelBufferAttributes);
  explicit PlayerItemVideoOutput(PixelFormat format);
  ~PlayerItemVideoOutput() override;

  PixelFormat pixelFormat() const { return format_; }

  // The delegate is held weakly; its calls go to `queue`.
  void setDelegate(std::weak_ptr<PlayerItemOutputPullDelegate> delegate,
                   std::shared_ptr<dispatch::Queue> queue);
  std::shared_ptr<PlayerItemOutputPullDelegate> delegate() const;
  std::shared_ptr<dispatch::Queue> delegateQueue() const;

  // The delegate hears once that frames will change: as soon as the item plays or moves (at
  // once when it plays now), `interval` seconds ahead of the change at most.
  void requestNotificationOfMediaDataChangeWithAdvanceInterval(double interval);
  double advanceInterval() const;

  // The process clock's seconds now, the host time base.
  static double currentHostTime();
  Time itemTimeForHostTime(double hostTime) const;
  // Whether the frame showing at `itemTime` is one not copied yet.
  bool hasNewPixelBufferForItemTime(Time itemTime);
  // The frame showing at `itemTime`; nullptr without an item or a frame. `displayTime` gets the
  // frame's own time.
  PixelBufferRef copyPixelBufferForItemTime(Time itemTime, Time* displayTime = nullptr);

  void attach(const std::shared_ptr<PlayerItem>& item) override;
  void detach() override;
  void mediaDataChanged() override;

 private:
  struct Frames;
  // Moves the decoder to the frame showing at `seconds`; false without one.
  bool advanceLocked(double seconds);
  void postWillChangeLocked();

  const PixelFormat format_;
  std::weak_ptr<PlayerItemOutputPullDelegate> delegate_;
  std::shared_ptr<dispatch::Queue> queue_;
  bool noticeRequested_ = false;
  double advanceInterval_ = 0;
  std::unique_ptr<Frames> frames_;
  std::optional<double> lastCopied_;
};

}  // namespace av
