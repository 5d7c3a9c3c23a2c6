/*
 * Hides the navigation bar, unanimated, while this crop-to-size editor appears and restores it
 * when the editor disappears, each time after the base editor's handling.
 */
#include "editor/photo/QNPhotoSizeEditController.h"

#include <typeinfo>

#include "platform/uikit/NavigationController.h"

void QNPhotoSizeEditController::viewWillAppear(bool animated) {
  MZPhotoEditingController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void QNPhotoSizeEditController::viewWillDisappear(bool animated) {
  MZPhotoEditingController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}
