/*
 * Tests for EncodedType, which parses one type encoding into its kind code, size, alignment, name
 * and members, and for MethodSignature, which splits a method's encoding into a return type and a
 * list of argument types. Tables of encodings give the expected result of each parse. parse
 * returns an empty optional for anything that is not exactly one supported type, including input
 * nested too deeply to handle. isCompatible on either type asks whether two values share a buffer
 * layout: member labels and class hints are ignored, but structure names, signedness and widths
 * count.
 */
#include "platform/objc/MethodSignature.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/objc/EncodedType.h"
#include "platform/objc/Object.h"

namespace {

// One expected parse: the encoding, its kind code, and the size and alignment it must report with
// 8-byte pointers.
struct TypeCase {
  std::string text;
  char code;
  std::size_t size;
  std::size_t alignment;
};

TEST(EncodedTypeTest, SizesAndAlignmentsOfEveryKind) {
  // An object slot holds an objc::Id, so its size is that of objc::Id in this build rather than a
  // fixed pointer size.
  const std::size_t idSize = sizeof(objc::Id);
  // 'l' and 'L' are 4 bytes and void is size 0 with alignment 1; qualifiers such as r, n and V are
  // skipped. Layout example: "{V=dc}" puts the double at 0 and the char at 8, then pads 9 up to
  // 16. In "{Nested=c{Inner=cs}}", Inner (alignment 2, size 4) starts at 2, giving 6. In
  // "{A=[3c]i}", the int follows three chars at offset 4, giving 8. A union "(Either=id)" takes
  // its largest member, 8.
  const std::vector<TypeCase> cases = {
      {"c", 'c', 1, 1},
      {"C", 'C', 1, 1},
      {"B", 'B', 1, 1},
      {"s", 's', 2, 2},
      {"S", 'S', 2, 2},
      {"i", 'i', 4, 4},
      {"I", 'I', 4, 4},
      {"l", 'l', 4, 4},
      {"L", 'L', 4, 4},
      {"q", 'q', 8, 8},
      {"Q", 'Q', 8, 8},
      {"f", 'f', 4, 4},
      {"d", 'd', 8, 8},
      {"v", 'v', 0, 1},
      {"*", '*', 8, 8},
      {"#", '#', 8, 8},
      {":", ':', 8, 8},
      {"^i", '^', 8, 8},
      {"^v", '^', 8, 8},
      {"^?", '^', 8, 8},
      {"^{__CFString}", '^', 8, 8},
      {"^{OpaqueJSValue=}", '^', 8, 8},
      {"@", '@', idSize, 8},
      {"@\"NSString\"", '@', idSize, 8},
      {"@?", '@', idSize, 8},
      {"@?<v@?@B>", '@', idSize, 8},
      {"{CGPoint=dd}", '{', 16, 8},
      {"{CGRect={CGPoint=dd}{CGSize=dd}}", '{', 32, 8},
      {"{CGRect=\"origin\"{CGPoint=\"x\"d\"y\"d}\"size\"{CGSize=\"width\"d\"height\"d}}", '{', 32,
       8},
      // A char then an int: the int is aligned to 4.
      {"{S=ci}", '{', 8, 4},
      // Tail padding up to the largest alignment, as the C compiler lays it out.
      {"{T=ic}", '{', 8, 4},
      {"{U=cs}", '{', 4, 2},
      {"{V=dc}", '{', 16, 8},
      {"{Empty=}", '{', 0, 1},
      {"{Nested=c{Inner=cs}}", '{', 6, 2},
      {"{WithPointer=c^{Node=i^{Node}}}", '{', 16, 8},
      {"[4i]", '[', 16, 4},
      {"{A=[3c]i}", '{', 8, 4},
      {"(Either=id)", '(', 8, 8},
      {"(Small=cs)", '(', 2, 2},
      {"rn*", '*', 8, 8},
      {"Vv", 'v', 0, 1},
  };
  // Each case parses on its own; SCOPED_TRACE labels any failure with the encoding that caused it.
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto type = objc::EncodedType::parse(c.text);
    ASSERT_TRUE(type.has_value());
    EXPECT_EQ(type->code(), c.code);
    EXPECT_EQ(type->size(), c.size);
    EXPECT_EQ(type->alignment(), c.alignment);
  }
}

