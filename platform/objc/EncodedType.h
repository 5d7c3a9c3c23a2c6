#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace objc {

// One type of an Objective-C type encoding, parsed: its code, its text, and the size and alignment
// of the buffer that holds such a value in the uniform calling form. Scalars, pointers, C strings,
// classes and selectors have their natural C size on this platform ("l" is 32 bits, as the device
// treats it, in the uniform layout); objects and blocks ("@", "@?", "@\"NSString\"") are held as an
// Id, so their buffers are sizeof(Id) (see Layout for native calls); structures, unions and arrays
// are laid out as the C compiler does (natural alignment, tail padding). Plain value type.
class EncodedType {
 public:
  // The two layouts of one encoding, and the one place they differ:
  //   kUniform  the registry's uniform calling form: objects held as an Id (never inside a
  //             structure), "l" and "L" 32 bits as the device's registry reports them;
  //   kNative   native C calls through libffi (the invocation bridge): objects, blocks, classes,
  //             selectors and C strings as bare pointers, objects also as structure members, and
  //             "l" and "L" 64 bits, the bridge's rule.
  enum class Layout { kUniform, kNative };

  // Exactly one complete type, optionally preceded by qualifiers (r n N o O R V A); nullopt for
  // anything else.
  static std::optional<EncodedType> parse(std::string_view text, Layout layout = Layout::kUniform);
  // Parses one type starting at `pos` (qualifiers first) and moves `pos` past it; nullopt, with
  // `pos` unspecified, when no supported type starts there. Offsets after the type are not read.
  static std::optional<EncodedType> parsePrefix(std::string_view text, std::size_t& pos,
                                                Layout layout = Layout::kUniform);

  // The first character of the type: 'i', 'q', '@', '{', '^', '[', '(', 'v', ...
  char code() const { return code_; }
  // The type's own text, without leading qualifiers.
  const std::string& encoding() const { return encoding_; }
  std::size_t size() const { return size_; }
  std::size_t alignment() const { return alignment_; }

  bool isObject() const { return code_ == '@'; }
  bool isBlock() const { return block_; }
  bool isStructure() const { return code_ == '{'; }
  // Structures and unions: the tag ("CGRect"; "?" when anonymous). Empty otherwise.
  const std::string& name() const { return name_; }
  // Structure and union members in order; an array's element; a pointer's pointee.
  const std::vector<EncodedType>& members() const { return members_; }
  // Arrays: the element count.
  std::size_t count() const { return count_; }

  // Whether a buffer of this type can be read as `other`: same code and size (any two object
  // types match; structures must also have the same tag).
  bool isCompatible(const EncodedType& other) const;

 private:
  enum class Place { TopLevel, Member, Pointee };
  static std::optional<EncodedType> parseAt(std::string_view text, std::size_t& pos, Place place,
                                            Layout layout, int depth);
  static std::optional<EncodedType> parseAggregate(std::string_view text, std::size_t& pos,
                                                   Place place, Layout layout, int depth);

  char code_ = 'v';
  std::string encoding_;
  std::size_t size_ = 0;
  std::size_t alignment_ = 1;
  bool block_ = false;
  std::string name_;
  std::vector<EncodedType> members_;
  std::size_t count_ = 0;
};

}  // namespace objc
