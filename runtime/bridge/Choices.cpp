/*
 * Builds error texts naming the allowed values: eitherOf quotes each value as JSON and joins them,
 * so {a, b, c} gives "a", "b" or "c", and a single value has no separator.
 */
#include "runtime/bridge/Choices.h"

#include "platform/foundation/Json.h"

namespace omvi::bridge {

std::string eitherOf(const std::vector<std::string>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += i + 1 == values.size() ? " or " : ", ";
    out += Json(values[i]).dump();
  }
  return out;
}

std::string notOneOf(const std::string& where, const Json& value,
                     const std::vector<std::string>& values) {
  return where + ": " + value.dump() + " is not " + eitherOf(values);
}

}  // namespace omvi::bridge
