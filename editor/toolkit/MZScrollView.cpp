/*
 * A scroll view that hides both indicators, ignores scroll-to-top taps, and leaves its insets
 * unadjusted; the touch overrides keep the base behaviour.
 */
#include "editor/toolkit/MZScrollView.h"

MZScrollView::MZScrollView(const cg::Rect& frame) : ui::ScrollView(frame) { mz_customInit(); }

void MZScrollView::mz_customInit() {
  setScrollsToTop(false);
  setShowsHorizontalScrollIndicator(false);
  setShowsVerticalScrollIndicator(false);
  setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  // Content and indicator insets stay exactly as the caller sets them, since neither is adjusted
  // automatically.
  setAutomaticallyAdjustsScrollIndicatorInsets(false);
}

bool MZScrollView::touchesShouldBegin(const ui::TouchSet& touches, const ui::Event* event,
                                      ui::View* contentView) {
  return ui::ScrollView::touchesShouldBegin(touches, event, contentView);
}

bool MZScrollView::touchesShouldCancelInContentView(ui::View* view) {
  return ui::ScrollView::touchesShouldCancelInContentView(view);
}
