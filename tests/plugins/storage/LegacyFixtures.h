#pragma once

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "tests/platform/foundation/KeyedArchiveBuilder.h"

namespace omvi::testing {

// The legacy storage files as the older app wrote them: "storage.plist", a property list of a
// dictionary, and "egarotsn", the keyed archive of a dictionary enciphered with AES-128 in ECB
// mode with PKCS#7 padding under a 16-byte key.
inline constexpr const char* kLegacyAESKey = "kqvtmzbwyrhxplfa";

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

inline void writeBytes(const std::filesystem::path& path, const ns::Data& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline void writeLegacyPlist(const std::filesystem::path& dataFolder, const Json& dictionary,
                             ns::PropertyList::Format format = ns::PropertyList::Format::kXml) {
  writeBytes(dataFolder / "storage.plist", *ns::PropertyList::serialize(dictionary, format));
}

inline void writeLegacyArchive(const std::filesystem::path& dataFolder, const Json& dictionary,
                               const std::string& key = kLegacyAESKey) {
  writeBytes(dataFolder / "egarotsn",
             encipherAES128ECB(KeyedArchiveBuilder::archive(dictionary), key));
}

}  // namespace omvi::testing
