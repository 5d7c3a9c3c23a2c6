#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

// The runtime's data category for Base64 text: standard alphabet with "=" padding and no line
// breaks; decoding refuses anything else. Any thread.
namespace omvi::kit::Base64 {

std::string qn_base64EncodedString(const ns::Data& data);
// Nothing for text that is not Base64.
std::optional<ns::Data> qn_dataFromBase64String(std::string_view text);

}  // namespace omvi::kit::Base64
