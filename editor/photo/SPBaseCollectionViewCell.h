#pragma once

#include <string>

#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/CollectionViewDataSource.h"
#include "platform/uikit/CollectionViewDelegate.h"

// The row cell; it shows its item's row view.
class SPBaseCollectionViewCell : public ui::CollectionViewCell {
 public:
  using ui::CollectionViewCell::CollectionViewCell;
  static std::string identifier() { return "SPBaseCollectionViewCell"; }
};
