#include "KvCryptoServices.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvRc4Stream.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvcryptoservicestest {

namespace {

constexpr uint32_t kRc4 = 0x6801;
constexpr uint32_t kProvRsaFull = 1;
const KvString kEnhanced(u"Microsoft Enhanced Cryptographic Provider v1.0");
const KvString kBase(u"Microsoft Base Cryptographic Provider v1.0");

std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

KvBinaryData binary(const std::string& text) {
  KvBinaryData data;
  for (char c : text)
    data.pushBack(uint8_t(c));
  return data;
}

std::vector<uint8_t> bytesOf(const KvBinaryData& data) { return {data.begin(), data.end()}; }

KvSmartPtr<KvCryptoServicesWinImpl> newService() {
  return KvRxObjectImpl<KvCryptoServicesWinImpl>::createObject();
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
    tzset();  // in case it is TZ
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
    tzset();
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvcryptoXXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }
  KvString text() const {
    const std::string s = path_.string();
    return KvString(std::u16string(s.begin(), s.end()));
  }

 private:
  std::filesystem::path path_;
};

// RC4 key stream of the key, as the cipher XORs it into zero bytes.
std::vector<uint8_t> keyStream(const std::vector<uint8_t>& key, size_t length) {
  std::vector<uint8_t> stream(length, 0);
  KvRc4Stream rc4(key.data(), key.size());
  rc4.apply(stream.data(), stream.size());
  return stream;
}

}  // namespace

TEST(KvRc4Stream, ProducesTheKeyStreamsOfRfc6229) {
  struct Case {
    const char* key;
    size_t offset;
    const char* stream;
  };
  const Case cases[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> stream = keyStream(fromHex(c.key), c.offset + 16);
    EXPECT_EQ(std::vector<uint8_t>(stream.begin() + long(c.offset), stream.end()),
              fromHex(c.stream))
        << c.key << " at " << c.offset;
  }
}

// The key of a password is its MD5 digest cut to the key length: encrypting zeros must give the
// RC4 stream of the RFC 1321 digest's leading bytes.
TEST(KvRc4Stream, RefusesAnEmptyKey) {
  const uint8_t key[1] = {1};
  EXPECT_THROW(KvRc4Stream(key, 0), KvError);
  EXPECT_THROW(KvRc4Stream(nullptr, 0), KvError);
}

TEST(KvCryptoServices, PasswordKeyIsTheLeadingBytesOfItsMd5Digest) {
  struct Case {
    const char* password;
    const char* md5;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
  };
  auto service = newService();
  for (const Case& c : cases) {
    const std::vector<uint8_t> digest = fromHex(c.md5);
    for (uint32_t bits : {40u, 64u, 128u}) {
      ASSERT_TRUE(
          service->deriveKeyFromPassword(binary(c.password), kProvRsaFull, kEnhanced, kRc4, bits));
      std::vector<uint8_t> data(48, 0);
      ASSERT_TRUE(service->encryptInPlace(data.data(), uint32_t(data.size())));
      const std::vector<uint8_t> key(digest.begin(), digest.begin() + bits / 8);
      EXPECT_EQ(data, keyStream(key, data.size())) << '"' << c.password << "\" " << bits;
    }
  }
}

