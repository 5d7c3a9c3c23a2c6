/*
 * Registers Gadget with its instance and class methods, each an Objective-C style selector bound
 * to a member function, and then Widget as Gadget's subclass with spin of its own. The order of
 * the selectors here is the order the registry's name lists report. The tests call this at the
 * start of each test and expect a repeat call to leave the registry as it was.
 */
#include "tests/platform/objc/TestClasses.h"

#include "platform/objc/ClassBuilder.h"

void registerTestClasses() {
  objc::ClassBuilder<Gadget>("Gadget")
      .method("count", &Gadget::count)
      .method("setCount:", &Gadget::setCount)
      .method("total:", &Gadget::total)
      .method("scaledBy:", &Gadget::scaledBy)
      .method("isEnabled", &Gadget::isEnabled)
      .method("setEnabled:", &Gadget::setEnabled)
      .method("child", &Gadget::child)
      .method("setChild:", &Gadget::setChild)
      .method("twin", &Gadget::twin)
      .method("setTwin:", &Gadget::setTwin)
      .method("frame", &Gadget::frame)
      .method("setFrame:", &Gadget::setFrame)
      .method("moveByX:y:", &Gadget::moveBy)
      .method("packed", &Gadget::packed)
      .method("title", &Gadget::title)
      .method("setTitle:", &Gadget::setTitle)
      .method("label", &Gadget::label)
      .method("setLabel:", &Gadget::setLabel)
      .method("notify:", &Gadget::notify)
      .method("adderFor:", &Gadget::adderFor)
      .classMethod("authorizationStatus", &Gadget::authorizationStatus)
      .classMethod("gadgetWithCount:", &Gadget::gadgetWithCount)
      .classMethod("unitRect", &Gadget::unitRect)
      .registerClass();
  // Widget names its superclass by name, and Gadget is registered just above.
  objc::ClassBuilder<Widget>("Widget")
      .superclass("Gadget")
      .method("spin", &Widget::spin)
      .registerClass();
}
