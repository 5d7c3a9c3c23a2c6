/*
 * Gives the camera's crop host a clear background and makes its view carry only the picker's view,
 * clearing earlier subviews first.
 */
#include "plugins/camera/PGEmptyBlackViewController.h"

#include <vector>

#include "platform/graphics/Color.h"
#include "platform/uikit/View.h"
#include "plugins/camera/PGImagePickerController.h"

void PGEmptyBlackViewController::viewDidLoad() {
  ui::NavigationController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::clearColor());
}

void PGEmptyBlackViewController::addImagePicker(
    const std::shared_ptr<PGImagePickerController>& picker) {
  // Iterates a copy, since removing a subview changes the live list.
  for (const auto& subview : std::vector(view()->subviews())) subview->removeFromSuperview();
  if (picker) view()->addSubview(picker->view());
}
