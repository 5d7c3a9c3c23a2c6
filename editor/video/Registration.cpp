#include "editor/video/Registration.h"

#include "editor/video/MZAssetExportSession.h"
#include "editor/video/MZFilterVideoExportSession.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Registry.h"

namespace editor_video {

void registerClasses() {
  if (objc::getClass("MZAssetExportSession")) return;
  objc::ClassBuilder<MZAssetExportSession>("MZAssetExportSession").superclass("NSObject").registerClass();
  objc::ClassBuilder<MZFilterVideoExportSession>("MZFilterVideoExportSession")
      .superclass("NSObject")
      .registerClass();
}

}  // namespace editor_video
