/*
 * Forwards base64 encoding and decoding to the platform codec and returns its results unchanged.
 */
#include "runtime/kit/QNBase64.h"

#include "platform/foundation/Base64.h"

namespace QNBase64 {

std::string qn_base64EncodedString(const ns::Data& data) { return ns::Base64::encode(data); }

std::optional<ns::Data> qn_dataFromBase64String(std::string_view text) {
  return ns::Base64::decode(text);
}

}  // namespace QNBase64
