#include "editor/photo/Registration.h"

#include "editor/photo/MZClipToolbar.h"
#include "editor/photo/MZClippingView.h"
#include "editor/photo/MZEditingView.h"
#include "editor/photo/MZGridView.h"
#include "editor/photo/MZPhotoEditingController.h"
#include "editor/photo/MZZoomingView.h"
#include "editor/photo/SPDropMenu.h"
#include "editor/toolkit/MZBaseEditingController.h"
#include "editor/toolkit/MZDrawView.h"
#include "editor/toolkit/MZEasyNoticeBar.h"
#include "editor/toolkit/MZEditToolbar.h"
#include "editor/toolkit/MZPresentation.h"
#include "editor/toolkit/MZResizeControl.h"
#include "editor/toolkit/MZScrollView.h"
#include "editor/toolkit/Registration.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Registry.h"

namespace editor_photo {

void registerClasses() {
  // The object registry's reset takes the exchange away again; put it back each time.
  MZPresentation::installTracking();
  editor_toolkit::registerBrushClasses();
  if (objc::getClass("MZResizeControl")) return;
  objc::ClassBuilder<MZResizeControl>("MZResizeControl").superclass("UIView").registerClass();
  objc::ClassBuilder<MZGridView>("MZGridView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZDrawView>("MZDrawView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZScrollView>("MZScrollView").superclass("UIScrollView").registerClass();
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
  objc::ClassBuilder<MZEditToolbar>("MZEditToolbar").superclass("UIView").registerClass();
  objc::ClassBuilder<MZToolCollectionViewCell>("MZToolCollectionViewCell")
      .superclass("UICollectionViewCell")
      .registerClass();
  objc::ClassBuilder<MZToolCollectionItem>("MZToolCollectionItem").registerClass();
  objc::ClassBuilder<MZEasyNoticeBar>("MZEasyNoticeBar").superclass("UIView").registerClass();
  objc::ClassBuilder<MZSafeAreaMaskView>("MZSafeAreaMaskView").superclass("UIView").registerClass();
  objc::ClassBuilder<SPDropMainMenu>("SPDropMainMenu").superclass("UIView").registerClass();
  objc::ClassBuilder<SPBaseCollectionViewCell>("SPBaseCollectionViewCell")
      .superclass("UICollectionViewCell")
      .registerClass();
  objc::ClassBuilder<MZBaseEditingController>("MZBaseEditingController")
      .superclass("UIViewController")
      .factory([] { return std::make_shared<MZBaseEditingController>(); })
      .registerClass();
  // The gallery's pages open the editor by these names.
  objc::ClassBuilder<MZPhotoEditingController>("MZPhotoEditingController")
      .superclass("MZBaseEditingController")
      .registerClass();
  objc::ClassBuilder<QNPhotoEditingController>("QNPhotoEditingController")
      .superclass("MZPhotoEditingController")
      .registerClass();
  objc::ClassBuilder<QNPhotoSizeEditController>("QNPhotoSizeEditController")
      .superclass("MZPhotoEditingController")
      .registerClass();
}

}  // namespace editor_photo
