#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Data.h"

// The runtime's AES category on data, used to read enciphered legacy files. The cipher is
// AES-128 in ECB mode with PKCS#7 padding; the key is the UTF-8 bytes of the key text, cut or
// zero-filled to 16 bytes. Thread-safe (no state).
namespace omvi::kit::AES {

// The plain bytes; nothing when the data is empty, not a whole number of blocks, or its padding
// is wrong (a wrong key as a rule).
std::optional<ns::Data> qn_AESDecryptWithKey(const ns::Data& data, const std::string& key);

}  // namespace omvi::kit::AES
