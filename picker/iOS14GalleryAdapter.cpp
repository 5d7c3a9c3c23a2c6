/*
 * Registers the adapter with the shared photo library and snapshots the read-write status. Each
 * change is forwarded to the block set last, which is read under the mutex.
 */
#include "picker/iOS14GalleryAdapter.h"

#include "platform/photos/PhotoLibrary.h"

iOS14GalleryAdapter::~iOS14GalleryAdapter() {
  // Held weakly: a picker page still alive at process exit may outlive the shared library.
  if (auto library = library_.lock()) library->unregisterChangeObserver(this);
}

// shared_from_this needs the adapter to be owned by a shared_ptr before this runs.
void iOS14GalleryAdapter::adapatar() {
  auto library = ph::PhotoLibrary::sharedPhotoLibrary();
  library->registerChangeObserver(
      std::static_pointer_cast<ph::PhotoLibraryChangeObserver>(shared_from_this()));
  library_ = library;
  status_ = ph::PhotoLibrary::authorizationStatusForAccessLevel(ph::AccessLevel::ReadWrite);
}

void iOS14GalleryAdapter::photoLibraryDidChange(const ph::Change& change) {
  std::function<void(const ph::Change&)> block;
  {
    base::MutexLock lock(mutex_);
    // Copied under the lock and run outside it, so a block that calls setChangeBlock does not run
    // while mutex_ is held.
    block = changeBlock_;
  }
  if (block) block(change);
}

void iOS14GalleryAdapter::setChangeBlock(std::function<void(const ph::Change&)> block) {
  base::MutexLock lock(mutex_);
  changeBlock_ = std::move(block);
}
