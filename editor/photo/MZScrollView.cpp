/*
 * A scroll view with no indicators, no scroll-to-top and no automatic inset or indicator-inset
 * adjustment; touch cancellation is left to the base scroll view.
 */
#include "editor/photo/MZScrollView.h"

MZScrollView::MZScrollView(const cg::Rect& frame) : ui::ScrollView(frame) { mz_customInit(); }

void MZScrollView::mz_customInit() {
  setScrollsToTop(false);
  setShowsHorizontalScrollIndicator(false);
  setShowsVerticalScrollIndicator(false);
  setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  setAutomaticallyAdjustsScrollIndicatorInsets(false);
}

// Every touch is allowed to begin on the content, whatever the view or event.
bool MZScrollView::touchesShouldBegin(const ui::TouchSet&, const ui::Event*, ui::View*) {
  return true;
}

bool MZScrollView::touchesShouldCancelInContentView(ui::View* view) {
  return ui::ScrollView::touchesShouldCancelInContentView(view);
}
