/*
 * Fills 16 bytes from libuuid's random generator and formats them as upper-case hyphenated text.
 */
#include "platform/foundation/Uuid.h"

#include <uuid/uuid.h>

namespace ns {

Uuid Uuid::create() {
  Uuid uuid;
  uuid_generate_random(uuid.bytes_.data());
  return uuid;
}

std::string Uuid::uuidString() const {
  // Room for 36 characters plus the terminator that uuid_unparse_upper writes.
  char text[37];
  uuid_unparse_upper(bytes_.data(), text);
  return std::string(text, 36);
}

}  // namespace ns
