/*
 * A listener that a sticker page cell tells when a sticker is picked. Both methods do nothing by
 * default, so implementers override only what they need. The page cell calls the first once a
 * loaded sticker's data and thumbnail arrive, passing the sticker's row within the page.
 */
#pragma once

#include <memory>

#include "platform/foundation/Data.h"
#include "platform/objc/Object.h"

namespace ui {
class Image;
}

// Told of a picked sticker by a page cell.
class JRCollectionViewDelegate {
 public:
  virtual ~JRCollectionViewDelegate() = default;
  virtual void didSelectData_thumbnailImage_index(std::shared_ptr<const ns::Data> data,
                                                  std::shared_ptr<ui::Image> thumbnailImage,
                                                  long index) {
    (void)data;
    (void)thumbnailImage;
    (void)index;
  }
  virtual void didEndReloadData(objc::Id cell) { (void)cell; }
};
