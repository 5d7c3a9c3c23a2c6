#include "app/Registration.h"

#include "app/AppDelegate.h"
#include "app/Orient.h"
#include "app/QNAdSupport.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/uikit/Registration.h"
#include "runtime/core/Registration.h"

namespace app {

void registerClasses() {
  ui::registerClasses();
  runtime::registerClasses();
  objc::ClassBuilder<AppDelegate>("AppDelegate").superclass("UIResponder").registerClass();
  objc::ClassBuilder<QNAdSupport>("QNAdSupport")
      .classMethod("getIdfaIndentify", &QNAdSupport::getIdfaIndentify)
      .registerClass();
  Orient::install();
}

}  // namespace app
