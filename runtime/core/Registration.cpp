/*
 * Registers the runtime's classes with the object registry under their names, giving two of them a
 * named superclass. It then adds the runtime's resource folder so imageNamed can find its images,
 * such as menu icons given by resource name.
 */
#include "runtime/core/Registration.h"

#include "platform/graphics/UIImage.h"
#include "platform/objc/ClassBuilder.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGNativeView.h"
#include "runtime/core/PGObject.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXNView.h"

namespace runtime {

void registerClasses() {
  objc::ClassBuilder<PGPlugin>("PGPlugin").registerClass();
  objc::ClassBuilder<PGObject>("PGObject").registerClass();
  objc::ClassBuilder<PGMethod>("PGMethod").registerClass();
  objc::ClassBuilder<SLXCoreAppFrame>("SLXCoreAppFrame").registerClass();
  objc::ClassBuilder<PGNativeView>("PGNativeView").registerClass();
  // This registration comes after PGNativeView, just as NBox's comes after SLXNView, so each named
  // superclass is registered ahead of its subclass.
  objc::ClassBuilder<PGNativeNavigationbar>("PGNativeNavigationbar")
      .superclass("PGNativeView")
      .registerClass();
  objc::ClassBuilder<PGNVInputControl>("PGNVInputControl").registerClass();
  objc::ClassBuilder<SLXNView>("SLXNView").registerClass();
  objc::ClassBuilder<omvi::core::NBox>("omvi::core::NBox").superclass("SLXNView").registerClass();
  // The runtime's resource bundles ("SolluxApi.bundle") for imageNamed.
  ui::Image::addResourceFolder(OMVI_RUNTIME_RESOURCES);
}

}  // namespace runtime
