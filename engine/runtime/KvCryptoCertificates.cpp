// The certificate and signature side of the crypto services, over libcrypto: the user's store is
// a folder of PEM and PKCS#12 files, trust is a chain to the system's trust anchors, and
// signatures are detached CMS signed-data messages.

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "KvCryptoLibrary.h"
#include "KvCryptoServices.h"
#include "KvCryptoText.h"
#include "KvTextConversion.h"

namespace {

constexpr char kSubjectKeyIdOid[] = "2.5.29.14";
// Certificate files are small; anything larger in the folder is not one and is not read whole.
constexpr std::uintmax_t kMaxStoreFileBytes = 1 << 20;

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct StackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
  void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct ObjectFree {
  void operator()(ASN1_OBJECT* o) const { ASN1_OBJECT_free(o); }
};
struct AttributeFree {
  void operator()(X509_ATTRIBUTE* a) const { X509_ATTRIBUTE_free(a); }
};
struct TypeFree {
  void operator()(ASN1_TYPE* t) const { ASN1_TYPE_free(t); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using StackPtr = std::unique_ptr<STACK_OF(X509), StackFree>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;
using Blob = std::vector<uint8_t>;

// libcrypto keeps a per-thread error queue; what one call leaves there must not be read as the
// outcome of the next one, nor linger for other users of the library.
struct ErrorQueueScope {
  ErrorQueueScope() { ERR_clear_error(); }
  ~ErrorQueueScope() { ERR_clear_error(); }
};

// The texts read here are libcrypto's UTF-8 renderings of certificate names or our own ASCII,
// so the validity answer has nothing to refuse.
KvString fromUtf8(const char* text, size_t length) {
  KvString converted;
  (void)kvCryptoTextFromUtf8(text, length, converted);
  return converted;
}

// Converted here rather than through a code page, which needs the runtime's tables. The
// conversion ends its output with a terminating zero, which does not belong to the text.
std::string toUtf8(const KvString& s) {
  if (s.isEmpty()) return {};
  KvArray<char> bytes;
  kvrxWideToUtf8(s.c_str(), s.length(), bytes);
  return std::string(bytes.data(), size_t(std::max(bytes.length() - 1, 0)));
}

StackPtr newStack() { return StackPtr(sk_X509_new_null()); }

KvString nameEntryText(const X509_NAME* name, int nid) {
  const int at = X509_NAME_get_index_by_NID(name, nid, -1);
  if (at < 0) return {};
  unsigned char* utf8 = nullptr;
  const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
  if (n < 0) return {};
  KvString text = fromUtf8(reinterpret_cast<const char*>(utf8), size_t(n));
  OPENSSL_free(utf8);
  return text;
}

// The name a person reads for a certificate's subject or issuer: its common name, else the
// first of unit, organisation and e-mail address that the name holds.
KvString simpleDisplayName(const X509_NAME* name) {
  if (!name) return {};
  for (int nid :
       {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
    KvString text = nameEntryText(name, nid);
    if (!text.isEmpty()) return text;
  }
  return {};
}

// Every value of a name, joined by ", ": the text a subject search looks in.
KvString simpleNameString(const X509_NAME* name) {
  KvString all;
  for (int i = 0; name && i < X509_NAME_entry_count(name); ++i) {
    unsigned char* utf8 = nullptr;
    const int n =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
    if (n < 0) continue;
    if (!all.isEmpty()) all += u", ";
    all += fromUtf8(reinterpret_cast<const char*>(utf8), size_t(n));
    OPENSSL_free(utf8);
  }
  return all;
}

KvString serialText(const X509* cert) {
  const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
  std::string hex;
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; serial && i < ASN1_STRING_length(serial); ++i) {
    const uint8_t b = ASN1_STRING_get0_data(serial)[i];
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return fromUtf8(hex.data(), hex.size());
}

// The fixed long-date form of a certificate time, in local time.
KvString longDate(const ASN1_TIME* t) {
  std::tm utc{};
  if (!t || ASN1_TIME_to_tm(t, &utc) != 1) return {};
  const time_t seconds = timegm(&utc);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return {};
  static const char* const days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
  static const char* const months[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
  const std::string text = std::string(days[local.tm_wday]) + ", " + months[local.tm_mon] + " " +
                           std::to_string(local.tm_mday) + ", " +
                           std::to_string(local.tm_year + 1900);
  return fromUtf8(text.data(), text.size());
}

class KvCertificateObjectWinImpl : public KvCertificateObject {
 public:
  // Takes the certificate and key over; companions are the certificates that may complete its
  // chain (the rest of its store or message).
  KvCertificateObjectWinImpl(X509Ptr cert, PkeyPtr key, StackPtr companions)
      : cert_(std::move(cert)), key_(std::move(key)), companions_(std::move(companions)) {}

  void describe(KvCertificateDescriptor& out) const override {
    out = KvCertificateDescriptor();
    if (!cert_) return;
    out.subject = simpleDisplayName(X509_get_subject_name(cert_.get()));
    out.issuer = simpleDisplayName(X509_get_issuer_name(cert_.get()));
    out.serialNumber = serialText(cert_.get());
    out.validFrom = longDate(X509_get0_notBefore(cert_.get()));
    out.validTo = longDate(X509_get0_notAfter(cert_.get()));
  }

  bool isTrusted() const override {
    if (!cert_) return false;
    ErrorQueueScope errors;
    std::unique_ptr<X509_STORE, StoreFree> anchors(X509_STORE_new());
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
    if (!anchors || !ctx) return false;
    // The system's trust anchors (SSL_CERT_FILE and SSL_CERT_DIR name others).
    if (X509_STORE_set_default_paths(anchors.get()) != 1) return false;
    if (X509_STORE_CTX_init(ctx.get(), anchors.get(), cert_.get(), companions_.get()) != 1)
      return false;
    // A chain to a system root alone would let any certificate the roots vouch for, a web
    // server's included, pass as a drawing's signer: the certificate must also be fit for
    // signing messages (its key and extended key usages allow it, or it names none).
    if (X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SMIME_SIGN) != 1) return false;
    return X509_verify_cert(ctx.get()) == 1;
  }

  X509* certificate() const { return cert_.get(); }
  EVP_PKEY* privateKey() const { return key_.get(); }

 private:
  X509Ptr cert_;
  PkeyPtr key_;
  StackPtr companions_;
};

// One attribute: its object identifier and each value in its DER encoding.
struct AttributeCopy {
  std::string oid;
  std::vector<Blob> values;
};

class KvSubjectKeyIdAttribWinImpl : public KvSubjectKeyIdAttrib {
 public:
  explicit KvSubjectKeyIdAttribWinImpl(AttributeCopy attribute)
      : attribute_(std::move(attribute)) {}

  void keyIdentifier(KvBinaryData& out) const override {
    if (attribute_.values.empty()) return;
    const Blob& der = attribute_.values.front();
    const unsigned char* p = der.data();
    ASN1_OCTET_STRING* octets = d2i_ASN1_OCTET_STRING(nullptr, &p, long(der.size()));
    if (!octets) {
      ERR_clear_error();
      return;
    }
    if (p == der.data() + der.size()) {
      const int n = ASN1_STRING_length(octets);
      out.resize(n);
      if (n > 0) std::copy_n(ASN1_STRING_get0_data(octets), n, out.writableData());
    }
    ASN1_OCTET_STRING_free(octets);
  }

  const AttributeCopy& attribute() const { return attribute_; }

 private:
  AttributeCopy attribute_;
};

class KvCryptSignMessageParaWinImpl : public KvCryptSignMessagePara {
 public:
  KvCryptSignMessageParaWinImpl(X509Ptr cert, PkeyPtr key, const EVP_MD* digest,
                                std::unique_ptr<AttributeCopy> unauthenticated)
      : cert_(std::move(cert)),
        key_(std::move(key)),
        digest_(digest),
        unauthenticated_(std::move(unauthenticated)) {}

  X509* certificate() const { return cert_.get(); }
  EVP_PKEY* privateKey() const { return key_.get(); }
  const EVP_MD* digest() const { return digest_; }
  const AttributeCopy* unauthenticatedAttribute() const { return unauthenticated_.get(); }

 private:
  X509Ptr cert_;
  PkeyPtr key_;
  const EVP_MD* digest_;  // libcrypto's static table; null lets the signer pick its default
  std::unique_ptr<AttributeCopy> unauthenticated_;
};

X509Ptr upRef(X509* x) {
  if (!x || X509_up_ref(x) != 1) return nullptr;
  return X509Ptr(x);
}

PkeyPtr upRef(EVP_PKEY* k) {
  if (!k || EVP_PKEY_up_ref(k) != 1) return nullptr;
  return PkeyPtr(k);
}

// The user's store as read from its folder, in file-name order and, within a file, in the
// order of its contents.
struct CertificateStore {
  std::vector<X509Ptr> certificates;
  std::vector<PkeyPtr> keys;

  StackPtr allCertificates() const {
    StackPtr all = newStack();
    for (const X509Ptr& c : certificates)
      if (X509Ptr copy = upRef(c.get()); copy && sk_X509_push(all.get(), copy.get()) != 0)
        (void)copy.release();
    return all;
  }

  PkeyPtr keyOf(X509* cert) const {
    for (const PkeyPtr& k : keys)
      if (X509_check_private_key(cert, k.get()) == 1) return upRef(k.get());
    ERR_clear_error();
    return nullptr;
  }
};

// Encrypted keys are not read: the store has no way to ask for their passwords, and libcrypto
// would otherwise prompt on the terminal.
int refusePassword(char*, int, int, void*) { return -1; }

void readPemFile(BIO* in, CertificateStore& store) {
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(in, nullptr, refusePassword, nullptr);
  if (!infos) return;
  for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
    X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509) store.certificates.push_back(upRef(info->x509));
    if (info->x_pkey && info->x_pkey->dec_pkey) store.keys.push_back(upRef(info->x_pkey->dec_pkey));
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
}

void readPkcs12File(BIO* in, CertificateStore& store) {
  PKCS12* p12 = d2i_PKCS12_bio(in, nullptr);
  if (!p12) return;
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* others = nullptr;
  if (PKCS12_parse(p12, nullptr, &key, &cert, &others) == 1) {
    if (cert) store.certificates.emplace_back(cert);
    if (key) store.keys.emplace_back(key);
    for (int i = 0; others && i < sk_X509_num(others); ++i)
      store.certificates.push_back(upRef(sk_X509_value(others, i)));
    sk_X509_pop_free(others, X509_free);
  }
  PKCS12_free(p12);
}

CertificateStore openStore(const KvString& folder) {
  CertificateStore store;
  if (folder.isEmpty()) return store;
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(fs::path(toUtf8(folder)), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code ignored;
    if (it->is_regular_file(ignored) && it->file_size(ignored) <= kMaxStoreFileBytes)
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  ErrorQueueScope errors;
  for (const fs::path& file : files) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    BioPtr in(BIO_new_file(file.c_str(), "rb"));
    if (!in) continue;
    if (ext == ".p12" || ext == ".pfx")
      readPkcs12File(in.get(), store);
    else
      readPemFile(in.get(), store);
  }
  std::erase(store.certificates, nullptr);
  std::erase(store.keys, nullptr);
  return store;
}

// The chunks, as one memory BIO that reads as ended (0, not "try again") after the last byte:
// they are all there is, and readers through a filter take a retry at the end for an error.
BioPtr chunksBio(const KvBinaryDataChunks& chunks) {
  BioPtr data(BIO_new(BIO_s_mem()));
  if (!data) return nullptr;
  BIO_set_mem_eof_return(data.get(), 0);
  for (const KvBinaryData& chunk : chunks) {
    if (chunk.isEmpty()) continue;
    if (BIO_write(data.get(), chunk.data(), chunk.length()) != chunk.length()) return nullptr;
  }
  return data;
}

// The signature as a CMS message; null when it is not one. The signature is outside input:
// libcrypto's decoder checks every length against the bytes given.
CmsPtr parseMessage(const KvBinaryData& signature) {
  if (signature.isEmpty()) return nullptr;
  const unsigned char* p = signature.data();
  return CmsPtr(d2i_CMS_ContentInfo(nullptr, &p, long(signature.length())));
}

CMS_SignerInfo* firstSigner(CMS_ContentInfo* cms) {
  if (OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) return nullptr;
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
  return sk_CMS_SignerInfo_num(signers) > 0 ? sk_CMS_SignerInfo_value(signers, 0) : nullptr;
}

bool copyAttribute(const X509_ATTRIBUTE* attribute, AttributeCopy& out) {
  char oid[128];
  const int n = OBJ_obj2txt(oid, sizeof oid,
                            X509_ATTRIBUTE_get0_object(const_cast<X509_ATTRIBUTE*>(attribute)), 1);
  if (n <= 0 || n >= int(sizeof oid)) return false;
  out.oid.assign(oid, size_t(n));
  for (int i = 0; i < X509_ATTRIBUTE_count(attribute); ++i) {
    ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(const_cast<X509_ATTRIBUTE*>(attribute), i);
    unsigned char* der = nullptr;
    const int length = i2d_ASN1_TYPE(value, &der);
    if (length < 0) return false;
    out.values.emplace_back(der, der + length);
    OPENSSL_free(der);
  }
  return true;
}

// The attribute rebuilt from its copy, for adding to a signer.
std::unique_ptr<X509_ATTRIBUTE, AttributeFree> buildAttribute(const AttributeCopy& copy) {
  std::unique_ptr<ASN1_OBJECT, ObjectFree> object(OBJ_txt2obj(copy.oid.c_str(), 1));
  std::unique_ptr<X509_ATTRIBUTE, AttributeFree> attribute(X509_ATTRIBUTE_new());
  if (!object || !attribute || X509_ATTRIBUTE_set1_object(attribute.get(), object.get()) != 1)
    return nullptr;
  for (const Blob& der : copy.values) {
    const unsigned char* p = der.data();
    std::unique_ptr<ASN1_TYPE, TypeFree> value(d2i_ASN1_TYPE(nullptr, &p, long(der.size())));
    if (!value || value->type == V_ASN1_BOOLEAN) return nullptr;
    if (X509_ATTRIBUTE_set1_data(attribute.get(), value->type, value->value.ptr, -1) != 1)
      return nullptr;
  }
  return attribute;
}

// The status of a failed verification from what libcrypto reported.
uint32_t statusOfVerifyFailure() {
  uint32_t status = kvSignatureOtherFailure;
  while (const unsigned long e = ERR_get_error()) {
    if (ERR_GET_LIB(e) != ERR_LIB_CMS) continue;
    switch (ERR_GET_REASON(e)) {
      case CMS_R_VERIFICATION_FAILURE:
      case CMS_R_CONTENT_VERIFY_ERROR:
      case CMS_R_MESSAGEDIGEST_WRONG_LENGTH:
        return kvSignatureMismatch;
      case CMS_R_UNKNOWN_DIGEST_ALGORITHM:
      case CMS_R_UNSUPPORTED_CONTENT_TYPE:
      case CMS_R_NO_DIGEST_SET:
        status = kvSignatureUnknownAlgorithm;
        break;
      case CMS_R_NO_SIGNERS:
        status = kvSignatureNoSigner;
        break;
      default:
        break;
    }
  }
  return status;
}

}  // namespace

uint32_t KvCryptoServicesWinImpl::listSigningCertificates(KvCertificateDescriptorArray& out) {
  const CertificateStore store = openStore(certificateFolder_);
  uint32_t appended = 0;
  for (const X509Ptr& cert : store.certificates) {
    PkeyPtr key = store.keyOf(cert.get());
    if (!key) continue;
    const KvCertificateObjectWinImpl object(upRef(cert.get()), std::move(key),
                                            store.allCertificates());
    if (!object.isTrusted()) continue;
    KvCertificateDescriptor d;
    object.describe(d);
    out.pushBack(d);
    ++appended;
  }
  return appended;
}

KvSharedPtr<KvCertificateObject> KvCryptoServicesWinImpl::findCertificate(
    const KvCertificateDescriptor& d) {
  const CertificateStore store = openStore(certificateFolder_);
  KvString wanted = d.subject;
  wanted.toLower();
  for (const X509Ptr& cert : store.certificates) {
    KvString names = simpleNameString(X509_get_subject_name(cert.get()));
    names.toLower();
    if (names.indexOf(wanted.c_str()) < 0) continue;
    // Only the first certificate under the subject is considered, so that a descriptor never
    // silently selects a different certificate than the one it was written for.
    KvSharedPtr<KvCertificateObject> found(new KvCertificateObjectWinImpl(
        upRef(cert.get()), store.keyOf(cert.get()), store.allCertificates()));
    KvCertificateDescriptor have;
    found->describe(have);
    if (have.issuer.compareCodeUnits(d.issuer) != 0 ||
        have.serialNumber.compareCodeUnits(d.serialNumber) != 0)
      return {};
    return found;
  }
  return {};
}

KvSharedPtr<KvSubjectKeyIdAttrib> KvCryptoServicesWinImpl::makeSubjectKeyIdAttribute(
    const KvBinaryData& keyIdentifier) {
  ErrorQueueScope errors;
  ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
  if (!octets) return {};
  AttributeCopy attribute;
  attribute.oid = kSubjectKeyIdOid;
  unsigned char* der = nullptr;
  int length = -1;
  if (ASN1_OCTET_STRING_set(octets, keyIdentifier.data(), keyIdentifier.length()) == 1)
    length = i2d_ASN1_OCTET_STRING(octets, &der);
  ASN1_OCTET_STRING_free(octets);
  if (length < 0) return {};
  attribute.values.emplace_back(der, der + length);
  OPENSSL_free(der);
  return KvSharedPtr<KvSubjectKeyIdAttrib>(new KvSubjectKeyIdAttribWinImpl(std::move(attribute)));
}

KvSharedPtr<KvCryptSignMessagePara> KvCryptoServicesWinImpl::makeSignParameters(
    const KvSharedPtr<KvCertificateObject>& certificate,
    const KvSharedPtr<KvSubjectKeyIdAttrib>& attribute) {
  const auto* cert = dynamic_cast<const KvCertificateObjectWinImpl*>(certificate.get());
  if (!cert || !cert->certificate()) return {};
  // The digest of the certificate's own signature algorithm.
  int digestNid = NID_undef;
  const EVP_MD* digest = nullptr;
  if (OBJ_find_sigid_algs(X509_get_signature_nid(cert->certificate()), &digestNid, nullptr) == 1 &&
      digestNid != NID_undef)
    digest = EVP_get_digestbynid(digestNid);
  std::unique_ptr<AttributeCopy> unauthenticated;
  if (const auto* a = dynamic_cast<const KvSubjectKeyIdAttribWinImpl*>(attribute.get()))
    unauthenticated = std::make_unique<AttributeCopy>(a->attribute());
  return KvSharedPtr<KvCryptSignMessagePara>(new KvCryptSignMessageParaWinImpl(
      upRef(cert->certificate()), upRef(cert->privateKey()), digest, std::move(unauthenticated)));
}

bool KvCryptoServicesWinImpl::signDetached(const KvSharedPtr<KvCryptSignMessagePara>& parameters,
                                           const KvBinaryDataChunks& chunks,
                                           KvBinaryData& signature) {
  const auto* para = dynamic_cast<const KvCryptSignMessageParaWinImpl*>(parameters.get());
  if (!para || !para->certificate() || !para->privateKey()) return false;
  ErrorQueueScope errors;
  constexpr unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOATTR;
  CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
  if (!cms) return false;
  CMS_SignerInfo* signer =
      CMS_add1_signer(cms.get(), para->certificate(), para->privateKey(), para->digest(), flags);
  if (!signer) return false;
  if (const AttributeCopy* copy = para->unauthenticatedAttribute()) {
    auto attribute = buildAttribute(*copy);
    if (!attribute || CMS_unsigned_add1_attr(signer, attribute.get()) != 1) return false;
  }
  BioPtr data = chunksBio(chunks);
  if (!data || CMS_final(cms.get(), data.get(), nullptr, CMS_DETACHED | CMS_BINARY) != 1)
    return false;
  unsigned char* der = nullptr;
  const int length = i2d_CMS_ContentInfo(cms.get(), &der);
  if (length <= 0) return false;
  signature.resize(length);
  std::copy_n(der, length, signature.writableData());
  OPENSSL_free(der);
  return true;
}

void KvCryptoServicesWinImpl::checkDetachedSignature(const KvBinaryDataChunks& chunks,
                                                     const KvBinaryData& signature,
                                                     uint32_t& status) {
  ErrorQueueScope errors;
  if (signature.isEmpty()) {
    status = kvSignatureInvalidArgument;
    return;
  }
  CmsPtr cms = parseMessage(signature);
  if (!cms) {
    status = kvSignatureOtherFailure;
    return;
  }
  if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
    status = kvSignatureNotSigned;
    return;
  }
  if (!firstSigner(cms.get())) {
    status = kvSignatureNoSigner;
    return;
  }
  BioPtr data = chunksBio(chunks);
  // CMS_verify reads a memory BIO through a read-only copy of its own, and leaves that copy
  // unfreed when the message names a digest it cannot set up. Behind a filter it reads ours
  // directly and gives the chain back whole, on every path.
  BioPtr filter(BIO_new(BIO_f_null()));
  if (!data || !filter) {
    status = kvSignatureOtherFailure;
    return;
  }
  BIO_push(filter.get(), data.get());
  // The signature alone is checked here (every signer's, where the message has more than the
  // first); whether the first signer is trusted is the chain check of the certificate below.
  const int verified = CMS_verify(cms.get(), nullptr, nullptr, filter.get(), nullptr,
                                  CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY);
  BIO_pop(filter.get());
  if (verified != 1) {
    status = statusOfVerifyFailure();
    return;
  }
  STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
  X509* signerCert = sk_X509_num(signers) > 0 ? sk_X509_value(signers, 0) : nullptr;
  sk_X509_free(signers);
  STACK_OF(X509)* carried = CMS_get1_certs(cms.get());
  const KvCertificateObjectWinImpl signer(upRef(signerCert), nullptr, StackPtr(carried));
  status = signer.isTrusted() ? kvSignatureTrusted : kvSignatureUntrustedSigner;
}

KvSharedPtr<KvCertificateObject> KvCryptoServicesWinImpl::signerCertificateOf(
    const KvBinaryData& signature) {
  ErrorQueueScope errors;
  CmsPtr cms = parseMessage(signature);
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) return {};
  CMS_SignerInfo* signer = firstSigner(cms.get());
  if (!signer) return {};
  StackPtr carried(CMS_get1_certs(cms.get()));
  // The message may carry other certificates (its chain, or any a sender chose to add) in any
  // order: the one answered is the one the signer info names.
  for (int i = 0; carried && i < sk_X509_num(carried.get()); ++i) {
    X509* candidate = sk_X509_value(carried.get(), i);
    if (CMS_SignerInfo_cert_cmp(signer, candidate) != 0) continue;
    X509Ptr own = upRef(candidate);
    if (!own) return {};
    return KvSharedPtr<KvCertificateObject>(
        new KvCertificateObjectWinImpl(std::move(own), nullptr, std::move(carried)));
  }
  return {};
}

KvSharedPtr<KvSubjectKeyIdAttrib> KvCryptoServicesWinImpl::subjectKeyIdOf(
    const KvBinaryData& signature) {
  ErrorQueueScope errors;
  CmsPtr cms = parseMessage(signature);
  if (!cms) return {};
  CMS_SignerInfo* signer = firstSigner(cms.get());
  if (!signer) return {};
  std::unique_ptr<ASN1_OBJECT, ObjectFree> oid(OBJ_txt2obj(kSubjectKeyIdOid, 1));
  if (!oid) return {};
  const int at = CMS_unsigned_get_attr_by_OBJ(signer, oid.get(), -1);
  if (at < 0) return {};
  AttributeCopy copy;
  if (!copyAttribute(CMS_unsigned_get_attr(signer, at), copy)) return {};
  return KvSharedPtr<KvSubjectKeyIdAttrib>(new KvSubjectKeyIdAttribWinImpl(std::move(copy)));
}
