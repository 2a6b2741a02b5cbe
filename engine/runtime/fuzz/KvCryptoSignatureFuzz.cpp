// libFuzzer target for the readers of detached signatures, which a signed drawing hands over as
// outside input: checkDetachedSignature, signerCertificateOf and subjectKeyIdOf must answer a
// status in their table or null for any bytes, never crash or read past the end. Raw bytes
// rarely get past the outer DER layers, so the input is also applied as edits to a valid
// signature made here, which reaches the signer, certificate and attribute decoders.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "KvCryptoServices.h"

namespace kvcryptosignaturefuzz {

using Service = KvSmartPtr<KvCryptoServicesWinImpl>;

const KvBinaryDataChunks& signedChunks() {
  static const KvBinaryDataChunks chunks = [] {
    KvBinaryDataChunks all;
    KvBinaryData a;
    for (char c : std::string("AcDb:Header"))
      a.pushBack(uint8_t(c));
    all.pushBack(a);
    all.pushBack(KvBinaryData{1, 2, 3, 0, 255});
    return all;
  }();
  return chunks;
}

// A signature by a throw-away key and certificate, with a subject-key-id attribute. The key is
// made for this run and never written anywhere but a private temporary folder.
KvBinaryData makeSeedSignature(KvCryptoServicesWinImpl& service) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 0x1234);
  X509_NAME* name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Fuzz Signer"), -1, -1, 0);
  X509_set_subject_name(cert, name);
  X509_set_issuer_name(cert, name);
  X509_NAME_free(name);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_sign(cert, key, EVP_sha256());

  std::string folder = (std::filesystem::temp_directory_path() / "kvfuzzsigXXXXXX").string();
  if (!mkdtemp(folder.data())) std::abort();
  const std::string file = folder + "/signer.pem";
  BIO* out = BIO_new_file(file.c_str(), "wb");
  PEM_write_bio_X509(out, cert);
  PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  BIO_free(out);
  service.setCertificateFolder(KvString(std::u16string(folder.begin(), folder.end())));
  const auto signer = service.findCertificate(
      {KvString(u"Fuzz Signer"), KvString(u"Fuzz Signer"), KvString(u"1234"), {}, {}});
  std::filesystem::remove_all(folder);
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!signer) std::abort();
  const auto attribute = service.makeSubjectKeyIdAttribute(KvBinaryData{9, 8, 7, 6});
  KvBinaryData signature;
  if (!service.signDetached(service.makeSignParameters(signer, attribute), signedChunks(),
                            signature))
    std::abort();
  return signature;
}

void readEverything(KvCryptoServicesWinImpl& service, const KvBinaryData& signature) {
  uint32_t status = 99;
  service.checkDetachedSignature(signedChunks(), signature, status);
  if (status != 0 && (status < 2 || status > 8)) std::abort();
  if (const auto cert = service.signerCertificateOf(signature)) {
    KvCertificateDescriptor d;
    cert->describe(d);
  }
  if (const auto attribute = service.subjectKeyIdOf(signature)) {
    KvBinaryData id;
    attribute->keyIdentifier(id);
  }
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No trust anchors: the chain check of a signature that still verifies stays quick.
  static const bool isolated = [] {
    setenv("SSL_CERT_FILE", "/nonexistent/kv-fuzz-anchors.pem", 1);
    setenv("SSL_CERT_DIR", "/nonexistent/kv-fuzz-anchors", 1);
    return true;
  }();
  (void)isolated;
  static Service service = KvRxObjectImpl<KvCryptoServicesWinImpl>::createObject();
  static const KvBinaryData seed = makeSeedSignature(*service);

  KvBinaryData raw;
  for (size_t i = 0; i < size; ++i)
    raw.pushBack(data[i]);
  readEverything(*service, raw);

  // Edits of three bytes each: a 16-bit offset into the seed and a value to XOR there; a first
  // byte with its top bit set also cuts the seed short.
  KvBinaryData edited = seed;
  const int32_t n = edited.length();
  for (size_t i = 0; i + 3 <= size; i += 3) {
    const int32_t at = int32_t((data[i] << 8) | data[i + 1]) % n;
    edited.writableAt(at) ^= data[i + 2] == 0 ? 1 : data[i + 2];
  }
  if (size > 0 && (data[0] & 0x80)) edited.resize(int32_t(data[0] & 0x7f) * n / 128);
  readEverything(*service, edited);
  return 0;
}

}  // namespace kvcryptosignaturefuzz
