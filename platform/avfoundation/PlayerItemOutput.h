#pragma once

#include <memory>
#include <mutex>

#include "platform/base/Mutex.h"

namespace av {

class PlayerItem;

// What pulls media out of a player item (the device's AVPlayerItemOutput). An item holds its
// outputs; an output knows its item weakly. Thread-safe.
class PlayerItemOutput : public std::enable_shared_from_this<PlayerItemOutput> {
 public:
  virtual ~PlayerItemOutput() = default;

  // While set, a player layer showing the item shows nothing: the output's owner draws instead.
  bool suppressesPlayerRendering() const;
  void setSuppressesPlayerRendering(bool suppresses);

  // Internal to PlayerItem.
  virtual void attach(const std::shared_ptr<PlayerItem>& item);
  virtual void detach();
  // The item started or stopped playing, or moved.
  virtual void mediaDataChanged() {}

 protected:
  std::shared_ptr<PlayerItem> item() const;

  mutable base::Mutex outputMutex_;

 private:
  std::weak_ptr<PlayerItem> item_;
  bool suppresses_ = false;
};

}  // namespace av
