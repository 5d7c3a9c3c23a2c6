/*
 * Tests PGFFIArgument, which lays out object values as raw native argument bytes for libffi calls.
 * The tests cover its one-character type table (size, alignment, ffi_type) and how an argument
 * sizes its storage for its role (plain, return value, pointer, out argument). They also check how
 * from() writes numbers, booleans, strings, objects and selectors, with saturation and wrap-around
 * rules, how offsets align and advance, and how structure encodings are split and sized. Scratch
 * buffers are prefilled with 0xAA, so any byte written past a type's width shows up.
 */
#include "plugins/invocation/PGFFIArgument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Registration.h"
#include "platform/objc/EncodedType.h"
#include "platform/objc/Number.h"
#include "platform/objc/Selector.h"
#include "platform/objc/String.h"

namespace {

using objc::Id;

// Wrap a double or a string as runtime objects to feed into from().
Id idNumber(double value) { return std::make_shared<objc::Number>(value); }
Id idText(const std::string& value) { return std::make_shared<objc::String>(value); }

// Reads the first sizeof(T) bytes through memcpy, so the vector's data needs no particular
// alignment for T.
template <class T>
T storedValue(const std::vector<unsigned char>& buffer) {
  T value;
  std::memcpy(&value, buffer.data(), sizeof value);
  return value;
}

// Unknown codes ('x', '{', '\0') give −1 for size and alignment and a null ffi_type. 'v' has size
// 1 but alignment −1, and 'B' maps to a signed 8-bit type.
TEST(PGFFIArgumentTest, TypeTableGivesSizesAlignmentsAndLibffiTypes) {
  struct Row {
    char code;
    long size;
    long alignment;
    ffi_type* type;
  };
  const Row rows[] = {
      {'c', 1, 1, &ffi_type_sint8},   {'B', 1, 1, &ffi_type_sint8},
      {'C', 1, 1, &ffi_type_uint8},   {'s', 2, 2, &ffi_type_sint16},
      {'S', 2, 2, &ffi_type_uint16},  {'i', 4, 4, &ffi_type_sint32},
      {'I', 4, 4, &ffi_type_uint32},  {'l', 8, 8, &ffi_type_sint64},
      {'L', 8, 8, &ffi_type_uint64},  {'q', 8, 8, &ffi_type_sint64},
      {'Q', 8, 8, &ffi_type_uint64},  {'f', 4, 4, &ffi_type_float},
      {'d', 8, 8, &ffi_type_double},  {'@', 8, 8, &ffi_type_pointer},
      {'#', 8, 8, &ffi_type_pointer}, {':', 8, 8, &ffi_type_pointer},
      {'*', 8, 8, &ffi_type_pointer}, {'^', 8, 8, &ffi_type_pointer},
      {'v', 1, -1, &ffi_type_void},   {'x', -1, -1, nullptr},
      {'{', -1, -1, nullptr},         {'\0', -1, -1, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("type ") + row.code);
    EXPECT_EQ(PGFFIArgument::sizeOfTypeEncoding(row.code), row.size);
    EXPECT_EQ(PGFFIArgument::alignmentOfTypeEncoding(row.code), row.alignment);
    EXPECT_EQ(PGFFIArgument::ffi_typeForTypeEncoding(row.code), row.type);
    // 'v' and the unknown codes are left out of the libffi size comparison.
    if (row.type && row.code != 'v') {
      // The libffi description agrees with the table's size.
      EXPECT_EQ(static_cast<long>(row.type->size), row.size);
    }
  }
}

// A refused encoding leaves the argument with no type, no storage and no ffi_type, and it is
// reported on stderr.
TEST(PGFFIArgumentTest, SettingAnUnknownTypeIsRefusedAndLogged) {
  PGFFIArgument argument;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(argument.setTypeEncoding('x'));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Bad type encoding x"), std::string::npos);
  EXPECT_EQ(argument.typeEncoding(), 0);
  EXPECT_EQ(argument.ptr(), nullptr);
  EXPECT_EQ(argument.ffi_type(), nullptr);

  testing::internal::CaptureStderr();
  // With no type set, allocateStorage logs and still allocates nothing.
  argument.allocateStorage();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("No type encoding set in"),
            std::string::npos);
  EXPECT_EQ(argument.ptr(), nullptr);
}

