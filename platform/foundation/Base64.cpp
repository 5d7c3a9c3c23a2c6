/*
 * Encodes bytes to standard Base64 with OpenSSL's block encoder. Decoding first filters the text
 * and checks its length and padding, so OpenSSL's block decoder only sees well-formed input.
 */
#include "platform/foundation/Base64.h"

#include <openssl/evp.h>

namespace ns {
namespace {

bool inAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

std::string Base64::encode(const Data& data) {
  return encode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::string Base64::encode(std::string_view bytes) {
  if (bytes.empty()) return {};
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes; e.g. 4 bytes give 4*2+1 = 9, then resized to the returned 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  out.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
  return out;
}

std::optional<Data> Base64::decode(std::string_view text, DecodingOptions options) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (inAlphabet(c) || c == '=') {
      clean.push_back(c);
    } else if (options == DecodingOptions::kStrict) {
      return std::nullopt;
    }
  }
  // Checked after filtering, so characters skipped in lenient mode do not count toward the length.
  if (clean.size() % 4 != 0) return std::nullopt;
  if (clean.empty()) return Data();
  // Padding: at most two "=", only at the very end.
  std::size_t padding = 0;
  while (padding < clean.size() && clean[clean.size() - 1 - padding] == '=') ++padding;
  if (padding > 2) return std::nullopt;
  // An "=" before the trailing run is padding in the middle: "QQ==QQ==" has a trailing run of 2,
  // but its first "=" is at 2, which is below 8-2 = 6, so it is refused.
  if (clean.find('=') < clean.size() - padding) return std::nullopt;

  // Three bytes per four characters, e.g. 8 characters give room for 6, trimmed below by the
  // padding count.
  Data out(clean.size() / 4 * 3);
  const int length =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                      static_cast<int>(clean.size()));
  if (length < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  out.resize(static_cast<std::size_t>(length) - padding);
  return out;
}

}  // namespace ns
