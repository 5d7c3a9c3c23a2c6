/*
 * Passes both directions straight to the platform's Base64 codec, with no checks of its own.
 */
#include "runtime/kit/Base64.h"

#include "platform/foundation/Base64.h"

namespace omvi::kit::Base64 {

std::string qn_base64EncodedString(const ns::Data& data) { return ns::Base64::encode(data); }

std::optional<ns::Data> qn_dataFromBase64String(std::string_view text) {
  return ns::Base64::decode(text);
}

}  // namespace omvi::kit::Base64