TEST(KvCryptoServices, DecryptRestoresWhatEncryptChanged) {
  auto service = newService();
  ASSERT_TRUE(
      service->deriveKeyFromPassword(binary("correct horse"), kProvRsaFull, kBase, kRc4, 40));
  static const char section[] = "SECTION: header variables\0\x01\x02 end";
  const std::vector<uint8_t> plain(section, section + sizeof section - 1);
  std::vector<uint8_t> data = plain;
  ASSERT_TRUE(service->encryptInPlace(data.data(), uint32_t(data.size())));
  EXPECT_NE(data, plain);
  // Every call starts the key stream afresh: a second section encrypts alike.
  std::vector<uint8_t> again = plain;
  ASSERT_TRUE(service->encryptInPlace(again.data(), uint32_t(again.size())));
  EXPECT_EQ(again, data);
  ASSERT_TRUE(service->decryptInPlace(data.data(), uint32_t(data.size())));
  EXPECT_EQ(data, plain);
  // An empty provider name is the type's default provider, and 0 bits its default length: the
  // same key as the strong provider's 128 bits, not the base provider's 40.
  ASSERT_TRUE(
      service->deriveKeyFromPassword(binary("correct horse"), kProvRsaFull, KvString(), kRc4, 0));
  std::vector<uint8_t> byDefault(16, 0);
  ASSERT_TRUE(service->encryptInPlace(byDefault.data(), 16));
  ASSERT_TRUE(service->deriveKeyFromPassword(binary("correct horse"), kProvRsaFull,
                                             KvString(u"microsoft strong cryptographic provider"),
                                             kRc4, 128));
  std::vector<uint8_t> named(16, 0);
  ASSERT_TRUE(service->encryptInPlace(named.data(), 16));
  EXPECT_EQ(byDefault, named);
  ASSERT_TRUE(
      service->deriveKeyFromPassword(binary("correct horse"), kProvRsaFull, kBase, kRc4, 0));
  std::vector<uint8_t> base(16, 0);
  ASSERT_TRUE(service->encryptInPlace(base.data(), 16));
  EXPECT_NE(base, named);
}

// No key after a failed derivation, whatever key was current before it.
TEST(KvCryptoServices, FailedDerivationLeavesNoKey) {
  struct Case {
    const char* what;
    uint32_t type;
    KvString provider;
    uint32_t algorithm;
    uint32_t bits;
  };
  const Case cases[] = {
      {"unknown provider", kProvRsaFull, KvString(u"Quillmark Crypto"), kRc4, 128},
      {"provider of another type", 24, kEnhanced, kRc4, 128},
      {"block cipher AES-128", kProvRsaFull, kEnhanced, 0x660e, 128},
      {"block cipher RC2", kProvRsaFull, kEnhanced, 0x6602, 128},
      {"key longer than the provider allows", kProvRsaFull, kBase, kRc4, 128},
      {"key longer than a digest", kProvRsaFull, kEnhanced, kRc4, 136},
      {"key not whole bytes", kProvRsaFull, kEnhanced, kRc4, 44},
  };
  for (const Case& c : cases) {
    auto service = newService();
    ASSERT_TRUE(service->deriveKeyFromPassword(binary("old"), kProvRsaFull, kEnhanced, kRc4, 128));
    EXPECT_FALSE(
        service->deriveKeyFromPassword(binary("new"), c.type, c.provider, c.algorithm, c.bits))
        << c.what;
    std::vector<uint8_t> data = {1, 2, 3, 4};
    EXPECT_FALSE(service->encryptInPlace(data.data(), 4)) << c.what;
    EXPECT_FALSE(service->decryptInPlace(data.data(), 4)) << c.what;
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4})) << c.what;
  }
}

TEST(KvCryptoServices, EncryptWithoutKeyAnswersFalseAndKeepsTheData) {
  auto service = newService();
  std::vector<uint8_t> data = {9, 8, 7};
  EXPECT_FALSE(service->encryptInPlace(data.data(), 3));
  ASSERT_TRUE(service->deriveKeyFromPassword(binary("pw"), kProvRsaFull, kEnhanced, kRc4, 128));
  service->dropKey();
  EXPECT_FALSE(service->encryptInPlace(data.data(), 3));
  EXPECT_EQ(data, (std::vector<uint8_t>{9, 8, 7}));
}

// The store folder named in the environment is taken as UTF-8; a name that is not UTF-8 would
// be read back as other bytes, naming a folder the user never named.
TEST(KvCryptoServices, StoreFolderFromTheEnvironmentMustBeUtf8) {
  {
    ScopedEnv folder("QM_CERTIFICATE_FOLDER", "/tmp/Zeichnungs\xc3\xa4mter");
    EXPECT_EQ(
        newService()->certificateFolder().compareCodeUnits(KvString(u"/tmp/Zeichnungs\u00e4mter")),
        0);
  }
  ScopedEnv folder("QM_CERTIFICATE_FOLDER", "/tmp/Zeichnungs\xe4mter");  // Latin-1
  EXPECT_TRUE(newService()->certificateFolder().isEmpty());
}

