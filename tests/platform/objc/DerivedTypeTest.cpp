#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/objc/Class.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Send.h"

namespace {

class LookupBase : public objc::Object {
 public:
  int value() const { return 7; }
};
class LookupMiddle : public LookupBase {};
// Never registered: its objects take the nearest registered class.
class LookupLeaf : public LookupMiddle {};
class LookupLate : public LookupBase {};

TEST(DerivedTypeTest, ObjectsOfUnregisteredSubclassesTakeTheNearestRegisteredClass) {
  objc::ClassBuilder<LookupBase>("LookupBase").method("value", &LookupBase::value).registerClass();
  objc::ClassBuilder<LookupMiddle>("LookupMiddle").superclass("LookupBase").registerClass();

  auto leaf = std::make_shared<LookupLeaf>();
  EXPECT_EQ(leaf->className(), "LookupMiddle");
  EXPECT_TRUE(leaf->isKindOfClass(objc::getClass("LookupBase")));
  EXPECT_EQ(objc::send<int>(leaf, objc::sel("value")), 7);

  // A class registered later for the exact type wins from then on.
  auto late = std::make_shared<LookupLate>();
  EXPECT_EQ(late->className(), "LookupBase");
  objc::ClassBuilder<LookupLate>("LookupLate").superclass("LookupBase").registerClass();
  EXPECT_EQ(late->className(), "LookupLate");

  // Objects unrelated to any registered class stay plain objects.
  EXPECT_EQ(std::make_shared<objc::Object>()->className(), "NSObject");
}

}  // namespace
