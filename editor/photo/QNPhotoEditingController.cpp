/*
 * Hides the navigation bar without animation while this editor appears, and shows it again when it
 * disappears, each time after the base editor's own handling.
 */
#include "editor/photo/QNPhotoEditingController.h"

#include <typeinfo>

#include "platform/uikit/NavigationController.h"

// The gallery's and the camera's editors.

void QNPhotoEditingController::viewWillAppear(bool animated) {
  MZPhotoEditingController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void QNPhotoEditingController::viewWillDisappear(bool animated) {
  MZPhotoEditingController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}
