#pragma once

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/objc/String.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPluginParamHelper.h"

// Reading the page's arguments, shared by the plug-in's source files.
namespace nativeobj_arguments {

using Param = PGPluginParamHelper;

inline objc::Id answer(std::string text) {
  return std::make_shared<objc::String>(std::move(text));
}

inline Json argument(const std::shared_ptr<PGMethod>& command, std::size_t index) {
  return command ? command->getArgumentAtIndex(index) : Json();
}

inline std::optional<std::string> textAt(const std::shared_ptr<PGMethod>& command,
                                         std::size_t index) {
  return Param::getStringValue(argument(command, index));
}

inline Json dictionaryOrNull(const Json& value) { return value.is_object() ? value : Json(); }

inline std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace nativeobj_arguments