TEST(EncodedTypeTest, StructuresKeepTheirNamesMembersAndBlocksAreMarked) {
  auto rect = objc::EncodedType::parse("{CGRect={CGPoint=dd}{CGSize=dd}}");
  ASSERT_TRUE(rect.has_value());
  EXPECT_TRUE(rect->isStructure());
  EXPECT_EQ(rect->name(), "CGRect");
  ASSERT_EQ(rect->members().size(), 2u);
  EXPECT_EQ(rect->members()[0].name(), "CGPoint");
  // A member keeps its own complete encoding, so it can be parsed or compared by itself.
  EXPECT_EQ(rect->members()[0].encoding(), "{CGPoint=dd}");
  EXPECT_EQ(rect->members()[1].name(), "CGSize");
  EXPECT_EQ(rect->members()[1].members().size(), 2u);
  EXPECT_EQ(rect->encoding(), "{CGRect={CGPoint=dd}{CGSize=dd}}");

  auto qualified = objc::EncodedType::parse("r^{CGPoint=dd}");
  ASSERT_TRUE(qualified.has_value());
  // The qualifier r is dropped from encoding(), and a pointer's members list holds the type it
  // points to.
  EXPECT_EQ(qualified->encoding(), "^{CGPoint=dd}");
  EXPECT_EQ(qualified->members().at(0).name(), "CGPoint");

  EXPECT_TRUE(objc::EncodedType::parse("@?")->isBlock());
  EXPECT_FALSE(objc::EncodedType::parse("@")->isBlock());
  // count is the number of elements in an array type.
  EXPECT_EQ(objc::EncodedType::parse("[4i]")->count(), 4u);
}

