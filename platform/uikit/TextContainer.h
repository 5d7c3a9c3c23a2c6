#pragma once

#include <memory>

#include "platform/graphics/Size.h"

namespace ui {

class LayoutManager;

// The region text is laid out in: its size and the padding at both ends of every line
// fragment. A text view whose width it tracks sets the width from its bounds. Main thread.
class TextContainer {
 public:
  // What a text view uses as the height of a container that grows with its text.
  static constexpr double kUnlimitedHeight = 10000000;

  explicit TextContainer(cg::Size size = {}) : size_(size) {}

  cg::Size size() const { return size_; }
  void setSize(cg::Size size);
  double lineFragmentPadding() const { return lineFragmentPadding_; }
  void setLineFragmentPadding(double padding);
  bool widthTracksTextView() const { return widthTracksTextView_; }
  void setWidthTracksTextView(bool value) { widthTracksTextView_ = value; }

  std::shared_ptr<LayoutManager> layoutManager() const { return layoutManager_.lock(); }

 private:
  friend class LayoutManager;
  void changed();

  cg::Size size_;
  double lineFragmentPadding_ = 5;
  bool widthTracksTextView_ = false;
  std::weak_ptr<LayoutManager> layoutManager_;
};

}  // namespace ui
