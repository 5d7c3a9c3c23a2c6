/*
 * Builds the rounded card for a sheet and attaches a pan recogniser whose end decides whether the
 * presented controller is dismissed. The controller is captured weakly, so the gesture never keeps
 * it alive, and the swipe does nothing once it is gone.
 */
#include "platform/uikit/DropShadowView.h"

#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/ViewController.h"

namespace ui {
namespace {

// True when the controller or any controller below it in the child tree is modal in presentation,
// searched depth first; one such descendant is enough to block the swipe.
bool modalInPresentation(const ViewController& controller) {
  if (controller.isModalInPresentation()) return true;
  for (const auto& child : controller.childViewControllers()) {
    if (modalInPresentation(*child)) return true;
  }
  return false;
}

}  // namespace

DropShadowView::DropShadowView(const cg::Rect& frame) : View(frame) {
  setKitClassName("UIDropShadowView");
  layer()->setCornerRadius(10);
}

void DropShadowView::installDismissGesture(const std::shared_ptr<ViewController>& controller) {
  std::weak_ptr<ViewController> weak = controller;
  pan_ = std::make_shared<PanGestureRecognizer>([weak](GestureRecognizer& g) {
    // Only the end of the pan is acted on; Began and Changed updates pass through with no effect.
    if (g.state() != GestureRecognizerState::Ended) return;
    auto controller = weak.lock();
    View* view = g.rawView();
    if (!controller || !view || modalInPresentation(*controller)) return;
    auto& pan = static_cast<PanGestureRecognizer&>(g);
    // Both values are in the card's own coordinates, positive downward. With a card 600 tall,
    // ending 201 down dismisses, and so does any downward velocity above 1000 whatever the
    // distance.
    double down = pan.translationInView(view).y;
    double speed = pan.velocityInView(view).y;
    // A third of the way down, or a flick, takes the sheet away.
    if (down > view->bounds().height() / 3 || speed > 1000) {
      controller->dismissViewControllerAnimated(true);
    }
  });
  addGestureRecognizer(pan_);
}

}  // namespace ui
