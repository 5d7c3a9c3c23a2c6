/*
 * Deciphers a whole buffer in one pass with OpenSSL's EVP interface using AES-128-ECB, and leaves
 * it to EVP_DecryptFinal_ex to check and strip the padding.
 */
#include "runtime/kit/AES.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace omvi::kit::AES {

std::optional<ns::Data> qn_AESDecryptWithKey(const ns::Data& data, const std::string& key) {
  constexpr std::size_t kBlock = 16;
  // The 1 GiB cap keeps the size within the int that EVP_DecryptUpdate takes.
  if (data.empty() || data.size() % kBlock != 0 || data.size() > (1u << 30)) return std::nullopt;
  std::array<unsigned char, kBlock> keyBytes{};
  // Key bytes past 16 are dropped; a shorter key leaves the remaining bytes zero.
  for (std::size_t i = 0; i < kBlock && i < key.size(); ++i) {
    keyBytes[i] = static_cast<unsigned char>(key[i]);
  }
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                          &EVP_CIPHER_CTX_free);
  if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, keyBytes.data(),
                                     nullptr) != 1) {
    return std::nullopt;
  }
  // One spare block of room, because EVP may write up to one block more than its input.
  ns::Data plain(data.size() + kBlock);
  int written = 0;
  if (EVP_DecryptUpdate(context.get(), plain.data(), &written, data.data(),
                        static_cast<int>(data.size())) != 1) {
    return std::nullopt;
  }
  int last = 0;
  if (EVP_DecryptFinal_ex(context.get(), plain.data() + written, &last) != 1) return std::nullopt;
  // For example, 32 bytes whose last block carries 5 bytes of padding give 27.
  plain.resize(static_cast<std::size_t>(written + last));
  return plain;
}

}  // namespace omvi::kit::AES