TEST(EncodedTypeTest, RefusesWhatIsNotOneSupportedType) {
  // Refused: empty or unknown text, unbalanced braces, arrays with no count or too large a count,
  // a bare pointer, a structure value with no member list, a bit field, an object inside a
  // structure, void as a member, unterminated hints, and two types where one is wanted.
  for (const char* text :
       {"", "x", "{S=ci", "{S=ci}}", "[i]", "[4i", "^", "{Opaque}", "?", "{HasObject=@}", "b4",
        "{S=v}", "@\"Unterminated", "@?<v@?", "[99999999999i]", "[1048577c]", "ii"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(objc::EncodedType::parse(text).has_value());
  }
}

TEST(EncodedTypeTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  std::string deep;
  // 10000 pointer levels and 5000 nested structures must make parse report failure rather than
  // recurse that deep.
  for (int i = 0; i < 10000; ++i) deep += "^";
  deep += "i";
  EXPECT_FALSE(objc::EncodedType::parse(deep).has_value());
  std::string nested;
  for (int i = 0; i < 5000; ++i) nested += "{S=";
  nested += "i";
  for (int i = 0; i < 5000; ++i) nested += "}";
  EXPECT_FALSE(objc::EncodedType::parse(nested).has_value());
}

TEST(EncodedTypeTest, CompatibilityFollowsTheBufferLayout) {
  auto type = [](const char* text) { return *objc::EncodedType::parse(text); };
  // Object types are compatible whatever class or block hint they carry, since each is one Id
  // slot.
  EXPECT_TRUE(type("@").isCompatible(type("@\"NSString\"")));
  EXPECT_TRUE(type("@").isCompatible(type("@?")));
  EXPECT_TRUE(type("{CGPoint=dd}").isCompatible(type("{CGPoint=\"x\"d\"y\"d}")));
  // Identical member layouts with different structure names are not compatible.
  EXPECT_FALSE(type("{CGPoint=dd}").isCompatible(type("{CGSize=dd}")));
  EXPECT_FALSE(type("i").isCompatible(type("q")));
  EXPECT_FALSE(type("q").isCompatible(type("Q")));
  EXPECT_FALSE(type("@").isCompatible(type("#")));
  // Any two pointers are compatible, whatever they point to.
  EXPECT_TRUE(type("^i").isCompatible(type("^{CGPoint=dd}")));
}

TEST(MethodSignatureTest, ParsesReturnAndArgumentsSkippingOffsetsAndQualifiers) {
  struct Case {
    std::string types;
    std::string returnType;
    std::vector<std::string> arguments;
  };
  // The offset digits are skipped, including a negative one, and the qualifiers r and V are
  // dropped, while typeEncoding keeps the text as given. In "v@?@B" the block is argument 0 in
  // place of self.
  const std::vector<Case> cases = {
      {"v@:", "v", {"@", ":"}},
      {"v24@0:8@16", "v", {"@", ":", "@"}},
      {"B@:q", "B", {"@", ":", "q"}},
      {"{CGRect={CGPoint=dd}{CGSize=dd}}@:", "{CGRect={CGPoint=dd}{CGSize=dd}}", {"@", ":"}},
      {"v56@0:8{CGRect={CGPoint=dd}{CGSize=dd}}16@48",
       "v",
       {"@", ":", "{CGRect={CGPoint=dd}{CGSize=dd}}", "@"}},
      {"r*16@0:8", "*", {"@", ":"}},
      {"Vv20@0:8i16", "v", {"@", ":", "i"}},
      {"v-8@0:8", "v", {"@", ":"}},
      {"v32@0:8@\"NSString\"16@?<v@?B>24", "v", {"@", ":", "@\"NSString\"", "@?<v@?B>"}},
      {"v@?@B", "v", {"@?", "@", "B"}},
      {"v@:^{OpaqueJSValue=}n^i", "v", {"@", ":", "^{OpaqueJSValue=}", "^i"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types);
    auto signature = objc::MethodSignature::parse(c.types);
    ASSERT_TRUE(signature.has_value());
    EXPECT_EQ(signature->typeEncoding(), c.types);
    EXPECT_EQ(signature->returnType().encoding(), c.returnType);
    ASSERT_EQ(signature->numberOfArguments(), c.arguments.size());
    for (std::size_t i = 0; i < c.arguments.size(); ++i) {
      EXPECT_EQ(signature->argumentType(i).encoding(), c.arguments[i]) << "argument " << i;
    }
  }
  // The return length of a CGRect return is its full 32-byte size.
  EXPECT_EQ(
      objc::MethodSignature::parse("{CGRect={CGPoint=dd}{CGSize=dd}}@:")->methodReturnLength(),
      32u);
}

TEST(MethodSignatureTest, RefusesVoidArgumentsOpaqueValuesAndGarbage) {
  // Refused: empty text, void as an argument, an opaque structure passed by value, an unknown type
  // code, characters left over after the last argument, and an unterminated structure.
  for (const char* types : {"", "v@:v", "v@:{CGPath}", "v@:?", "z@:", "v@:i!", "{S=i"}) {
    SCOPED_TRACE(types);
    EXPECT_FALSE(objc::MethodSignature::parse(types).has_value());
  }
}

TEST(MethodSignatureTest, CompatibleOnlyWithTheSameLayout) {
  auto parse = [](const char* types) { return *objc::MethodSignature::parse(types); };
  // Offsets and class hints do not matter, but the argument count, each argument's width and the
  // return type do.
  EXPECT_TRUE(parse("v@:@").isCompatible(parse("v24@0:8@\"NSString\"16")));
  EXPECT_FALSE(parse("v@:@").isCompatible(parse("v@:@@")));
  EXPECT_FALSE(parse("v@:q").isCompatible(parse("v@:i")));
  EXPECT_FALSE(parse("i@:").isCompatible(parse("v@:")));
}

}  // namespace
