#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/dispatch/Timer.h"

namespace ca {

// Calls its target once per frame of the screen, 60 times a second of the process clock (or
// the preferred rate below it), on the main queue, while it is added to the run loop, not paused
// and valid. It holds its target weakly and invalidates itself when the target is gone; the run
// loop holds the display link until it is invalidated. Main thread.
class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
 public:
  using Callback = std::function<void(DisplayLink&)>;
  static constexpr long kMaximumFramesPerSecond = 60;

  // Calls `selector` on `target` every frame.
  template <class T>
  static std::shared_ptr<DisplayLink> displayLinkWithTarget(const std::shared_ptr<T>& target,
                                                            void (T::*selector)(DisplayLink&)) {
    std::weak_ptr<T> weak = target;
    return create(weak, [weak, selector](DisplayLink& link) {
      if (auto t = weak.lock()) ((*t).*selector)(link);
    });
  }
  // Calls `callback` every frame while `target` lives.
  static std::shared_ptr<DisplayLink> create(std::weak_ptr<const void> target, Callback callback);

  // The main run loop starts calling (unless paused) and keeps the display link.
  void addToRunLoop();
  void removeFromRunLoop();
  // Stops for good and leaves the run loop.
  void invalidate();
  bool isValid() const { return valid_; }

  bool isPaused() const { return paused_; }
  void setPaused(bool paused);
  // 0 (the default) means the screen's rate.
  long preferredFramesPerSecond() const { return preferredFramesPerSecond_; }
  void setPreferredFramesPerSecond(long framesPerSecond);

  // Seconds of the process clock: when the last frame was called, when the next one is due,
  // and the time between frames.
  double timestamp() const { return timestamp_; }
  double targetTimestamp() const { return timestamp_ + duration(); }
  double duration() const;

  DisplayLink(std::weak_ptr<const void> target, Callback callback);

 private:
  void update();
  void fire();

  std::weak_ptr<const void> target_;
  Callback callback_;
  std::optional<dispatch::Timer> timer_;
  bool added_ = false;
  bool paused_ = false;
  bool valid_ = true;
  long preferredFramesPerSecond_ = 0;
  double timestamp_ = 0;
};

}  // namespace ca
