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

// Small helpers shared by the plug-in's source files; arguments are read through PGMethod.
namespace nativeobj_arguments {

using Param = PGPluginParamHelper;

inline objc::Id answer(std::string text) { return std::make_shared<objc::String>(std::move(text)); }

inline std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace nativeobj_arguments
