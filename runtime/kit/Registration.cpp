/*
 * Declares the image slider as an Objective-C class under PGNativeView and maps the native view
 * type "ImageSlider" to a factory that builds one from its styles.
 */
#include "runtime/kit/Registration.h"

#include "platform/objc/ClassBuilder.h"
#include "runtime/kit/PGNativeImageSliderView.h"

namespace runtime_kit {

void registerClasses() {
  objc::ClassBuilder<PGNativeImageSliderView>("PGNativeImageSliderView")
      .superclass("PGNativeView")
      .registerClass();
  PGNativeView::registerViewType("ImageSlider", [](const Json& styles) {
    return PGNativeImageSliderView::initWithOptions(styles);
  });
}

}  // namespace runtime_kit
