/*
 * Tests for Object's associated values, description and className, and for the value boxes Number,
 * Array, Dictionary and Data. Associations are keyed by the address of a variable, not by its
 * contents, so two chars that both hold zero are different keys. Each association's policy decides
 * whether the owner holds the value strongly, weakly or as a copy. Tracked reports its destruction
 * through a flag, which is how the tests see when an owner lets go of a value.
 */
#include "platform/objc/Object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/objc/Array.h"
#include "platform/objc/Data.h"
#include "platform/objc/Dictionary.h"
#include "platform/objc/Null.h"
#include "platform/objc/Number.h"
#include "platform/objc/String.h"
#include "tests/platform/objc/TestClasses.h"

namespace {

using objc::AssociationPolicy;
using objc::Id;

// Records its own destruction.
class Tracked : public objc::Object {
 public:
  // The flag must outlive the object, since the destructor writes to it.
  explicit Tracked(bool* destroyed) : destroyed_(destroyed) {}
  ~Tracked() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

// A mutable value: copying makes a new object.
class Counter : public objc::Object {
 public:
  int value = 0;
  // The Copy policy stores what this returns, so later changes to the original do not reach the
  // stored value; for objc::String the test expects the same object back instead.
  Id copy() const override {
    auto copy = std::make_shared<Counter>();
    copy->value = value;
    return copy;
  }
};

// Both hold zero; only their addresses serve as keys.
const char kKey = 0;
const char kOtherKey = 0;

TEST(ObjectTest, AssociatedObjectsAreReleasedWithTheirOwner) {
  bool destroyed = false;
  auto owner = std::make_shared<Gadget>();
  {
    auto value = std::make_shared<Tracked>(&destroyed);
    // Retain keeps the value alive after the local shared_ptr goes out of scope.
    owner->setAssociatedObject(&kKey, value, AssociationPolicy::Retain);
  }
  EXPECT_FALSE(destroyed);
  EXPECT_NE(owner->associatedObject(&kKey), nullptr);
  EXPECT_EQ(owner->associatedObject(&kOtherKey), nullptr);
  // Dropping the last reference to the owner releases its retained associations.
  owner.reset();
  EXPECT_TRUE(destroyed);
}

TEST(ObjectTest, AssociationPoliciesHoldValuesAsAsked) {
  auto owner = std::make_shared<Gadget>();

  // Assign does not keep the value alive and never dangles.
  bool destroyed = false;
  auto weakValue = std::make_shared<Tracked>(&destroyed);
  // Assign holds the value weakly: once the last strong reference is gone, the association reads
  // as nil.
  owner->setAssociatedObject(&kKey, weakValue, AssociationPolicy::Assign);
  EXPECT_EQ(owner->associatedObject(&kKey), weakValue);
  weakValue.reset();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(owner->associatedObject(&kKey), nullptr);

  // Copy stores a copy of a mutable value, and the immutable value itself.
  auto counter = std::make_shared<Counter>();
  counter->value = 1;
  owner->setAssociatedObject(&kKey, counter, AssociationPolicy::Copy);
  // Changed after storing, so the stored copy must still hold 1.
  counter->value = 2;
  auto stored = std::dynamic_pointer_cast<Counter>(owner->associatedObject(&kKey));
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored, counter);
  EXPECT_EQ(stored->value, 1);
  auto text = std::make_shared<objc::String>("immutable");
  owner->setAssociatedObject(&kOtherKey, text, AssociationPolicy::Copy);
  EXPECT_EQ(owner->associatedObject(&kOtherKey), text);

  // Replacing releases the old value; nil removes the association.
  bool replaced = false;
  owner->setAssociatedObject(&kKey, std::make_shared<Tracked>(&replaced),
                             AssociationPolicy::Retain);
  // Storing counter under the same key releases the Tracked value, which sets `replaced`.
  owner->setAssociatedObject(&kKey, counter, AssociationPolicy::Retain);
  EXPECT_TRUE(replaced);
  owner->setAssociatedObject(&kKey, nullptr, AssociationPolicy::Retain);
  EXPECT_EQ(owner->associatedObject(&kKey), nullptr);

