#include "editor/toolkit/Registration.h"

#include "editor/toolkit/MZContextImageView.h"
#include "editor/toolkit/MZDataFilterImageView.h"
#include "editor/toolkit/MZFilterGifView.h"
#include "editor/toolkit/MZFilterImageView.h"
#include "editor/toolkit/MZFilterView.h"
#include "editor/toolkit/MZLView.h"
#include "editor/toolkit/MZMEGifView.h"
#include "editor/toolkit/MZMEVideoView.h"
#include "editor/toolkit/MZStickerItem.h"
#include "editor/toolkit/MZStickerView.h"
#include "editor/toolkit/MZTipsGuide.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Registry.h"

namespace editor_toolkit {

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
  objc::ClassBuilder<MZMEGifView>("MZMEGifView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZMEVideoView>("MZMEVideoView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZTipsGuideView>("MZTipsGuideView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZStickerItem>("MZStickerItem").superclass("NSObject").registerClass();
  objc::ClassBuilder<MZStickerView>("MZStickerView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZMovingView>("MZMovingView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZMovingContentView>("MZMovingContentView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZMovingRemoveView>("MZMovingRemoveView").superclass("UIView").registerClass();
}

}  // namespace editor_toolkit