// Storage size depends on role. A plain 'c' gets 1 byte, and its storage is the value buffer
// itself. A return value of type 's' gets 8 bytes, since libffi writes small integral returns into
// a full-word buffer.
TEST(PGFFIArgumentTest, StorageFollowsTheTypeAndItsRole) {
  PGFFIArgument small;
  ASSERT_TRUE(small.setTypeEncoding('c'));
  EXPECT_EQ(small.storageSize(), 1u);
  EXPECT_EQ(small.storage(), small.ptr());
  EXPECT_EQ(small.ffi_type(), &ffi_type_sint8);

  PGFFIArgument returned;
  returned.setIsReturnValue(true);
  ASSERT_TRUE(returned.setTypeEncoding('s'));
  EXPECT_EQ(returned.storageSize(), 8u);

  // The size table has no structures: a structure is passed by pointer.
  PGFFIArgument structure;
  structure.setStructureTypeEncoding("{CGRect={CGPoint=dd}{CGSize=dd}}");
  testing::internal::CaptureStderr();
  // '{' is refused even after a structure encoding is set; stderr is captured only to keep the log
  // out of the output.
  EXPECT_FALSE(structure.setTypeEncoding('{'));
  testing::internal::GetCapturedStderr();
  PGFFIArgument pointer;
  ASSERT_TRUE(pointer.setTypeEncoding('^'));
  // The pointee encoding does not change the libffi type, which stays ffi_type_pointer.
  pointer.setPointerTypeEncoding("^{CGRect={CGPoint=dd}{CGSize=dd}}");
  EXPECT_EQ(pointer.ffi_type(), &ffi_type_pointer);
  EXPECT_EQ(pointer.storage(), pointer.ptr());

  PGFFIArgument out;
  out.setIsOutArgument(true);
  ASSERT_TRUE(out.setTypeEncoding('i'));
  EXPECT_NE(out.storage(), out.ptr()) << "an out argument is passed by the address of its buffer";
  // For an out argument, storage holds the address of the value buffer.
  EXPECT_EQ(*static_cast<void**>(out.storage()), out.ptr());

  // cleanUp releases the buffer and sets the storage size back to 0.
  out.cleanUp();
  EXPECT_EQ(out.ptr(), nullptr);
  EXPECT_EQ(out.storageSize(), 0u);
}

// Worked cases: 300 as 'c' is 300 − 256 = 44, 70000 as 's' is 4464, and NaN gives 0. ±1e30 clamps
// to the 64-bit limits for both 'q' and 'l', since the table gives 'l' 8 bytes.
TEST(PGFFIArgumentTest, NumbersAreTruncatedTowardZeroAndNarrowedToTheirWidth) {
  std::vector<unsigned char> buffer(16);
  struct Row {
    double value;
    char code;
    std::int64_t expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Row rows[] = {
      {3.9, 'i', 3},
      {-1.5, 'i', -1},
      {300, 'c', 44},
      {-1, 'c', -1},
      {70000, 's', 70000 - 65536},
      {nan, 'i', 0},
      {1e30, 'q', std::numeric_limits<std::int64_t>::max()},
      {-1e30, 'q', std::numeric_limits<std::int64_t>::min()},
      {-1e30, 'l', std::numeric_limits<std::int64_t>::min()},
      {nan, 'q', 0},
      {12345678901.0, 'q', 12345678901},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("type ") + row.code + " value " + std::to_string(row.value));
    // Refilled for each row, so an earlier row's bytes cannot hide an under-write.
    std::fill(buffer.begin(), buffer.end(), 0xAA);
    ASSERT_TRUE(PGFFIArgument::from(idNumber(row.value), row.code, "", buffer.data()));
    switch (row.code) {
      case 'c':
        EXPECT_EQ(storedValue<std::int8_t>(buffer), row.expected);
        EXPECT_EQ(buffer[1], 0xAA) << "only the type's width is written";
        break;
      case 's':
        EXPECT_EQ(storedValue<std::int16_t>(buffer), row.expected);
        break;
      case 'i':
        EXPECT_EQ(storedValue<std::int32_t>(buffer), row.expected);
        EXPECT_EQ(buffer[4], 0xAA);
        break;
      default:
        EXPECT_EQ(storedValue<std::int64_t>(buffer), row.expected);
    }
  }
}

