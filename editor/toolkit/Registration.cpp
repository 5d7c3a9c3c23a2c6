/*
 * Registers the toolkit's view classes under their names, each with the superclass it extends, in
 * two groups. registerClasses first runs registerEditingClasses, which reinstalls presentation
 * tracking and the brush classes on every call and then registers the editing chrome once; the
 * rest of the toolkit follows, also only once. Each group checks whether its first class already
 * exists and skips itself if so, which makes repeated calls cheap. Within a group, every
 * superclass that is a toolkit class is registered before the classes that name it.
 */
#include "editor/toolkit/Registration.h"

#include "editor/toolkit/JRCollectionViewCell.h"
#include "editor/toolkit/JRDataImageView.h"
#include "editor/toolkit/JRFilterBar.h"
#include "editor/toolkit/JRFilterBarCell.h"
#include "editor/toolkit/JRImageCollectionViewCell.h"
#include "editor/toolkit/JRPickColorView.h"
#include "editor/toolkit/JRStickerDisplayView.h"
#include "editor/toolkit/JRTitleCollectionViewCell.h"
#include "editor/toolkit/MZBaseEditingController.h"
#include "editor/toolkit/MZContextImageView.h"
#include "editor/toolkit/MZDataFilterImageView.h"
#include "editor/toolkit/MZDrawView.h"
#include "editor/toolkit/MZEasyNoticeBar.h"
#include "editor/toolkit/MZEditCollectionView.h"
#include "editor/toolkit/MZEditToolbar.h"
#include "editor/toolkit/MZFilterGifView.h"
#include "editor/toolkit/MZFilterImageView.h"
#include "editor/toolkit/MZFilterView.h"
#include "editor/toolkit/MZLView.h"
#include "editor/toolkit/MZMEGifView.h"
#include "editor/toolkit/MZMEVideoView.h"
#include "editor/toolkit/MZMovingContentView.h"
#include "editor/toolkit/MZMovingRemoveView.h"
#include "editor/toolkit/MZMovingView.h"
#include "editor/toolkit/MZPresentation.h"
#include "editor/toolkit/MZResizeControl.h"
#include "editor/toolkit/MZScrollView.h"
#include "editor/toolkit/MZStickerBar.h"
#include "editor/toolkit/MZStickerItem.h"
#include "editor/toolkit/MZStickerProgressView.h"
#include "editor/toolkit/MZStickerView.h"
#include "editor/toolkit/MZTextBar.h"
#include "editor/toolkit/MZTipsGuideView.h"
#include "editor/toolkit/MZToolCollectionItem.h"
#include "editor/toolkit/MZToolCollectionViewCell.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Registry.h"

