#pragma once

#include "platform/uikit/ScrollView.h"

// The scroll view under the editors' canvases and clipping views: no scroll-to-top, no
// indicators, no automatic insets. The two touch-arbitration methods are here so that
// subclasses override them. Main thread.
class MZScrollView : public ui::ScrollView {
 public:
  explicit MZScrollView(const cg::Rect& frame = {});

  bool touchesShouldBegin(const ui::TouchSet& touches, const ui::Event* event,
                          ui::View* contentView) override;
  bool touchesShouldCancelInContentView(ui::View* view) override;

 private:
  void mz_customInit();
};
