// libFuzzer target over the push plug-in's message building and delivery script. The input is
// split at the first NUL byte: before it a payload (as text, and as JSON when it parses), after it
// a callback id. No input may crash, and the script's literals must read back as the id and type.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/foundation/Json.h"
#include "plugins/push/PGPush.h"
#include "tests/plugins/push/ScriptLiteral.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto cut = input.find('\0');
  const std::string payloadText = input.substr(0, cut);
  const std::string callbackId = cut == std::string::npos ? "cb" : input.substr(cut + 1);

  Json parsed = Json::parse(payloadText, nullptr, false);
  for (const Json& payload : {Json(payloadText), parsed.is_discarded() ? Json() : parsed}) {
    for (const char* type : {"receive", "click"}) {
      bool silent = false;
      Json message = PGPush::packageApsMessage2JSPushMessage(payload, type, silent);
      const std::string script = PGPush::deliveryScript(callbackId, type, message);
      auto call = omvi::testing::parseDeliveryScript(script);
      if (!call || call->callbackId != callbackId || call->type != type) std::abort();
    }
  }
  return 0;
}
