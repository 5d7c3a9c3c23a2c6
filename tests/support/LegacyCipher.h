#pragma once

// The cipher the older app wrote its files with, made independently of the runtime's own so
// that tests check one against the other: AES-128 in ECB mode with PKCS#7 padding.

#include <openssl/evp.h>

#include <cstddef>
#include <string>

#include "platform/foundation/Data.h"

namespace omvi::testing {

// `key` is cut or zero-filled to 16 bytes.
inline ns::Data encipherAES128ECB(const ns::Data& plain, const std::string& key) {
  unsigned char keyBytes[16] = {};
  for (std::size_t i = 0; i < 16 && i < key.size(); ++i) {
    keyBytes[i] = static_cast<unsigned char>(key[i]);
  }
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, keyBytes, nullptr);
  ns::Data out(plain.size() + 16);
  int n = 0;
  int last = 0;
  EVP_EncryptUpdate(context, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(context, out.data() + n, &last);
  EVP_CIPHER_CTX_free(context);
  out.resize(static_cast<std::size_t>(n + last));
  return out;
}

}  // namespace omvi::testing
