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

std::string callbackIdAt(const Json& arguments, std::optional<std::size_t> index) {
  if (!index || *index >= arguments.size() || !arguments[*index].is_string()) return {};
  return arguments[*index].get<std::string>();
}

}  // namespace

PGMethod::PGMethod(std::string featureName, std::string functionName, Json arguments,
                   std::string htmlID, std::weak_ptr<SLXCoreAppFrame> frame,
                   std::optional<std::size_t> callbackIndex)
    : featureName_(std::move(featureName)),
      functionName_(std::move(functionName)),
      arguments_(asArray(std::move(arguments))),
      htmlID_(std::move(htmlID)),
      callbackId_(callbackIdAt(arguments_, callbackIndex)),
      frame_(std::move(frame)) {}

SLXPageCallback PGMethod::takeCallback() {
  if (callbackId_.empty() || callbackTaken_.exchange(true)) return {};
  return SLXPageCallback(frame_, callbackId_);
}

Json PGMethod::getArgumentAtIndex(std::size_t index) const {
  if (index >= arguments_.size()) return Json();
  return arguments_[index];
}

std::optional<std::string> PGMethod::textAt(std::size_t index) const {
  return PGArgument::text(getArgumentAtIndex(index));
}

std::optional<double> PGMethod::numberAt(std::size_t index) const {
  return PGArgument::number(getArgumentAtIndex(index));
}

Json PGMethod::objectAt(std::size_t index) const {
  return PGArgument::object(getArgumentAtIndex(index));
}

Json PGMethod::arrayAt(std::size_t index) const {
  return PGArgument::array(getArgumentAtIndex(index));
}
