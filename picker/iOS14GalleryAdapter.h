#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/base/Mutex.h"
#include "platform/photos/PhotoLibraryChangeObserver.h"
#include "platform/photos/PhotosTypes.h"

namespace ph {
class PhotoLibrary;
}

// Lets the photo grid follow changes of the items limited access shows: observes the shared
// photo library once `adapatar` ran, keeps the read-write status of that moment, and hands every
// change to the block on the thread the library reports on. Unregisters when freed.
class iOS14GalleryAdapter : public ph::PhotoLibraryChangeObserver,
                            public std::enable_shared_from_this<iOS14GalleryAdapter> {
 public:
  ~iOS14GalleryAdapter();

  void adapatar();
  void photoLibraryDidChange(const ph::Change& change) override;

  // Not refreshed by later changes.
  ph::AuthorizationStatus status() const { return status_; }
  void setStatus(ph::AuthorizationStatus status) { status_ = status; }
  void setChangeBlock(std::function<void(const ph::Change&)> block);

 private:
  std::atomic<ph::AuthorizationStatus> status_{ph::AuthorizationStatus::NotDetermined};
  base::Mutex mutex_;
  std::function<void(const ph::Change&)> changeBlock_;
  std::weak_ptr<ph::PhotoLibrary> library_;
};