TEST(PGFFIArgumentTest, UnsignedAndFloatingConversionsStayDefined) {
  std::vector<unsigned char> buffer(16);
  // Negative values wrap for unsigned types (−1 gives 255 for 'C' and 2^64−1 for 'Q'), but 1e20
  // for 'L' clamps at the maximum. 4294967303 as 'I' keeps only the low 32 bits, giving 7.
  ASSERT_TRUE(PGFFIArgument::from(idNumber(-1), 'C', "", buffer.data()));
  EXPECT_EQ(storedValue<std::uint8_t>(buffer), 255);
  ASSERT_TRUE(PGFFIArgument::from(idNumber(-1), 'Q', "", buffer.data()));
  EXPECT_EQ(storedValue<std::uint64_t>(buffer), std::numeric_limits<std::uint64_t>::max());
  ASSERT_TRUE(PGFFIArgument::from(idNumber(1e20), 'L', "", buffer.data()));
  EXPECT_EQ(storedValue<std::uint64_t>(buffer), std::numeric_limits<std::uint64_t>::max());
  ASSERT_TRUE(PGFFIArgument::from(idNumber(4294967296.0 + 7), 'I', "", buffer.data()));
  EXPECT_EQ(storedValue<std::uint32_t>(buffer), 7u);
  // A double too large for float becomes infinity rather than being refused.
  ASSERT_TRUE(PGFFIArgument::from(idNumber(1e300), 'f', "", buffer.data()));
  EXPECT_TRUE(std::isinf(storedValue<float>(buffer)));
  ASSERT_TRUE(PGFFIArgument::from(idNumber(2.5), 'f', "", buffer.data()));
  EXPECT_EQ(storedValue<float>(buffer), 2.5f);
  ASSERT_TRUE(PGFFIArgument::from(idNumber(-0.25), 'd', "", buffer.data()));
  EXPECT_EQ(storedValue<double>(buffer), -0.25);
  // A null value is written as zero and still counts as success.
  ASSERT_TRUE(PGFFIArgument::from(nullptr, 'd', "", buffer.data()));
  EXPECT_EQ(storedValue<double>(buffer), 0.0);
}

TEST(PGFFIArgumentTest, BooleansObjectsStringsAndSelectorsAreWritten) {
  // Called before the rows, which include string values.
  ns::registerClasses();
  std::vector<unsigned char> buffer(16);
  const struct {
    Id value;
    unsigned char expected;
  } booleans[] = {
      {idNumber(0), 0}, {idNumber(2), 1}, {idText("YES"), 1}, {idText("no"), 0}, {nullptr, 0}};
  for (const auto& row : booleans) {
    buffer[0] = 0xAA;
    ASSERT_TRUE(PGFFIArgument::from(row.value, 'B', "", buffer.data()));
    EXPECT_EQ(buffer[0], row.expected);
  }
  // A string read as a number, as the device's value would be.
  ASSERT_TRUE(PGFFIArgument::from(idText(" 42.7xyz"), 'i', "", buffer.data()));
  EXPECT_EQ(storedValue<std::int32_t>(buffer), 42);

  Id object = idText("hello");
  ASSERT_TRUE(PGFFIArgument::from(object, '@', "", buffer.data()));
  // '@' stores the object's own address, and '*' stores a pointer to the string's characters. A
  // number for '*' is refused.
  EXPECT_EQ(storedValue<const void*>(buffer), object.get());
  ASSERT_TRUE(PGFFIArgument::from(object, '*', "", buffer.data()));
  EXPECT_STREQ(storedValue<const char*>(buffer), "hello");
  EXPECT_FALSE(PGFFIArgument::from(idNumber(1), '*', "", buffer.data()));
  // A string passed for ':' becomes the selector with that name.
  ASSERT_TRUE(PGFFIArgument::from(idText("setTitle:"), ':', "", buffer.data()));
  EXPECT_EQ(storedValue<objc::Selector>(buffer), objc::sel("setTitle:"));
}

