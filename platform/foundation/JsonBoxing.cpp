/*
 * Turns a parsed Json tree into boxed native objects by recursion, with one new object per value,
 * rebuilding arrays and objects item by item in their stored order.
 */
#include "platform/foundation/JsonBoxing.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/objc/Array.h"
#include "platform/objc/Dictionary.h"
#include "platform/objc/Null.h"
#include "platform/objc/Number.h"
#include "platform/objc/String.h"

namespace ns {

objc::Id boxJson(const Json& value) {
  if (value.is_string()) return std::make_shared<objc::String>(value.get<std::string>());
  if (value.is_boolean()) return std::make_shared<objc::Number>(value.get<bool>());
  // Unsigned is tested before integer because the library's integer test is also true for unsigned
  // values, so a value above the signed range stays unsigned instead of wrapping.
  if (value.is_number_unsigned()) {
    return std::make_shared<objc::Number>(value.get<unsigned long long>());
  }
  if (value.is_number_integer()) return std::make_shared<objc::Number>(value.get<long long>());
  if (value.is_number()) return std::make_shared<objc::Number>(value.get<double>());
  if (value.is_array()) {
    std::vector<objc::Id> items;
    for (const auto& item : value) items.push_back(boxJson(item));
    return std::make_shared<objc::Array>(std::move(items));
  }
  if (value.is_object()) {
    std::vector<objc::Dictionary::Entry> entries;
    for (const auto& [key, item] : value.items()) entries.emplace_back(key, boxJson(item));
    return std::make_shared<objc::Dictionary>(std::move(entries));
  }
  // Null, and any kind not matched above such as binary, ends here as the shared null object.
  return objc::Null::null();
}

}  // namespace ns
