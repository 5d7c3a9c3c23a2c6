#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/objc/Object.h"
#include "platform/uikit/CollectionViewCell.h"

namespace ui {
class Image;
}

// Base of the sticker and title cells: the data it shows, dropped on reuse. Main thread.
class JRBaseCollectionViewCell : public ui::CollectionViewCell {
 public:
  static std::string identifier() { return "JRBaseCollectionViewCell"; }
  using ui::CollectionViewCell::CollectionViewCell;

  const objc::Id& cellData() const { return cellData_; }
  virtual void setCellData(objc::Id data) { cellData_ = std::move(data); }
  void prepareForReuse() override;

 private:
  objc::Id cellData_;
};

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
