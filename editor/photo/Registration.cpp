#include "editor/photo/Registration.h"

#include "editor/photo/MZGridView.h"
#include "editor/photo/MZResizeControl.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Registry.h"

namespace editor_photo {

void registerClasses() {
  if (objc::getClass("MZResizeControl")) return;
  objc::ClassBuilder<MZResizeControl>("MZResizeControl").superclass("UIView").registerClass();
  objc::ClassBuilder<MZGridView>("MZGridView").superclass("UIView").registerClass();
  objc::ClassBuilder<MZSafeAreaMaskView>("MZSafeAreaMaskView").superclass("UIView").registerClass();
}

}  // namespace editor_photo