TEST(PGFFIArgumentTest, OnlyScriptValuePointersAreWrittenAsNull) {
  std::vector<unsigned char> buffer(16, 0xAA);
  // Only the "^{OpaqueJSValue=}" pointer encoding is accepted, and it is written as null.
  EXPECT_TRUE(PGFFIArgument::from(idNumber(1), '^', "^{OpaqueJSValue=}", buffer.data()));
  EXPECT_EQ(storedValue<const void*>(buffer), nullptr);
  std::fill(buffer.begin(), buffer.end(), 0xAA);
  EXPECT_FALSE(PGFFIArgument::from(idNumber(1), '^', "^i", buffer.data()));
  EXPECT_FALSE(PGFFIArgument::from(idNumber(1), '{', "{CGPoint=dd}", buffer.data()));
  EXPECT_FALSE(PGFFIArgument::from(idNumber(1), 'v', "", buffer.data()));
  // Refused pointer, structure and void conversions leave the buffer untouched.
  EXPECT_EQ(buffer[0], 0xAA);
}

// The Id goes out of scope before the read, so the character pointer is still valid only if the
// argument keeps its value alive.
TEST(PGFFIArgumentTest, ArgumentKeepsTheValueItPointsTo) {
  PGFFIArgument argument;
  ASSERT_TRUE(argument.setTypeEncoding('*'));
  {
    Id value = idText("kept alive");
    ASSERT_TRUE(argument.fromValue(value));
  }
  EXPECT_STREQ(*static_cast<const char* const*>(argument.ptr()), "kept alive");
}

// alignPtr rounds up to the type's alignment (1 with 'i' gives 4, 9 with 'l' gives 16). advancePtr
// adds only the size without aligning (3 with 'd' gives 11). 'v' advances by 1 without aligning,
// and 'x' changes nothing.
TEST(PGFFIArgumentTest, OffsetsAlignAndAdvanceByTheTable) {
  const struct {
    std::size_t offset;
    char code;
    std::size_t aligned;
    std::size_t advanced;
  } rows[] = {{1, 'i', 4, 5}, {4, 'i', 4, 8}, {3, 'd', 8, 11}, {5, 'c', 5, 6},
              {3, 'v', 3, 4}, {3, 'x', 3, 3}, {9, 'l', 16, 17}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("type ") + row.code);
    std::size_t offset = row.offset;
    PGFFIArgument::alignPtr(offset, row.code);
    EXPECT_EQ(offset, row.aligned);
    offset = row.offset;
    PGFFIArgument::advancePtr(offset, row.code);
    EXPECT_EQ(offset, row.advanced);
  }
}

// Nested structures flatten into their members. A pointer of any depth becomes one "^" with its
// pointee skipped, and quoted member names are dropped. parsed counts the characters consumed up
// to the closing brace, e.g. 5 for "{S=i}tail".
TEST(PGFFIArgumentTest, StructureEncodingsGiveTheirMembers) {
  const struct {
    std::string encoding;
    std::vector<std::string> members;
    std::size_t parsed;
  } rows[] = {
      {"{CGPoint=dd}", {"d", "d"}, 12},
      {"{CGRect={CGPoint=dd}{CGSize=dd}}", {"d", "d", "d", "d"}, 32},
      {"{Node=i^{Node}c}", {"i", "^", "c"}, 16},
      {"{Pair=^^{Inner=ii}q}", {"^", "q"}, 20},
      {"{Named=\"x\"d\"y\"f}", {"d", "f"}, 16},
      {"{S=i}tail", {"i"}, 5},
      {"{?=ci}", {"c", "i"}, 6},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.encoding);
    std::size_t parsed = 0;
    auto members = PGFFIArgument::typeEncodingsFromStructureTypeEncoding(row.encoding, &parsed);
    ASSERT_TRUE(members);
    EXPECT_EQ(*members, row.members);
    EXPECT_EQ(parsed, row.parsed);
  }
  // An unterminated structure at any depth yields no result and logs the encoding.
  for (const std::string broken : {"{S=ii", "{A={B=i}", "{S=^{T=i"}) {
    SCOPED_TRACE(broken);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PGFFIArgument::typeEncodingsFromStructureTypeEncoding(broken));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Could not parse structure type encodings for " + broken),
              std::string::npos);
  }
}

