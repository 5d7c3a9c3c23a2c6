/*
 * On reuse, drops the shown data after the base class's reset.
 */
#include "editor/toolkit/JRBaseCollectionViewCell.h"

void JRBaseCollectionViewCell::prepareForReuse() {
  ui::CollectionViewCell::prepareForReuse();
  cellData_.reset();
}
