#include "runtime/core/PGMethod.h"

#include <utility>

namespace {

Json asArray(Json arguments) {
  if (arguments.is_array()) return arguments;
  if (arguments.is_null()) return Json::array();
  Json array = Json::array();
  array.push_back(std::move(arguments));
  return array;
}

}  // namespace

PGMethod::PGMethod(std::string featureName, std::string functionName, Json arguments,
                   std::string htmlID)
    : featureName_(std::move(featureName)),
      functionName_(std::move(functionName)),
      arguments_(asArray(std::move(arguments))),
      htmlID_(std::move(htmlID)) {}

Json PGMethod::getArgumentAtIndex(std::size_t index) const {
  if (index >= arguments_.size()) return Json();
  return arguments_[index];
}
