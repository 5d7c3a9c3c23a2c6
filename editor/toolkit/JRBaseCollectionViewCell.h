#pragma once

#include <memory>
#include <string>

#include "platform/objc/Object.h"
#include "platform/uikit/CollectionViewCell.h"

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
