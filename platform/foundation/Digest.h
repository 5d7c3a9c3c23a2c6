#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

namespace ns {

// An MD5 or SHA-1 digest fed in pieces (the device's CommonCrypto digests), with one-shot helpers
// over bytes and files. Hex text is lower case. One object per thread.
class Digest {
 public:
  enum class Algorithm { kMD5, kSHA1 };

  explicit Digest(Algorithm algorithm);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void update(const void* bytes, std::size_t length);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  void update(const Data& bytes) { update(bytes.data(), bytes.size()); }
  // Ends the digest; later updates start a new one.
  Data final();
  std::string finalHex();

  static std::string hex(Algorithm algorithm, std::string_view bytes);
  static std::string hex(Algorithm algorithm, const Data& bytes);
  // Nothing when the file cannot be opened or read to its end.
  static std::optional<std::string> hexOfFile(Algorithm algorithm,
                                              const std::filesystem::path& path);
  static std::string toHex(const Data& bytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ns