TEST(KvCryptoServices, RuntimePublishesAClassThatCreatesTheService) {
  KvFakeSystemServices services;
  ASSERT_TRUE(kvrxStartRuntime(&services));
  const KvRxObjectPtr published = kvrxServiceDictionary()->lookup(KvString(u"KvCryptoServices"));
  auto* cls = dynamic_cast<KvRxClass*>(published.get());
  ASSERT_NE(cls, nullptr);
  auto service = KvCryptoServices::cast(cls->newInstance().get());
  ASSERT_TRUE(service);
  EXPECT_EQ(service->referenceCount(), 1);
  EXPECT_TRUE(service->deriveKeyFromPassword(binary("pw"), kProvRsaFull, kEnhanced, kRc4, 128));
  service = nullptr;
  kvrxStopRuntime();
}

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key newKey() { return Key(EVP_EC_gen("P-256")); }

time_t utcTime(int year, int month, int day, int hour) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  return timegm(&t);
}

struct CertRequest {
  std::string subject;
  std::string issuer;
  std::vector<uint8_t> serial = {1};  // most significant byte first
  bool ca = false;
  time_t notBefore = utcTime(2026, 3, 4, 12);
  time_t notAfter = utcTime(2046, 3, 4, 12);
  std::string extendedKeyUsage = {};  // none when empty
};

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  ASSERT_NE(ext, nullptr);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for subjectKey signed by issuerKey; issuerCert null makes it self-issued.
Cert makeCertificate(const CertRequest& wanted, EVP_PKEY* subjectKey, EVP_PKEY* issuerKey,
                     X509* issuerCert) {
  Cert cert(X509_new());
  X509_set_version(cert.get(), 2);
  BIGNUM* serial = BN_bin2bn(wanted.serial.data(), int(wanted.serial.size()), nullptr);
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
  BN_free(serial);
  auto name = [](const std::string& cn) {
    X509_NAME* n = X509_NAME_new();
    X509_NAME_add_entry_by_txt(n, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Quillmark Tests"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    return n;
  };
  X509_NAME* subject = name(wanted.subject);
  X509_NAME* issuer = name(wanted.issuer);
  X509_set_subject_name(cert.get(), subject);
  X509_set_issuer_name(cert.get(), issuer);
  X509_NAME_free(subject);
  X509_NAME_free(issuer);
  ASN1_TIME_set(X509_getm_notBefore(cert.get()), wanted.notBefore);
  ASN1_TIME_set(X509_getm_notAfter(cert.get()), wanted.notAfter);
  X509_set_pubkey(cert.get(), subjectKey);
  X509* signer = issuerCert ? issuerCert : cert.get();
  if (wanted.ca) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
  }
  if (!wanted.extendedKeyUsage.empty())
    addExtension(cert.get(), signer, NID_ext_key_usage, wanted.extendedKeyUsage.c_str());
  addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  EXPECT_GT(X509_sign(cert.get(), issuerKey, EVP_sha256()), 0);
  return cert;
}

