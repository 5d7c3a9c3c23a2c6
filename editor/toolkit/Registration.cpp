#include "editor/toolkit/Registration.h"

#include "editor/toolkit/JRCollectionViewCell.h"
#include "editor/toolkit/JRDataImageView.h"
#include "editor/toolkit/JRFilterBar.h"
#include "editor/toolkit/JRImageCollectionViewCell.h"
#include "editor/toolkit/JRStickerDisplayView.h"
#include "editor/toolkit/JRTitleCollectionViewCell.h"
#include "editor/toolkit/MZContextImageView.h"
#include "editor/toolkit/MZDataFilterImageView.h"
#include "editor/toolkit/MZFilterGifView.h"
#include "editor/toolkit/MZFilterImageView.h"
#include "editor/toolkit/MZFilterView.h"
#include "editor/toolkit/MZEditCollectionView.h"
#include "editor/toolkit/MZLView.h"
#include "editor/toolkit/MZStickerBar.h"
#include "editor/toolkit/MZStickerProgressView.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Registry.h"

namespace editor_toolkit {

namespace {

// The sticker and filter pickers, named in view dumps and found by class in page scripts.
void registerStickerClasses() {
  objc::ClassBuilder<MZEditCollectionView>("MZEditCollectionView").superclass("UIView").registerClass();
  objc::ClassBuilder<JRFilterBar>("JRFilterBar").superclass("UIView").registerClass();
  objc::ClassBuilder<JRFilterBarCell>("JRFilterBarCell").superclass("UICollectionViewCell").registerClass();
  objc::ClassBuilder<MZStickerBar>("MZStickerBar").superclass("UIView").registerClass();
  objc::ClassBuilder<JRStickerDisplayView>("JRStickerDisplayView").superclass("UIView").registerClass();
  objc::ClassBuilder<JRBaseCollectionViewCell>("JRBaseCollectionViewCell")
      .superclass("UICollectionViewCell")
      .registerClass();
  objc::ClassBuilder<JRCollectionViewCell>("JRCollectionViewCell").superclass("JRBaseCollectionViewCell").registerClass();
  objc::ClassBuilder<JRImageCollectionViewCell>("JRImageCollectionViewCell")
      .superclass("JRBaseCollectionViewCell")
      .registerClass();
  objc::ClassBuilder<JRTitleCollectionViewCell>("JRTitleCollectionViewCell")
      .superclass("JRBaseCollectionViewCell")
      .registerClass();
  objc::ClassBuilder<MZStickerProgressView>("MZStickerProgressView").superclass("UIView").registerClass();
  objc::ClassBuilder<JRDataImageView>("JRDataImageView").superclass("UIImageView").registerClass();
}

}  // namespace

void registerClasses() {
  if (objc::getClass("MZContextImageView")) return;
  objc::ClassBuilder<MZContextImageView>("MZContextImageView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZFilterImageView>("MZFilterImageView")
      .superclass("MZContextImageView")
      .registerClass();
  objc::ClassBuilder<MZFilterGifView>("MZFilterGifView").superclass("MZFilterImageView").registerClass();
  objc::ClassBuilder<MZDataFilterImageView>("MZDataFilterImageView")
      .superclass("MZFilterGifView")
      .registerClass();
  objc::ClassBuilder<MZLView>("MZLView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZFilterView>("MZFilterView").superclass("UIView").registerClass();
  registerStickerClasses();
}

}  // namespace editor_toolkit
