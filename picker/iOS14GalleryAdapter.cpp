#include "picker/iOS14GalleryAdapter.h"

#include "platform/photos/PhotoLibrary.h"

iOS14GalleryAdapter::~iOS14GalleryAdapter() {
  if (registered_) ph::PhotoLibrary::sharedPhotoLibrary()->unregisterChangeObserver(this);
}

void iOS14GalleryAdapter::adapatar() {
  auto library = ph::PhotoLibrary::sharedPhotoLibrary();
  library->registerChangeObserver(
      std::static_pointer_cast<ph::PhotoLibraryChangeObserver>(shared_from_this()));
  registered_ = true;
  status_ = ph::PhotoLibrary::authorizationStatusForAccessLevel(ph::AccessLevel::ReadWrite);
}

void iOS14GalleryAdapter::photoLibraryDidChange(const ph::Change& change) {
  std::function<void(const ph::Change&)> block;
  {
    std::lock_guard lock(mutex_);
    block = changeBlock_;
  }
  if (block) block(change);
}

void iOS14GalleryAdapter::setChangeBlock(std::function<void(const ph::Change&)> block) {
  std::lock_guard lock(mutex_);
  changeBlock_ = std::move(block);
}
