// libcrypto's functions as trampolines into the library, opened on the first digest, cipher or
// Base64 text: mapping and relocating it costs every start that never asks for one.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <string>

#include "platform/medialibs/LibraryLoader.h"
#include "platform/medialibs/Trampoline.h"

// X(return type, name, (parameters), (arguments), result when libcrypto cannot be loaded)
#define OMVI_CRYPTO_FUNCTIONS(X)                                                                   \
  X(int, OPENSSL_init_crypto, (uint64_t options, const OPENSSL_INIT_SETTINGS* settings),           \
    (options, settings), 0)                                                                        \
  X(const EVP_MD*, EVP_md5, (void), (), nullptr)                                                   \
  X(const EVP_MD*, EVP_sha1, (void), (), nullptr)                                                  \
  X(EVP_MD_CTX*, EVP_MD_CTX_new, (void), (), nullptr)                                              \
  X(void, EVP_MD_CTX_free, (EVP_MD_CTX * context), (context), void())                              \
  X(int, EVP_DigestInit_ex, (EVP_MD_CTX * context, const EVP_MD* type, ENGINE* engine),            \
    (context, type, engine), 0)                                                                    \
  X(int, EVP_DigestUpdate, (EVP_MD_CTX * context, const void* data, size_t count),                 \
    (context, data, count), 0)                                                                     \
  X(int, EVP_DigestFinal_ex, (EVP_MD_CTX * context, unsigned char* out, unsigned int* size),       \
    (context, out, size), 0)                                                                       \
  X(const EVP_CIPHER*, EVP_aes_128_ecb, (void), (), nullptr)                                       \
  X(EVP_CIPHER_CTX*, EVP_CIPHER_CTX_new, (void), (), nullptr)                                      \
  X(void, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX * context), (context), void())                      \
  X(int, EVP_DecryptInit_ex,                                                                       \
    (EVP_CIPHER_CTX * context, const EVP_CIPHER* cipher, ENGINE* engine, const unsigned char* key, \
     const unsigned char* iv),                                                                     \
    (context, cipher, engine, key, iv), 0)                                                         \
  X(int, EVP_DecryptUpdate,                                                                        \
    (EVP_CIPHER_CTX * context, unsigned char* out, int* outSize, const unsigned char* in,          \
     int inSize),                                                                                  \
    (context, out, outSize, in, inSize), 0)                                                        \
  X(int, EVP_DecryptFinal_ex, (EVP_CIPHER_CTX * context, unsigned char* out, int* outSize),        \
    (context, out, outSize), 0)                                                                    \
  X(int, EVP_EncodeBlock, (unsigned char* out, const unsigned char* in, int size),                 \
    (out, in, size), 0)                                                                            \
  X(int, EVP_DecodeBlock, (unsigned char* out, const unsigned char* in, int size),                 \
    (out, in, size), -1)

namespace {

// One enumerator per X line, in list order, matching kFunctionNames, so an index names both a
// function and its slot. kFunctionCount follows the last one and sizes the slot table.
enum FunctionIndex { OMVI_CRYPTO_FUNCTIONS(OMVI_MEDIALIBS_INDEX) kFunctionCount };
constexpr const char* kFunctionNames[] = {OMVI_CRYPTO_FUNCTIONS(OMVI_MEDIALIBS_NAME)};

// Opens libcrypto on the first call only, through a function-local static whose initialisation
// runs once even with concurrent callers. The result, slots or nullptr, is kept, so a failed open
// is not retried.
void* const* loadedFunctions() {
  static void* const* const loaded = []() -> void* const* {
    // Static so the resolved addresses outlive the lambda and the returned pointer stays valid for
    // the process.
    static void* slots[kFunctionCount];
    // Ties the soname list to the headers compiled against, so building with another major version
    // stops here rather than loading a library whose functions may not match these declarations.
    static_assert(OPENSSL_VERSION_MAJOR == 3, "the soname below is OpenSSL 3's");
    const std::string sonames[] = {"libcrypto.so.3"};
    // openLibraries gets the names and the slots to fill; nullptr here makes every trampoline
    // return its fallback result.
    return medialibs::openLibraries("OpenSSL", sonames, kFunctionNames, slots) ? slots : nullptr;
  }();
  return loaded;
}

}  // namespace

// Defines each listed function under its libcrypto name. Each one calls through its slot from
// loadedFunctions, or returns the list's last field, such as 0 or nullptr, when the library could
// not be opened.
OMVI_CRYPTO_FUNCTIONS(OMVI_MEDIALIBS_TRAMPOLINE)
