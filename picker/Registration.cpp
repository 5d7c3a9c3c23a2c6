/*
 * Registers each of the picker's controllers, cells and views with the runtime under a class name
 * and the name of its superclass, with one ClassBuilder chain per type ending in registerClass.
 * Pages derive from UIViewController, the root page from UINavigationController, list cells from
 * the table cell class and grid and preview cells from the collection cell class.
 */
#include "picker/Registration.h"

#include "picker/DZKVPhotoTitleView.h"
#include "picker/QNKVAddCollectionViewCell.h"
#include "picker/QNKVAlbumCell.h"
#include "picker/QNKVAlbumPickerController.h"
#include "picker/QNKVAssetCameraCell.h"
#include "picker/QNKVAssetCell.h"
#include "picker/QNKVAssetPreviewCell.h"
#include "picker/QNKVCollectionView.h"
#include "picker/QNKVGifPhotoPreviewController.h"
#include "picker/QNKVGifPreviewCell.h"
#include "picker/QNKVImagePickerController.h"
#include "picker/QNKVPhotoPickerController.h"
#include "picker/QNKVPhotoPreviewCell.h"
#include "picker/QNKVPhotoPreviewController.h"
#include "picker/QNKVPhotoPreviewView.h"
#include "picker/QNKVProgressView.h"
#include "picker/QNKVVideoPlayerController.h"
#include "picker/QNKVVideoPreviewCell.h"
#include "picker/QNUIViewControllerHUD.h"
#include "platform/objc/ClassBuilder.h"

namespace picker {

// By name, so view-tree dumps and finds name the picker's pages and views.
void registerClasses() {
  using objc::ClassBuilder;
  // Each chain names the C++ type, the class name it goes by and its superclass. The name string
  // and the type must stay in step, because nothing here checks one against the other.
  ClassBuilder<QNKVImagePickerController>("QNKVImagePickerController")
      .superclass("UINavigationController")
      .registerClass();
  ClassBuilder<QNKVAlbumPickerController>("QNKVAlbumPickerController")
      .superclass("UIViewController")
      .registerClass();
  ClassBuilder<QNKVPhotoPickerController>("QNKVPhotoPickerController")
      .superclass("UIViewController")
      .registerClass();
  // The only table cell here; every other cell derives from the collection cell class or from a
  // cell registered in this function.
  ClassBuilder<QNKVAlbumCell>("QNKVAlbumCell").superclass("UITableViewCell").registerClass();
  ClassBuilder<QNKVAssetCell>("QNKVAssetCell").superclass("UICollectionViewCell").registerClass();
  ClassBuilder<QNKVAssetCameraCell>("QNKVAssetCameraCell")
      .superclass("UICollectionViewCell")
      .registerClass();
  ClassBuilder<QNKVAddCollectionViewCell>("QNKVAddCollectionViewCell")
      .superclass("UICollectionViewCell")
      .registerClass();
  // A view with a name of its own prefix, registered the same way as the others.
  ClassBuilder<DZKVPhotoTitleView>("DZKVPhotoTitleView").superclass("UIView").registerClass();
  ClassBuilder<QNKVCollectionView>("QNKVCollectionView")
      .superclass("UICollectionView")
      .registerClass();
  ClassBuilder<QNKVProgressView>("QNKVProgressView").superclass("UIView").registerClass();
  ClassBuilder<QNKVPhotoPreviewView>("QNKVPhotoPreviewView").superclass("UIView").registerClass();
  // Registered ahead of the photo, video and GIF preview cells, which name it as their superclass;
  // keep it before them when reordering.
  ClassBuilder<QNKVAssetPreviewCell>("QNKVAssetPreviewCell")
      .superclass("UICollectionViewCell")
      .registerClass();
  // These three name a picker class as superclass rather than a UIKit one, so the chain forms a
  // two-level hierarchy.
  ClassBuilder<QNKVPhotoPreviewCell>("QNKVPhotoPreviewCell")
      .superclass("QNKVAssetPreviewCell")
      .registerClass();
  ClassBuilder<QNKVVideoPreviewCell>("QNKVVideoPreviewCell")
      .superclass("QNKVAssetPreviewCell")
      .registerClass();
  ClassBuilder<QNKVGifPreviewCell>("QNKVGifPreviewCell")
      .superclass("QNKVAssetPreviewCell")
      .registerClass();
  ClassBuilder<QNKVPhotoPreviewController>("QNKVPhotoPreviewController")
      .superclass("UIViewController")
      .registerClass();
  ClassBuilder<QNKVGifPhotoPreviewController>("QNKVGifPhotoPreviewController")
      .superclass("UIViewController")
      .registerClass();
  ClassBuilder<QNKVVideoPlayerController>("QNKVVideoPlayerController")
      .superclass("UIViewController")
      .registerClass();
  // The HUD controller gets a runtime class like any page, so a subclass of it is found under this
  // name.
  ClassBuilder<QNUIViewControllerHUD>("QNUIViewControllerHUD")
      .superclass("UIViewController")
      .registerClass();
}

}  // namespace picker
