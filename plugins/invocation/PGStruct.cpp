/*
 * Builds PGStruct objects that own the bytes moved into them; the factory just wraps the
 * constructor.
 */
#include "plugins/invocation/PGStruct.h"

#include <utility>

std::shared_ptr<PGStruct> PGStruct::structWithPtr(std::vector<std::uint8_t> ptr) {
  return std::make_shared<PGStruct>(std::move(ptr));
}

PGStruct::PGStruct(std::vector<std::uint8_t> ptr) : bytes_(std::move(ptr)) {}
