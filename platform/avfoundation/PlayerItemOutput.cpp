/*
 * Stores, under the output's own mutex, whether it hides the player layer and which item it
 * belongs to; the item is held weakly, so the output never keeps it alive.
 */
#include "platform/avfoundation/PlayerItemOutput.h"

namespace av {

bool PlayerItemOutput::suppressesPlayerRendering() const {
  base::MutexLock lock(outputMutex_);
  return suppresses_;
}

void PlayerItemOutput::setSuppressesPlayerRendering(bool suppresses) {
  base::MutexLock lock(outputMutex_);
  suppresses_ = suppresses;
}

void PlayerItemOutput::attach(const std::shared_ptr<PlayerItem>& item) {
  base::MutexLock lock(outputMutex_);
  item_ = item;
}

void PlayerItemOutput::detach() {
  base::MutexLock lock(outputMutex_);
  item_.reset();
}

// Answers nullptr once the item has been detached or destroyed.
std::shared_ptr<PlayerItem> PlayerItemOutput::item() const { return item_.lock(); }

}  // namespace av
