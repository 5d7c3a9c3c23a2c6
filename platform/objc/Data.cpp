/*
 * Takes ownership of the given bytes by moving them into the buffer.
 */
#include "platform/objc/Data.h"

#include <utility>

namespace objc {

Data::Data(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

}  // namespace objc
