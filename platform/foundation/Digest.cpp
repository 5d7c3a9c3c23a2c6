/*
 * Computes MD5 or SHA-1 digests through OpenSSL's EVP interface, with the context held in a
 * private Impl. The constructor picks the algorithm and starts the context, and update feeds
 * bytes. final reads the result and at once restarts the context with the same algorithm, so one
 * object can hash several messages in turn. The static hex and hexOfFile helpers build a throwaway
 * Digest and hex-encode its result with toHex.
 */
#include "platform/foundation/Digest.h"

#include <openssl/evp.h>

#include <fstream>

#include "platform/foundation/CryptoLibrary.h"

namespace ns {

struct Digest::Impl {
  // The library is set up before its first object is made.
  bool libraryReady = (initCryptoLibrary(), true);
  const EVP_MD* md = nullptr;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free};
  // Called from the constructor and again after each final, so the context is ready for the next
  // update without any other call.
  void start() { EVP_DigestInit_ex(context.get(), md, nullptr); }
};

Digest::Digest(Algorithm algorithm) : impl_(std::make_unique<Impl>()) {
  impl_->md = algorithm == Algorithm::kMD5 ? EVP_md5() : EVP_sha1();
  impl_->start();
}

Digest::~Digest() = default;

void Digest::update(const void* bytes, std::size_t length) {
  // Zero-length pieces are skipped, so an empty string_view or Data never passes its data pointer
  // on.
  if (length > 0) EVP_DigestUpdate(impl_->context.get(), bytes, length);
}

Data Digest::final() {
  // The buffer is sized for the largest digest OpenSSL supports, then cut to the length it
  // reports: 16 bytes for MD5, 20 for SHA-1.
  Data out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EVP_DigestFinal_ex(impl_->context.get(), out.data(), &length);
  out.resize(length);
  impl_->start();
  return out;
}

std::string Digest::finalHex() { return toHex(final()); }

std::string Digest::hex(Algorithm algorithm, std::string_view bytes) {
  Digest digest(algorithm);
  digest.update(bytes);
  return digest.finalHex();
}

std::string Digest::hex(Algorithm algorithm, const Data& bytes) {
  Digest digest(algorithm);
  digest.update(bytes);
  return digest.finalHex();
}

std::optional<std::string> Digest::hexOfFile(Algorithm algorithm,
                                             const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Digest digest(algorithm);
  char buffer[64 * 1024];
  // A short last read still reports its byte count through gcount, so the tail is hashed before
  // the stream's state ends the loop.
  while (in) {
    in.read(buffer, sizeof buffer);
    digest.update(buffer, static_cast<std::size_t>(in.gcount()));
  }
  // Only a stream that stopped at end of file answers a digest; a read error ends the loop without
  // eof and answers nothing.
  if (!in.eof()) return std::nullopt;
  return digest.finalHex();
}

std::string Digest::toHex(const Data& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // The high nibble comes first, then the low one: byte 0xA7 becomes "a7".
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

}  // namespace ns
