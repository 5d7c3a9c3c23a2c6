/*
 * Registers the video editor's classes with the runtime by name, each under a named superclass.
 * Four of them also get a factory that builds one from an empty argument. Only the first class is
 * checked, so a second call returns at once. If that class is already present from elsewhere, none
 * of the others are registered here either. MZFilterVideoView is registered just before
 * MZDataFilterVideoView, which names it as superclass. MZScrollView, MZFilterImageView,
 * MZBaseEditingController and MZResizeControl are named as superclasses but not registered in this
 * function.
 */
#include "editor/video/Registration.h"

#include "editor/video/MZAssetExportSession.h"
#include "editor/video/MZAudioItem.h"
#include "editor/video/MZAudioTrackBar.h"
#include "editor/video/MZAudioTrackCell.h"
#include "editor/video/MZDataFilterVideoView.h"
#include "editor/video/MZFilterVideoExportSession.h"
#include "editor/video/MZFilterVideoView.h"
#include "editor/video/MZResizeImageControl.h"
#include "editor/video/MZVideoClipToolbar.h"
#include "editor/video/MZVideoClippingView.h"
#include "editor/video/MZVideoEdit.h"
#include "editor/video/MZVideoEditingController.h"
#include "editor/video/MZVideoEditingView.h"
#include "editor/video/MZVideoPlayer.h"
#include "editor/video/MZVideoTrimmerGridView.h"
#include "editor/video/MZVideoTrimmerView.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Registry.h"

namespace editor_video {

void registerClasses() {
  // Guards the whole batch on this one class existing.
  if (objc::getClass("MZAssetExportSession")) return;
  objc::ClassBuilder<MZAssetExportSession>("MZAssetExportSession")
      .superclass("NSObject")
      .registerClass();
  objc::ClassBuilder<MZFilterVideoExportSession>("MZFilterVideoExportSession")
      .superclass("NSObject")
      .registerClass();
  objc::ClassBuilder<MZVideoPlayer>("MZVideoPlayer").superclass("NSObject").registerClass();
  objc::ClassBuilder<MZVideoClipToolbar>("MZVideoClipToolbar").superclass("UIView").registerClass();
  // The factory calls create with a default-constructed argument; classes without one get no
  // factory here.
  objc::ClassBuilder<MZVideoClippingView>("MZVideoClippingView")
      .superclass("MZScrollView")
      .factory([] { return MZVideoClippingView::create({}); })
      .registerClass();
  objc::ClassBuilder<MZVideoEdit>("MZVideoEdit").superclass("NSObject").registerClass();
  objc::ClassBuilder<MZFilterVideoView>("MZFilterVideoView")
      .superclass("MZFilterImageView")
      .registerClass();
  // Relies on MZFilterVideoView having been registered just above.
  objc::ClassBuilder<MZDataFilterVideoView>("MZDataFilterVideoView")
      .superclass("MZFilterVideoView")
      .registerClass();
  objc::ClassBuilder<MZAudioItem>("MZAudioItem").superclass("NSObject").registerClass();
  objc::ClassBuilder<MZAudioTrackBar>("MZAudioTrackBar")
      .superclass("UIView")
      .factory([] { return MZAudioTrackBar::create({}); })
      .registerClass();
  objc::ClassBuilder<MZAudioTrackCell>("MZAudioTrackCell")
      .superclass("UITableViewCell")
      .registerClass();
  objc::ClassBuilder<MZVideoEditingView>("MZVideoEditingView")
      .superclass("UIView")
      .factory([] { return MZVideoEditingView::create({}); })
      .registerClass();
  objc::ClassBuilder<MZVideoEditingController>("MZVideoEditingController")
      .superclass("MZBaseEditingController")
      .registerClass();
  // Neither trimmer view is given a factory.
  objc::ClassBuilder<MZVideoTrimmerView>("MZVideoTrimmerView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZVideoTrimmerGridView>("MZVideoTrimmerGridView")
      .superclass("UIView")
      .registerClass();
  // Named as MZResizeControl's subclass, matching the C++ type used for the trimmer's end handles.
  objc::ClassBuilder<MZResizeImageControl>("MZResizeImageControl")
      .superclass("MZResizeControl")
      .registerClass();
}

}  // namespace editor_video