void writePem(const std::filesystem::path& file, X509* cert, EVP_PKEY* key,
              const std::string& passphrase = "") {
  BIO* out = BIO_new_file(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  PEM_write_bio_X509(out, cert);
  if (key && passphrase.empty())
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  else if (key)
    PEM_write_bio_PrivateKey(out, key, EVP_aes_256_cbc(),
                             reinterpret_cast<const unsigned char*>(passphrase.data()),
                             int(passphrase.size()), nullptr, nullptr);
  BIO_free(out);
}

void writePkcs12(const std::filesystem::path& file, X509* cert, EVP_PKEY* key) {
  // Neither encrypted nor MAC-protected: a store file without a password.
  PKCS12* p12 = PKCS12_create(nullptr, nullptr, key, cert, nullptr, -1, -1, 0, -1, 0);
  ASSERT_NE(p12, nullptr);
  BIO* out = BIO_new_file(file.c_str(), "wb");
  i2d_PKCS12_bio(out, p12);
  BIO_free(out);
  PKCS12_free(p12);
}

KvBinaryDataChunks chunks(std::initializer_list<const char*> texts) {
  KvBinaryDataChunks all;
  for (const char* t : texts)
    all.pushBack(binary(t));
  return all;
}

std::string text(const KvString& s) { return s.toAnsi(); }

// LeakSanitizer's check of what is unreachable now, in builds that have it; it answers nonzero
// and prints the stacks when something is.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

// A root trusted through SSL_CERT_FILE, a signer it issued, and the user's store folder.
class KvCryptoCertificates : public ::testing::Test {
 protected:
  KvCryptoCertificates()
      : anchorsEnv_("SSL_CERT_FILE", (root_ / "anchors.pem").string()),
        anchorDirEnv_("SSL_CERT_DIR", (root_ / "no-such-folder").string()),
        tzEnv_("TZ", "UTC0") {
    std::filesystem::create_directory(root_ / "store");
    rootCert_ = makeCertificate({"Test Root CA", "Test Root CA", {0x10}, true}, rootKey_.get(),
                                rootKey_.get(), nullptr);
    writePem(root_ / "anchors.pem", rootCert_.get(), nullptr);
    signerCert_ = makeCertificate({"Drawing Signer", "Test Root CA", {0xAB, 0x02, 0x01}},
                                  signerKey_.get(), rootKey_.get(), rootCert_.get());
    const std::string folder = storeFolder();  // ASCII: a temporary folder's name
    service_->setCertificateFolder(KvString(std::u16string(folder.begin(), folder.end())));
  }

  std::string storeFolder() const { return (root_ / "store").string(); }
  std::filesystem::path store(const std::string& name) const { return root_ / "store" / name; }

  KvSharedPtr<KvCertificateObject> signerFromStore() {
    writePem(store("signer.pem"), signerCert_.get(), signerKey_.get());
    return service_->findCertificate({KvString(u"Drawing Signer"), KvString(u"Test Root CA"),
                                      KvString(u"ab0201"), KvString(), KvString()});
  }

  KvBinaryData sign(const KvSharedPtr<KvCertificateObject>& cert, const KvBinaryDataChunks& data,
                    const KvSharedPtr<KvSubjectKeyIdAttrib>& attribute = {}) {
    KvBinaryData signature;
    EXPECT_TRUE(
        service_->signDetached(service_->makeSignParameters(cert, attribute), data, signature));
    return signature;
  }

  uint32_t check(const KvBinaryDataChunks& data, const KvBinaryData& signature) {
    uint32_t status = 99;
    service_->checkDetachedSignature(data, signature, status);
    return status;
  }

  TempFolder root_;
  ScopedEnv anchorsEnv_;
  ScopedEnv anchorDirEnv_;
  ScopedEnv tzEnv_;
  Key rootKey_ = newKey();
  Key signerKey_ = newKey();
  Cert rootCert_;
  Cert signerCert_;
  KvSmartPtr<KvCryptoServicesWinImpl> service_ = newService();
};

}  // namespace

