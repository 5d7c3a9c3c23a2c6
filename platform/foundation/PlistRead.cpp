/*
 * Screens binary property lists before libplist sees them, and refuses any list that has an ASCII
 * or UTF-16 string object holding a NUL. It walks the trailer, then the offset table, then each
 * string object it finds there. Every position is checked against the start of the trailer, so a
 * bad table, offset or length is skipped and never read past. Text that passes goes to
 * plist_from_memory, and the root that libplist builds is returned as it is.
 */
#include "platform/foundation/PlistRead.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace ns::detail {
namespace {

// Big-endian unsigned integer of `size` bytes at `at`; nothing when out of range.
std::optional<std::uint64_t> readUnsigned(std::string_view bytes, std::uint64_t at, unsigned size) {
  // Widths outside 1 to 8 are refused. The check is written as a subtraction so that at + size
  // cannot overflow.
  if (size == 0 || size > 8 || at > bytes.size() || bytes.size() - at < size) return std::nullopt;
  std::uint64_t value = 0;
  for (unsigned i = 0; i < size; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Whether any ASCII or UTF-16 string object of a binary list holds a NUL. Malformed tables are
// left to libplist, which rejects them.
bool binaryStringsHoldNul(std::string_view bytes) {
  constexpr std::size_t kTrailer = 32;
  // A list shorter than an 8-byte header plus the 32-byte trailer is left to libplist.
  if (bytes.size() < 8 + kTrailer) return false;
  const std::uint64_t trailer = bytes.size() - kTrailer;
  // These are the trailer fields as the binary format lays them out: the width of each
  // offset-table entry at byte 6, the object count at byte 8 and the table offset at byte 24.
  const unsigned offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
  auto count = readUnsigned(bytes, trailer + 8, 8);
  auto table = readUnsigned(bytes, trailer + 24, 8);
  if (!count || !table || offsetSize == 0 || offsetSize > 8) return false;
  // The table must fit before the trailer. With a width of 2, the table at 100 and the trailer at
  // 200, at most 50 entries fit, so a count of 60 ends the scan.
  if (*table > trailer || (trailer - *table) / offsetSize < *count) return false;
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto offset = readUnsigned(bytes, *table + i * offsetSize, offsetSize);
    if (!offset || *offset >= trailer) continue;
    const unsigned char marker = static_cast<unsigned char>(bytes[*offset]);
    const unsigned kind = marker >> 4;
    if (kind != 0x5 && kind != 0x6) continue;
    std::uint64_t length = marker & 0x0F;
    std::uint64_t start = *offset + 1;
    // A low nibble of 0xF means the length follows as an integer object of 1, 2, 4 or 8 bytes. For
    // example, 0x11 gives a 2-byte length.
    if (length == 0x0F) {
      if (start >= trailer) continue;
      const unsigned char intMarker = static_cast<unsigned char>(bytes[start]);
      if (intMarker >> 4 != 0x1 || (intMarker & 0x0F) > 3) continue;
      const unsigned size = 1u << (intMarker & 0x0F);
      auto value = readUnsigned(bytes, start + 1, size);
      if (!value) continue;
      length = *value;
      start += 1 + size;
    }
    // A UTF-16 unit is two bytes and counts as NUL only when both bytes are zero. For example,
    // marker 0x65 is five units, ten bytes.
    const std::uint64_t unit = kind == 0x5 ? 1 : 2;
    if (start > trailer || length > (trailer - start) / unit) continue;
    for (std::uint64_t j = 0; j < length; ++j) {
      const std::uint64_t at = start + j * unit;
      if (bytes[at] == 0 && (unit == 1 || bytes[at + 1] == 0)) return true;
    }
  }
  return false;
}

}  // namespace

plist_t readPropertyList(std::string_view bytes) {
  // This bound matches the 32-bit length that plist_from_memory takes, so the cast below cannot
  // truncate.
  if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  if (bytes.starts_with("bplist") && binaryStringsHoldNul(bytes)) return nullptr;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  return root;
}

}  // namespace ns::detail
