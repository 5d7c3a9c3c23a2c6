/*
 * Registers the photo editor's view and controller classes by name with their superclasses, after
 * the toolkit's classes. A lookup of the first class registered here lets repeated calls return
 * early. Superclasses come before their subclasses wherever both are registered here.
 */
#include "editor/photo/Registration.h"

#include "editor/photo/MZClipToolbar.h"
#include "editor/photo/MZClippingView.h"
#include "editor/photo/MZEditingView.h"
#include "editor/photo/MZGridView.h"
#include "editor/photo/MZPhotoEditingController.h"
#include "editor/photo/MZSafeAreaMaskView.h"
#include "editor/photo/MZZoomingView.h"
#include "editor/photo/QNPhotoEditingController.h"
#include "editor/photo/QNPhotoSizeEditController.h"
#include "editor/photo/SPBaseCollectionViewCell.h"
#include "editor/photo/SPDropMainMenu.h"
#include "editor/toolkit/Registration.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Registry.h"

namespace editor_photo {

void registerClasses() {
  // The chrome the photo editor's views derive from comes first.
  editor_toolkit::registerClasses();
  // Finding MZGridView is taken to mean the whole set is already registered, so nothing after this
  // runs a second time.
  if (objc::getClass("MZGridView")) return;
  objc::ClassBuilder<MZGridView>("MZGridView").superclass("UIView").registerClass();
  // The two scroll-view subclasses get a factory that builds them through create; the other
  // classes are registered without one.
  objc::ClassBuilder<MZClippingView>("MZClippingView")
      .superclass("MZScrollView")
      .factory([] { return MZClippingView::create({}); })
      .registerClass();
  objc::ClassBuilder<MZZoomingView>("MZZoomingView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZEditingView>("MZEditingView")
      .superclass("MZScrollView")
      .factory([] { return MZEditingView::create({}); })
      .registerClass();
  objc::ClassBuilder<MZClipToolbar>("MZClipToolbar").superclass("UIView").registerClass();
  objc::ClassBuilder<MZSafeAreaMaskView>("MZSafeAreaMaskView").superclass("UIView").registerClass();
  objc::ClassBuilder<SPDropMainMenu>("SPDropMainMenu").superclass("UIView").registerClass();
  objc::ClassBuilder<SPBaseCollectionViewCell>("SPBaseCollectionViewCell")
      .superclass("UICollectionViewCell")
      .registerClass();
  // The gallery's pages open the editor by these names.
  objc::ClassBuilder<MZPhotoEditingController>("MZPhotoEditingController")
      .superclass("MZBaseEditingController")
      .registerClass();
  // Both editors name MZPhotoEditingController as superclass, so they are registered after it.
  objc::ClassBuilder<QNPhotoEditingController>("QNPhotoEditingController")
      .superclass("MZPhotoEditingController")
      .registerClass();
  objc::ClassBuilder<QNPhotoSizeEditController>("QNPhotoSizeEditController")
      .superclass("MZPhotoEditingController")
      .registerClass();
}

}  // namespace editor_photo