TEST_F(KvCryptoCertificates, DetachedSignatureStatusFollowsDataAndTrust) {
  const auto signer = signerFromStore();
  ASSERT_TRUE(signer);
  const KvBinaryData signature = sign(signer, chunks({"AcDb:Header", "", "entities"}));
  ASSERT_FALSE(signature.isEmpty());

  Key selfKey = newKey();
  Cert self = makeCertificate({"Drawing Signer", "Drawing Signer", {7}}, selfKey.get(),
                              selfKey.get(), nullptr);
  writePem(store("self.pem"), self.get(), selfKey.get());
  const auto selfSigned = service_->findCertificate(
      {KvString(u"Drawing Signer"), KvString(u"Drawing Signer"), KvString(u"07"), {}, {}});
  // The store is read in file-name order: "self.pem" comes before "signer.pem".
  ASSERT_TRUE(selfSigned);
  const KvBinaryData selfSignature = sign(selfSigned, chunks({"AcDb:Header", "entities"}));

  KvBinaryData truncated = signature;
  truncated.resize(signature.length() / 2);
  KvBinaryData dataMessage;
  {
    BIO* in = BIO_new_mem_buf("plain", 5);
    CMS_ContentInfo* cms = CMS_data_create(in, CMS_BINARY);
    unsigned char* der = nullptr;
    const int n = i2d_CMS_ContentInfo(cms, &der);
    for (int i = 0; i < n; ++i)
      dataMessage.pushBack(der[i]);
    OPENSSL_free(der);
    CMS_ContentInfo_free(cms);
    BIO_free(in);
  }

  struct Case {
    const char* what;
    KvBinaryDataChunks data;
    KvBinaryData signature;
    uint32_t status;
  };
  const Case cases[] = {
      {"signed chunks", chunks({"AcDb:Header", "", "entities"}), signature, 0},
      {"same bytes, other chunking", chunks({"AcDb:", "Headerentities"}), signature, 0},
      {"altered chunk", chunks({"AcDb:Header", "", "entitieS"}), signature, 2},
      {"missing chunk", chunks({"AcDb:Header"}), signature, 2},
      {"self-signed signer", chunks({"AcDb:Header", "entities"}), selfSignature, 3},
      {"not a signed message", chunks({"plain"}), dataMessage, 6},
      {"empty signature", chunks({"x"}), KvBinaryData(), 7},
      {"truncated signature", chunks({"AcDb:Header", "", "entities"}), truncated, 8},
      {"garbage", chunks({"x"}), binary("not a signature at all"), 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check(c.data, c.signature), c.status) << c.what;

  const auto carried = service_->signerCertificateOf(signature);
  ASSERT_TRUE(carried);
  KvCertificateDescriptor d;
  carried->describe(d);
  EXPECT_EQ(text(d.subject), "Drawing Signer");
  EXPECT_EQ(text(d.serialNumber), "ab0201");
  EXPECT_TRUE(carried->isTrusted());
  EXPECT_FALSE(service_->signerCertificateOf(binary("junk")));
}

TEST_F(KvCryptoCertificates, SubjectKeyIdSurvivesTheSignature) {
  const auto signer = signerFromStore();
  ASSERT_TRUE(signer);
  const KvBinaryData keyId = {0x3a, 0x00, 0xff, 0x10, 0x22, 0x7e, 0x81, 0x05, 0x99, 0xc4};
  const auto attribute = service_->makeSubjectKeyIdAttribute(keyId);
  ASSERT_TRUE(attribute);
  KvBinaryData direct;
  attribute->keyIdentifier(direct);
  EXPECT_EQ(bytesOf(direct), bytesOf(keyId));

  const KvBinaryDataChunks data = chunks({"section one", "section two"});
  const KvBinaryData withId = sign(signer, data, attribute);
  EXPECT_EQ(check(data, withId), 0u);  // an unsigned attribute does not disturb the signature
  const auto read = service_->subjectKeyIdOf(withId);
  ASSERT_TRUE(read);
  KvBinaryData back = binary("stale");
  read->keyIdentifier(back);
  EXPECT_EQ(bytesOf(back), bytesOf(keyId));

  EXPECT_FALSE(service_->subjectKeyIdOf(sign(signer, data)));
  EXPECT_FALSE(service_->subjectKeyIdOf(binary("junk")));
  EXPECT_FALSE(service_->subjectKeyIdOf(KvBinaryData()));
}

TEST_F(KvCryptoCertificates, DescribeGivesSerialNamesAndFixedLongDates) {
  struct Case {
    const char* tz;
    const char* from;
    const char* to;
  };
  // Noon UTC on 4 March 2026 and 1 January 2027: the next day fourteen hours east.
  const Case cases[] = {
      {"UTC0", "Wednesday, March 4, 2026", "Friday, January 1, 2027"},
      {"KIR-14", "Thursday, March 5, 2026", "Saturday, January 2, 2027"},
  };
  CertRequest wanted{"Drawing Signer", "Test Root CA", {0xAB, 0x02, 0x01}};
  wanted.notAfter = utcTime(2027, 1, 1, 12);
  Cert cert = makeCertificate(wanted, signerKey_.get(), rootKey_.get(), rootCert_.get());
  writePem(store("dated.pem"), cert.get(), nullptr);
  const auto found = service_->findCertificate(
      {KvString(u"Drawing Signer"), KvString(u"Test Root CA"), KvString(u"ab0201"), {}, {}});
  ASSERT_TRUE(found);
  for (const Case& c : cases) {
    ScopedEnv tz("TZ", c.tz);
    KvCertificateDescriptor d;
    d.subject = KvString(u"stale");
    found->describe(d);
    EXPECT_EQ(text(d.subject), "Drawing Signer");
    EXPECT_EQ(text(d.issuer), "Test Root CA");
    EXPECT_EQ(text(d.serialNumber), "ab0201");
    EXPECT_EQ(text(d.validFrom), c.from) << c.tz;
    EXPECT_EQ(text(d.validTo), c.to) << c.tz;
  }
}

TEST_F(KvCryptoCertificates, FindCertificateTakesTheFirstSubjectMatchOnly) {
  writePem(store("a.pem"), signerCert_.get(), signerKey_.get());
  Key otherKey = newKey();
  Cert otherRoot = makeCertificate({"Other CA", "Other CA", {0x20}, true}, otherKey.get(),
                                   otherKey.get(), nullptr);
  Cert second = makeCertificate({"Drawing Signer", "Other CA", {0x02}}, signerKey_.get(),
                                otherKey.get(), otherRoot.get());
  writePem(store("b.pem"), second.get(), signerKey_.get());

  struct Case {
    const char16_t* subject;
    const char16_t* issuer;
    const char16_t* serial;
    bool found;
  };
  const Case cases[] = {
      {u"Drawing Signer", u"Test Root CA", u"ab0201", true},
      {u"drawing SIGNER", u"Test Root CA", u"ab0201", true},  // contained, any case
      {u"Signer", u"Test Root CA", u"ab0201", true},
      {u"Drawing Signer", u"Other CA", u"02", false},  // b.pem is not the first match
      {u"Drawing Signer", u"Test Root CA", u"02", false},
      {u"Drawing Signer", u"test root ca", u"ab0201", false},  // issuer compares exactly
      {u"Nobody", u"Test Root CA", u"ab0201", false},
  };
  for (const Case& c : cases) {
    const auto found = service_->findCertificate(
        {KvString(c.subject), KvString(c.issuer), KvString(c.serial), KvString(), KvString()});
    EXPECT_EQ(bool(found), c.found)
        << text(KvString(c.subject)) << " / " << text(KvString(c.issuer));
    if (found) {
      KvCertificateDescriptor d;
      found->describe(d);
      EXPECT_EQ(text(d.serialNumber), "ab0201");
    }
  }
}

TEST_F(KvCryptoCertificates, ListsTrustedCertificatesThatHaveTheirKeys) {
  writePem(store("1-signer.pem"), signerCert_.get(), signerKey_.get());
  Key selfKey = newKey();
  Cert self =
      makeCertificate({"Self Signer", "Self Signer", {3}}, selfKey.get(), selfKey.get(), nullptr);
  writePem(store("2-self.pem"), self.get(), selfKey.get());
  Key lostKey = newKey();
  Cert keyless = makeCertificate({"Keyless Signer", "Test Root CA", {4}}, lostKey.get(),
                                 rootKey_.get(), rootCert_.get());
  writePem(store("3-keyless.pem"), keyless.get(), nullptr);
  Key lockedKey = newKey();
  Cert locked = makeCertificate({"Locked Signer", "Test Root CA", {5}}, lockedKey.get(),
                                rootKey_.get(), rootCert_.get());
  unsigned char secret[16];
  ASSERT_EQ(RAND_bytes(secret, sizeof secret), 1);
  std::string passphrase;
  for (unsigned char b : secret)
    passphrase += char('a' + b % 26);
  writePem(store("4-locked.pem"), locked.get(), lockedKey.get(), passphrase);
  Key p12Key = newKey();
  Cert p12Cert = makeCertificate({"Archive Signer", "Test Root CA", {6}}, p12Key.get(),
                                 rootKey_.get(), rootCert_.get());
  writePkcs12(store("5-archive.p12"), p12Cert.get(), p12Key.get());
  std::ofstream(store("6-notes.txt")) << "not a certificate";

  KvCertificateDescriptorArray list;
  list.pushBack({KvString(u"kept"), {}, {}, {}, {}});
  EXPECT_EQ(service_->listSigningCertificates(list), 2u);
  ASSERT_EQ(list.length(), 3);
  EXPECT_EQ(text(list[0].subject), "kept");
  EXPECT_EQ(text(list[1].subject), "Drawing Signer");
  EXPECT_EQ(text(list[1].serialNumber), "ab0201");
  EXPECT_EQ(text(list[2].subject), "Archive Signer");
  EXPECT_EQ(text(list[2].validFrom), "Wednesday, March 4, 2026");

  // What is listed signs: the key came from the PKCS#12 file.
  const auto archived = service_->findCertificate(list[2]);
  ASSERT_TRUE(archived);
  const KvBinaryDataChunks data = chunks({"drawing"});
  EXPECT_EQ(check(data, sign(archived, data)), 0u);

  service_->setCertificateFolder(KvString(u"/no/such/folder"));
  EXPECT_EQ(service_->listSigningCertificates(list), 0u);
  EXPECT_FALSE(service_->findCertificate(list[1]));
}

TEST_F(KvCryptoCertificates, SigningNeedsACertificateAndItsKey) {
  EXPECT_FALSE(service_->makeSignParameters({}, {}));
  KvBinaryData signature = binary("unchanged");
  EXPECT_FALSE(service_->signDetached({}, chunks({"x"}), signature));
  const auto signer = signerFromStore();
  ASSERT_TRUE(signer);
  const KvBinaryData good = sign(signer, chunks({"x"}));
  // A certificate taken from a signature carries no private key.
  const auto carried = service_->signerCertificateOf(good);
  ASSERT_TRUE(carried);
  const auto parameters = service_->makeSignParameters(carried, {});
  ASSERT_TRUE(parameters);
  EXPECT_FALSE(service_->signDetached(parameters, chunks({"x"}), signature));
  EXPECT_EQ(bytesOf(signature), bytesOf(binary("unchanged")));
}

// A chain to a trusted root is not enough: a certificate issued for a web server is no signer.
TEST_F(KvCryptoCertificates, CertificatesForOtherPurposesAreNotTrusted) {
  writePem(store("1-signer.pem"), signerCert_.get(), signerKey_.get());
  Key serverKey = newKey();
  CertRequest server{"Web Server", "Test Root CA", {0x0c}};
  server.extendedKeyUsage = "serverAuth";
  Cert serverCert = makeCertificate(server, serverKey.get(), rootKey_.get(), rootCert_.get());
  writePem(store("2-server.pem"), serverCert.get(), serverKey.get());
  Key mailKey = newKey();
  CertRequest mail{"Mail Signer", "Test Root CA", {0x0d}};
  mail.extendedKeyUsage = "emailProtection";
  Cert mailCert = makeCertificate(mail, mailKey.get(), rootKey_.get(), rootCert_.get());
  writePem(store("3-mail.pem"), mailCert.get(), mailKey.get());

  KvCertificateDescriptorArray list;
  EXPECT_EQ(service_->listSigningCertificates(list), 2u);
  ASSERT_EQ(list.length(), 2);
  EXPECT_EQ(text(list[0].subject), "Drawing Signer");
  EXPECT_EQ(text(list[1].subject), "Mail Signer");

  const auto found = service_->findCertificate(
      {KvString(u"Web Server"), KvString(u"Test Root CA"), KvString(u"0c"), {}, {}});
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->isTrusted());
  const KvBinaryDataChunks data = chunks({"drawing"});
  EXPECT_EQ(check(data, sign(found, data)), 3u);
}

