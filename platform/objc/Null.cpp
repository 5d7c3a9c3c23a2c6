/*
 * Hands out one Null built on first use; the private Token blocks any other construction.
 */
#include "platform/objc/Null.h"

namespace objc {

std::shared_ptr<Null> Null::null() {
  static const std::shared_ptr<Null> instance = std::make_shared<Null>(Token{});
  return instance;
}

std::string Null::description() const { return "<null>"; }

}  // namespace objc
