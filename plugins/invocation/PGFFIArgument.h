#pragma once

#include <ffi.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objc/Object.h"

// One typed argument of a libffi call: a one-character type encoding, a storage buffer it owns,
// the conversion of a script value into that buffer, and the matching libffi type description.
// Its class functions are the bridge's tables of type-encoding sizes, alignments and libffi
// types, and the member walk and size of structure encodings; every size is objc::EncodedType's
// in its native layout (the one parser of encodings, which says where native calls differ). Objects
// and C strings are written into the buffer as bare pointers; the argument keeps the value it
// converted alive. Used by one thread at a time.
class PGFFIArgument : public objc::Object {
 public:
  PGFFIArgument();
  ~PGFFIArgument() override;

  // 0 when not set.
  char typeEncoding() const { return typeEncoding_; }
  // False, with the log "Bad type encoding %c", for a character outside the size table; otherwise
  // the type is kept and its storage allocated.
  bool setTypeEncoding(char typeEncoding);

  const std::string& structureTypeEncoding() const { return structureTypeEncoding_; }
  void setStructureTypeEncoding(std::string encoding) {
    structureTypeEncoding_ = std::move(encoding);
  }
  const std::string& pointerTypeEncoding() const { return pointerTypeEncoding_; }
  void setPointerTypeEncoding(std::string encoding) { pointerTypeEncoding_ = std::move(encoding); }
  // The buffer is at least 8 bytes.
  bool isReturnValue() const { return isReturnValue_; }
  void setIsReturnValue(bool value) { isReturnValue_ = value; }
  // The storage is passed by address.
  bool isOutArgument() const { return isOutArgument_; }
  void setIsOutArgument(bool value) { isOutArgument_ = value; }

  // The buffer (nullptr before allocateStorage or after cleanUp) and its size in bytes.
  void* ptr() const { return ptr_; }
  std::size_t storageSize() const { return storageSize_; }

  // A buffer for the type: a structure's size + 4 bytes for "{", the table's size otherwise (at
  // least 8 bytes for a return value). Logs and allocates nothing for a type outside the table
  // or when no type is set.
  void allocateStorage();
  // The address of the buffer pointer itself for a structure passed by pointer or an out
  // argument, otherwise the buffer.
  void* storage();
  // Converts a script value into the buffer (see from()); false when nothing was written.
  bool fromValue(const objc::Id& value);
  // The libffi type: the pointer type when a pointer encoding is set, else the table's; nullptr
  // when no type is set.
  ::ffi_type* ffi_type() const;
  // Drops both encodings and the buffer.
  void cleanUp();

  // The tables. Size and alignment are -1 for characters outside them ("v" has size 1 and no
  // alignment); the libffi type is nullptr there.
  static long sizeOfTypeEncoding(char typeEncoding);
  static long alignmentOfTypeEncoding(char typeEncoding);
  static ::ffi_type* ffi_typeForTypeEncoding(char typeEncoding);

  // Writes `value` into `storage` as `typeEncoding` says; true when it wrote. `storage` holds at
  // least the table's size for the type.
  static bool from(const objc::Id& value, char typeEncoding, std::string_view fullTypeEncoding,
                   void* storage);
  // Rounds `offset` up to the type's alignment (unchanged for alignment -1).
  static void alignPtr(std::size_t& offset, char encoding);
  // Adds the type's size to `offset` (unchanged for a type outside the table).
  static void advancePtr(std::size_t& offset, char encoding);
  // The members of a structure encoding, one encoding each: nested structures give their own
  // members, a pointer (with its pointee) gives one "^" member. Nothing, with the log "Could not
  // parse structure type encodings for %@", when the braces do not balance. `parsedCount` gets the
  // number of characters read.
  static std::optional<std::vector<std::string>> typeEncodingsFromStructureTypeEncoding(
      std::string_view encoding, std::size_t* parsedCount = nullptr);
  // The size of a structure as the C compiler lays it out (members aligned, nested structures
  // aligned as a whole, tail padding included); -1 when the encoding is not a structure this
  // table can size.
  static long sizeOfStructure(std::string_view encoding);

 private:
  char typeEncoding_ = 0;
  std::string structureTypeEncoding_;
  std::string pointerTypeEncoding_;
  bool isReturnValue_ = false;
  bool isOutArgument_ = false;
  // The buffer; ptr_ points into it (the out-argument form hands out &ptr_).
  std::vector<std::max_align_t> bytes_;
  std::size_t storageSize_ = 0;
  void* ptr_ = nullptr;
  // The converted value, kept alive while its pointer sits in the buffer.
  objc::Id value_;
};

namespace omvi::invocation {

// A page number as a float argument: beyond float's range it becomes an infinity, as the
// device's conversion does, rather than undefined behaviour.
float toFloat(double value);

}  // namespace omvi::invocation