// The signer's certificate is the one its signer info names, wherever the message carries it.
TEST_F(KvCryptoCertificates, SignerCertificateIsTheSignersAmongOthers) {
  const auto signer = signerFromStore();
  ASSERT_TRUE(signer);
  const KvBinaryDataChunks data = chunks({"AcDb:Header"});
  const KvBinaryData signature = sign(signer, data);
  ASSERT_FALSE(signature.isEmpty());

  // A shorter certificate of the same root: its encoding sorts before the signer's in the
  // message's certificate set.
  Key decoyKey = newKey();
  Cert decoy =
      makeCertificate({"D", "Test Root CA", {9}}, decoyKey.get(), rootKey_.get(), rootCert_.get());
  KvBinaryData withDecoy;
  {
    const unsigned char* p = signature.data();
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, long(signature.length()));
    ASSERT_NE(cms, nullptr);
    ASSERT_EQ(CMS_add1_cert(cms, decoy.get()), 1);
    unsigned char* der = nullptr;
    const int n = i2d_CMS_ContentInfo(cms, &der);
    CMS_ContentInfo_free(cms);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i)
      withDecoy.pushBack(der[i]);
    OPENSSL_free(der);
    p = withDecoy.data();
    cms = d2i_CMS_ContentInfo(nullptr, &p, long(withDecoy.length()));
    ASSERT_NE(cms, nullptr);
    STACK_OF(X509)* carried = CMS_get1_certs(cms);
    CMS_ContentInfo_free(cms);
    ASSERT_EQ(sk_X509_num(carried), 2);
    const bool decoyFirst = X509_cmp(sk_X509_value(carried, 0), decoy.get()) == 0;
    sk_X509_pop_free(carried, X509_free);
    ASSERT_TRUE(decoyFirst) << "the decoy must come first for this test to mean anything";
  }

  EXPECT_EQ(check(data, withDecoy), 0u);
  const auto carried = service_->signerCertificateOf(withDecoy);
  ASSERT_TRUE(carried);
  KvCertificateDescriptor d;
  carried->describe(d);
  EXPECT_EQ(text(d.subject), "Drawing Signer");
  EXPECT_EQ(text(d.serialNumber), "ab0201");
}

TEST_F(KvCryptoCertificates, SignatureNamingAnUnknownDigestLeavesNothingAllocated) {
  if (!__lsan_do_recoverable_leak_check) GTEST_SKIP() << "needs LeakSanitizer";
  const auto signer = signerFromStore();
  ASSERT_TRUE(signer);
  const KvBinaryDataChunks data = chunks({"AcDb:Header", "entities"});
  KvBinaryData signature = sign(signer, data);
  // The message's own list of digests comes before the signer's: its first SHA-256 identifier
  // made one no library knows, while the signer still names SHA-256.
  const std::vector<uint8_t> sha256 = fromHex("0609608648016503040201");
  const std::vector<uint8_t> bytes = bytesOf(signature);
  const auto at = std::search(bytes.begin(), bytes.end(), sha256.begin(), sha256.end());
  ASSERT_NE(at, bytes.end());
  signature.writableAt(int32_t(at - bytes.begin()) + int32_t(sha256.size()) - 1) = 0x7f;
  ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaks before the check itself";
  EXPECT_EQ(check(data, signature), 4u);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}

}  // namespace kvcryptoservicestest