// Expected sizes come from sizeof on matching C++ structures, so padding follows the compiler. In
// "{Union=c(U=id)}" the union takes 8 bytes aligned to 8, giving 16. Opaque, empty, void-member,
// unknown-member, unterminated and non-structure encodings give −1.
TEST(PGFFIArgumentTest, StructureSizesFollowTheCompilersLayout) {
  struct CharInt {
    char c;
    int i;
  };
  struct IntChar {
    int i;
    char c;
  };
  struct Nested {
    char c;
    CharInt inner;
  };
  struct WithPointer {
    char c;
    void* p;
  };
  struct WithArray {
    char c[3];
    int i;
  };
  const struct {
    std::string encoding;
    long size;
  } rows[] = {
      {"{Pair=dd}", 16},
      {"{CharInt=ci}", static_cast<long>(sizeof(CharInt))},
      {"{IntChar=ic}", static_cast<long>(sizeof(IntChar))},
      {"{Nested=c{CharInt=ci}}", static_cast<long>(sizeof(Nested))},
      {"{CGRect={CGPoint=dd}{CGSize=dd}}", 32},
      {"{WithPointer=c^{CGPoint=dd}}", static_cast<long>(sizeof(WithPointer))},
      {"{WithArray=[3c]i}", static_cast<long>(sizeof(WithArray))},
      {"{Longs=ql}", 16},
      {"{Object=@c}", 16},
      {"{Union=c(U=id)}", 16},
      {"{Opaque}", -1},
      {"{Empty=}", -1},
      {"{Bad=x}", -1},
      {"{Void=v}", -1},
      {"{Open=ii", -1},
      {"i", -1},
      {"", -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.encoding);
    EXPECT_EQ(PGFFIArgument::sizeOfStructure(row.encoding), row.size);
  }
}

// The bridge's one-character table is the object registry's parser in its native layout; the
// registry's own layout differs only for "l" and "L" (and objects, held as an Id there).
TEST(PGFFIArgumentTest, TheTableAgreesWithTheRegistrysParserInTheNativeLayout) {
  using objc::EncodedType;
  // 'l' and 'L' are 4 bytes in the registry's default layout but 8 in the native layout and in
  // this table.
  for (char code : std::string("cBCsSiIlLqQfd#:*")) {
    SCOPED_TRACE(code);
    auto native = EncodedType::parse(std::string(1, code), EncodedType::Layout::kNative);
    auto uniform = EncodedType::parse(std::string(1, code));
    ASSERT_TRUE(native && uniform);
    EXPECT_EQ(PGFFIArgument::sizeOfTypeEncoding(code), static_cast<long>(native->size()));
    EXPECT_EQ(PGFFIArgument::alignmentOfTypeEncoding(code), static_cast<long>(native->alignment()));
    const bool isLong = code == 'l' || code == 'L';
    EXPECT_EQ(uniform->size(), isLong ? 4u : native->size());
  }
  EXPECT_EQ(PGFFIArgument::sizeOfTypeEncoding('@'),
            static_cast<long>(EncodedType::parse("@", EncodedType::Layout::kNative)->size()));
  // The default layout refuses an object member.
  EXPECT_FALSE(EncodedType::parse("{Object=@c}").has_value());
  EXPECT_EQ(EncodedType::parse("{Longs=ql}", EncodedType::Layout::kNative)->size(), 16u);
  EXPECT_EQ(EncodedType::parse("{Longs=ql}")->size(), 16u);
  EXPECT_EQ(EncodedType::parse("{Longs=lq}")->size(), 16u);
  // {Ints=il} is 4 + 4 = 8 in the default layout, but 4 + 4 padding + 8 = 16 natively.
  EXPECT_EQ(EncodedType::parse("{Ints=il}")->size(), 8u);
  EXPECT_EQ(EncodedType::parse("{Ints=il}", EncodedType::Layout::kNative)->size(), 16u);
}

TEST(PGFFIArgumentTest, HostileStructureEncodingsAreRefusedNotFollowed) {
  std::string deep;
  // Builds 5000 nested structures around one int.
  for (int i = 0; i < 5000; ++i) deep += "{A=";
  deep += "i" + std::string(5000, '}');
  EXPECT_EQ(PGFFIArgument::sizeOfStructure(deep), -1);
  EXPECT_EQ(PGFFIArgument::sizeOfStructure("{Huge=[999999999999d]}"), -1);
  // Large totals are refused as well, including three arrays adding up to 3 × 99999 × 8 = 2399976
  // bytes.
  EXPECT_EQ(PGFFIArgument::sizeOfStructure("{Huge=[99999d][99999d][99999d]}"), -1);
  // The member walk is flat and needs no depth limit.
  EXPECT_EQ(PGFFIArgument::typeEncodingsFromStructureTypeEncoding(deep),
            std::vector<std::string>{"i"});
}

}  // namespace
