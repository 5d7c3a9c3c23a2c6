/*
 * Stores a container's size and line padding, and tells its weakly held layout manager to redo
 * layout when either changes.
 */
#include "platform/uikit/TextContainer.h"

#include "platform/uikit/LayoutManager.h"

namespace ui {

void TextContainer::setSize(cg::Size size) {
  if (size == size_) return;
  size_ = size;
  changed();
}

void TextContainer::setLineFragmentPadding(double padding) {
  lineFragmentPadding_ = padding;
  changed();
}

void TextContainer::changed() {
  if (auto manager = layoutManager_.lock()) manager->invalidateLayout();
}

}  // namespace ui
