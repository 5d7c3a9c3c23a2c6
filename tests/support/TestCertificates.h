/*
 * Creates an elliptic-curve certificate authority on construction and issues server certificates
 * from it on demand, writing every certificate and key as a PEM file in one folder. newKey makes a
 * P-256 key. newCertificate sets version, serial, validity, subject and issuer, adds extensions,
 * and signs with the issuer's key or the certificate's own. The authority's key and certificate
 * live as long as the object, so later server() calls can be signed with them. A key or extension
 * that cannot be made throws std::runtime_error.
 */
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace omvi::testing {

// Certificates made at test time: a certificate authority and server certificates it signs, as
// PEM files in `folder`. Tests trust the authority's file and serve with a server's pair.
class TestCertificates {
 public:
  struct Pair {
    std::string certificatePath;
    std::string keyPath;
  };

  explicit TestCertificates(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    caKey_ = newKey();
    // The authority has no issuer and no issuer key, so it signs itself; it is valid from now for
    // 3650 days and carries the CA extensions.
    ca_ = newCertificate(caKey_.get(), "omvi test authority", nullptr, nullptr, 0, 3650, true, "");
    caPath_ = write("ca.pem", ca_.get());
  }

  const std::string& authorityPath() const { return caPath_; }

  // A server certificate for `host` (an IP address or a DNS name), valid from `fromDays` to
  // `toDays` days around now, signed by the authority (or by itself when `selfSigned`).
  Pair server(const std::string& name, const std::string& host, long fromDays = -1,
              long toDays = 365, bool selfSigned = false) {
    auto key = newKey();
    // A self-signed server certificate is signed with its own key and names itself as issuer; any
    // other is signed by the authority. `host` is both the common name and the subject alternative
    // name.
    auto certificate = selfSigned ? newCertificate(key.get(), host, nullptr, nullptr, fromDays,
                                                   toDays, false, host)
                                  : newCertificate(key.get(), host, ca_.get(), caKey_.get(),
                                                   fromDays, toDays, false, host);
    Pair pair;
    pair.certificatePath = write(name + ".pem", certificate.get());
    // The key is written without a cipher or passphrase, so a test server can load it directly.
    pair.keyPath = folder_ / (name + ".key");
    FILE* file = std::fopen(pair.keyPath.c_str(), "wb");
    PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
    return pair;
  }

 private:
  using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
  using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

  static Key newKey() {
    Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    if (!key) throw std::runtime_error("no key");
    return key;
  }

  static void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context{};
    X509V3_set_ctx_nodb(&context);
    // Extensions are resolved against the issuer, or against the certificate itself when there is
    // no issuer, as a self-signed certificate needs.
    X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension) throw std::runtime_error("bad extension " + value);
    // X509_add_ext stores a copy, so the local extension is freed right after.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
  }

  static Certificate newCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer,
                                    EVP_PKEY* issuerKey, long fromDays, long toDays, bool isCA,
                                    const std::string& host) {
    // The counter is shared by every instance. Because of the pre-increment, the first certificate
    // gets serial 2 and each later one the next number.
    static long serial = 1;
    Certificate certificate(X509_new(), &X509_free);
    // The value 2 means X.509 version 3, which the extensions below require.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), ++serial);
    // Offsets in seconds from now: the defaults -1 and 365 give a window from one day ago to one
    // year ahead, and a negative toDays gives a certificate that has already expired.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), toDays * 86400);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    // Without an issuer, the subject name also serves as the issuer name.
    X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name);
    if (isCA) {
      addExtension(certificate.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
      addExtension(certificate.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
      const bool isAddress = host.find_first_not_of("0123456789.") == std::string::npos;
      addExtension(certificate.get(), issuer, NID_basic_constraints, "CA:FALSE");
      addExtension(certificate.get(), issuer, NID_subject_alt_name,
                   (isAddress ? "IP:" : "DNS:") + host);
      addExtension(certificate.get(), issuer, NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last so that the signature covers every field and extension set above.
    X509_sign(certificate.get(), issuerKey ? issuerKey : key, EVP_sha256());
    return certificate;
  }

  std::string write(const std::string& name, X509* certificate) const {
    const auto path = folder_ / name;
    FILE* file = std::fopen(path.c_str(), "wb");
    PEM_write_X509(file, certificate);
    std::fclose(file);
    return path.string();
  }

  std::filesystem::path folder_;
  // Empty until the constructor fills them. The deleter is passed because the unique_ptr type
  // holds a function pointer.
  Key caKey_{nullptr, &EVP_PKEY_free};
  Certificate ca_{nullptr, &X509_free};
  std::string caPath_;
};

}  // namespace omvi::testing