  // Clears every key, including kOtherKey, which still held the String.
  owner->removeAssociatedObjects();
  EXPECT_EQ(owner->associatedObject(&kOtherKey), nullptr);
}

TEST(ObjectTest, AnAssociatedValueMayUseItsOwnerWhileBeingReleased) {
  // The value's destructor runs outside the owner's lock, so it may use the owner.
  class TouchesOwner : public objc::Object {
   public:
    explicit TouchesOwner(std::shared_ptr<Gadget> owner) : owner_(std::move(owner)) {}
    ~TouchesOwner() override {
      // Re-enters the owner while the owner is releasing this value; the test finishes only if
      // that call does not block.
      owner_->setAssociatedObject(&kOtherKey, nullptr, AssociationPolicy::Retain);
    }

   private:
    std::shared_ptr<Gadget> owner_;
  };
  auto owner = std::make_shared<Gadget>();
  // The value holds the owner, so it is cleared explicitly below; otherwise the two would keep
  // each other alive.
  owner->setAssociatedObject(&kKey, std::make_shared<TouchesOwner>(owner),
                             AssociationPolicy::Retain);
  owner->setAssociatedObject(&kKey, nullptr, AssociationPolicy::Retain);
  EXPECT_EQ(owner->associatedObject(&kKey), nullptr);
}

TEST(ObjectTest, DescriptionsNameTheClass) {
  registerTestClasses();
  auto gadget = std::make_shared<Gadget>();
  // rfind at position 0 checks a prefix: the class name and then the address in hex.
  EXPECT_EQ(gadget->description().rfind("<Gadget: 0x", 0), 0u);
  EXPECT_EQ(objc::String("plain").description(), "plain");
  EXPECT_EQ(objc::Null::null()->description(), "<null>");
}

TEST(NumberTest, RemembersItsTypeAndConvertsLikeC) {
  struct Case {
    Id number;
    char type;
    std::string description;
  };
  // A long such as -8L is recorded as 'q', and a default Number is an int zero.
  const std::vector<Case> cases = {
      {std::make_shared<objc::Number>(true), 'B', "1"},
      {std::make_shared<objc::Number>('a'), 'c', "97"},
      {std::make_shared<objc::Number>(static_cast<unsigned char>(200)), 'C', "200"},
      {std::make_shared<objc::Number>(static_cast<short>(-3)), 's', "-3"},
      {std::make_shared<objc::Number>(static_cast<unsigned short>(3)), 'S', "3"},
      {std::make_shared<objc::Number>(-7), 'i', "-7"},
      {std::make_shared<objc::Number>(7u), 'I', "7"},
      {std::make_shared<objc::Number>(-8L), 'q', "-8"},
      {std::make_shared<objc::Number>(8ULL), 'Q', "8"},
      {std::make_shared<objc::Number>(0.5f), 'f', "0.5"},
      {std::make_shared<objc::Number>(0.1), 'd', "0.1"},
      {std::make_shared<objc::Number>(), 'i', "0"},
  };
  for (const Case& c : cases) {
    auto number = std::static_pointer_cast<objc::Number>(c.number);
    SCOPED_TRACE(c.description);
    EXPECT_EQ(number->objCType(), c.type);
    EXPECT_EQ(number->description(), c.description);
    EXPECT_EQ(number->className(), "NSNumber");
  }

  // Conversions truncate toward zero like a C cast, so 3.9 gives 3 and -1.5 gives -1; -1 read as
  // unsigned wraps to the maximum.
  EXPECT_EQ(objc::Number(3.9).longLongValue(), 3);
  EXPECT_EQ(objc::Number(-1.5).longLongValue(), -1);
  EXPECT_TRUE(objc::Number(0.25).boolValue());
  EXPECT_FALSE(objc::Number(0).boolValue());
  EXPECT_EQ(objc::Number(-1).unsignedLongLongValue(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(objc::Number(7).doubleValue(), 7.0);
  // Out of range is clamped instead of undefined.
  EXPECT_EQ(objc::Number(1e300).longLongValue(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(objc::Number(-1e300).longLongValue(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(objc::Number(1e300).unsignedLongLongValue(), std::numeric_limits<std::uint64_t>::max());
  // NaN converts to 0, and the largest uint64 clamps to the largest int64.
  EXPECT_EQ(objc::Number(std::nan("")).longLongValue(), 0);
  EXPECT_EQ(objc::Number(std::numeric_limits<std::uint64_t>::max()).longLongValue(),
            std::numeric_limits<std::int64_t>::max());
}

TEST(BoxTest, CollectionsNeverHoldNilAndAnswerNilOutOfRange) {
  // A nil element is stored as the Null singleton, so the count stays 2; index 2 is past the end
  // and gives nil.
  objc::Array array({std::make_shared<objc::String>("a"), nullptr});
  ASSERT_EQ(array.count(), 2u);
  EXPECT_EQ(array.objectAtIndex(1), objc::Null::null());
  EXPECT_EQ(array.objectAtIndex(2), nullptr);

  // A repeated key keeps its first position but takes the later value, 3, so two entries remain; a
  // nil value becomes Null.
  objc::Dictionary dictionary({{"first", std::make_shared<objc::Number>(1)},
                               {"second", nullptr},
                               {"first", std::make_shared<objc::Number>(3)}});
  ASSERT_EQ(dictionary.count(), 2u);
  EXPECT_EQ(dictionary.entries()[0].first, "first");
  EXPECT_EQ(
      std::static_pointer_cast<objc::Number>(dictionary.objectForKey("first"))->longLongValue(), 3);
  EXPECT_EQ(dictionary.objectForKey("second"), objc::Null::null());
  EXPECT_EQ(dictionary.objectForKey("missing"), nullptr);

  objc::Data data({1, 2, 3});
  EXPECT_EQ(data.length(), 3u);
}

}  // namespace
