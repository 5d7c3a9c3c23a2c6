/*
 * Registers the classes of every layer in a fixed order: UIKit, the runtime and its kit, the
 * editors, and the recorder module. The shell's own classes come next, then the orientation rule
 * is installed.
 */
#include "app/Registration.h"

#include "app/AppDelegate.h"
#include "app/Orient.h"
#include "app/QNAdSupport.h"
#include "editor/photo/Registration.h"
#include "editor/toolkit/Registration.h"
#include "editor/video/Registration.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/uikit/Registration.h"
#include "runtime/core/Registration.h"
#include "runtime/kit/Registration.h"
#include "runtime/media/PGRecord.h"

namespace app {

void registerClasses() {
  ui::registerClasses();
  runtime::registerClasses();
  runtime_kit::registerClasses();
  editor_toolkit::registerClasses();
  editor_photo::registerClasses();
  editor_video::registerClasses();
  // The app is packaged with the runtime's recorder module.
  PGRecord::registerClass();
  // AppDelegate is declared as a UIResponder subclass under that exact name.
  objc::ClassBuilder<AppDelegate>("AppDelegate").superclass("UIResponder").registerClass();
  // The class method is registered under the exact spelling the runtime looks up, so the name must
  // not be corrected.
  objc::ClassBuilder<QNAdSupport>("QNAdSupport")
      .classMethod("getIdfaIndentify", &QNAdSupport::getIdfaIndentify)
      .registerClass();
  Orient::install();
}

}  // namespace app