namespace editor_toolkit {

namespace {

// The sticker and filter pickers, named in view dumps and found by class in page scripts.
void registerStickerClasses() {
  objc::ClassBuilder<MZEditCollectionView>("MZEditCollectionView")
      .superclass("UIView")
      .registerClass();
  objc::ClassBuilder<JRFilterBar>("JRFilterBar").superclass("UIView").registerClass();
  objc::ClassBuilder<JRFilterBarCell>("JRFilterBarCell")
      .superclass("UICollectionViewCell")
      .registerClass();
  objc::ClassBuilder<MZStickerBar>("MZStickerBar").superclass("UIView").registerClass();
  objc::ClassBuilder<JRStickerDisplayView>("JRStickerDisplayView")
      .superclass("UIView")
      .registerClass();
  // Comes ahead of the three cells below that name it as their superclass.
  objc::ClassBuilder<JRBaseCollectionViewCell>("JRBaseCollectionViewCell")
      .superclass("UICollectionViewCell")
      .registerClass();
  objc::ClassBuilder<JRCollectionViewCell>("JRCollectionViewCell")
      .superclass("JRBaseCollectionViewCell")
      .registerClass();
  objc::ClassBuilder<JRImageCollectionViewCell>("JRImageCollectionViewCell")
      .superclass("JRBaseCollectionViewCell")
      .registerClass();
  objc::ClassBuilder<JRTitleCollectionViewCell>("JRTitleCollectionViewCell")
      .superclass("JRBaseCollectionViewCell")
      .registerClass();
  objc::ClassBuilder<MZStickerProgressView>("MZStickerProgressView")
      .superclass("UIView")
      .registerClass();
  objc::ClassBuilder<JRDataImageView>("JRDataImageView").superclass("UIImageView").registerClass();
}

// The editing chrome both editors build on: toolbar, canvas, scroll view, resize control, notice
// bar and the base controller.
void registerEditingClasses() {
  // The object registry's reset takes the exchange away again; put it back each time.
  MZPresentation::installTracking();
  // Also before the guard, so the brush classes are present even when the rest was registered
  // earlier.
  registerBrushClasses();
  // MZResizeControl is the first class this group registers; finding it means an earlier call
  // already ran this group, so nothing below is registered twice.
  if (objc::getClass("MZResizeControl")) return;
  objc::ClassBuilder<MZResizeControl>("MZResizeControl").superclass("UIView").registerClass();
  objc::ClassBuilder<MZDrawView>("MZDrawView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZScrollView>("MZScrollView").superclass("UIScrollView").registerClass();
  objc::ClassBuilder<MZEditToolbar>("MZEditToolbar").superclass("UIView").registerClass();
  objc::ClassBuilder<MZToolCollectionViewCell>("MZToolCollectionViewCell")
      .superclass("UICollectionViewCell")
      .registerClass();
  // No superclass is named for the item, unlike the views around it.
  objc::ClassBuilder<MZToolCollectionItem>("MZToolCollectionItem").registerClass();
  objc::ClassBuilder<MZEasyNoticeBar>("MZEasyNoticeBar").superclass("UIView").registerClass();
  // One of three classes here given a factory, which returns a default-constructed controller.
  objc::ClassBuilder<MZBaseEditingController>("MZBaseEditingController")
      .superclass("UIViewController")
      .factory([] { return std::make_shared<MZBaseEditingController>(); })
      .registerClass();
}

}  // namespace

void registerClasses() {
  registerEditingClasses();
  // Guard for the second group, checked after the editing group so that group's per-call steps
  // still run.
  if (objc::getClass("MZContextImageView")) return;
  objc::ClassBuilder<MZContextImageView>("MZContextImageView").superclass("UIView").registerClass();
  // The filter views form a chain: MZDataFilterImageView extends MZFilterGifView, which extends
  // MZFilterImageView, which extends MZContextImageView; each is registered after its parent.
  objc::ClassBuilder<MZFilterImageView>("MZFilterImageView")
      .superclass("MZContextImageView")
      .registerClass();
  objc::ClassBuilder<MZFilterGifView>("MZFilterGifView")
      .superclass("MZFilterImageView")
      .registerClass();
  objc::ClassBuilder<MZDataFilterImageView>("MZDataFilterImageView")
      .superclass("MZFilterGifView")
      .registerClass();
  objc::ClassBuilder<MZLView>("MZLView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZFilterView>("MZFilterView").superclass("UIView").registerClass();
  // The factory builds the picker with an empty frame.
  objc::ClassBuilder<JRPickColorView>("JRPickColorView")
      .superclass("UIView")
      .factory([] { return std::make_shared<JRPickColorView>(cg::Rect{}); })
      .registerClass();
  // Its factory goes through MZTextBar::create with an empty argument instead of a constructor.
  objc::ClassBuilder<MZTextBar>("MZTextBar")
      .superclass("UIView")
      .factory([] { return MZTextBar::create({}); })
      .registerClass();
  // Runs inside the guarded part, so the sticker classes are registered only on the first call.
  registerStickerClasses();
  objc::ClassBuilder<MZMEGifView>("MZMEGifView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZMEVideoView>("MZMEVideoView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZTipsGuideView>("MZTipsGuideView").superclass("UIView").registerClass();
  // Names NSObject as its superclass explicitly, while MZToolCollectionItem names none.
  objc::ClassBuilder<MZStickerItem>("MZStickerItem").superclass("NSObject").registerClass();
  objc::ClassBuilder<MZStickerView>("MZStickerView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZMovingView>("MZMovingView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZMovingContentView>("MZMovingContentView")
      .superclass("UIView")
      .registerClass();
  objc::ClassBuilder<MZMovingRemoveView>("MZMovingRemoveView").superclass("UIView").registerClass();
}

}  // namespace editor_toolkit
