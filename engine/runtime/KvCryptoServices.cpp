#include "KvCryptoServices.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "KvCryptoLibrary.h"
#include "KvCryptoText.h"
#include "KvRc4Stream.h"

KV_RX_DEFINE_MEMBERS(KvCryptoServices, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvCryptoServicesWinImpl, KvCryptoServices,
                     &kvrxConstructPlain<KvCryptoServicesWinImpl>)

namespace {

// Algorithm identifiers as encrypted drawings record them.
constexpr uint32_t kAlgorithmRc4 = 0x6801;
constexpr uint32_t kMaxKeyBytes = 16;  // an MD5 digest

// The providers a drawing may name, with the RC4 key lengths each one allows. An empty name
// stands for the default provider of the type.
struct ProviderKind {
  const char16_t* name;
  uint32_t type;
  uint32_t minBits;
  uint32_t maxBits;
  uint32_t defaultBits;
  bool defaultOfType;
};

constexpr uint32_t kProvRsaFull = 1;
constexpr uint32_t kProvDssDh = 13;
constexpr uint32_t kProvRsaAes = 24;

constexpr ProviderKind kProviders[] = {
    {u"Microsoft Base Cryptographic Provider v1.0", kProvRsaFull, 40, 56, 40, false},
    {u"Microsoft Enhanced Cryptographic Provider v1.0", kProvRsaFull, 40, 128, 128, false},
    {u"Microsoft Strong Cryptographic Provider", kProvRsaFull, 40, 128, 128, true},
    {u"Microsoft Enhanced RSA and AES Cryptographic Provider", kProvRsaAes, 40, 128, 128, true},
    {u"Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)", kProvRsaAes, 40, 128,
     128, false},
    {u"Microsoft Base DSS and Diffie-Hellman Cryptographic Provider", kProvDssDh, 40, 56, 40,
     false},
    {u"Microsoft Enhanced DSS and Diffie-Hellman Cryptographic Provider", kProvDssDh, 40, 128, 128,
     true},
};

const ProviderKind* findProvider(uint32_t type, const KvString& name) {
  for (const ProviderKind& p : kProviders) {
    if (p.type != type) continue;
    if (name.isEmpty() ? p.defaultOfType : name.compareIgnoringCase(p.name) == 0) return &p;
  }
  return nullptr;
}

std::string folderFromEnvironment() {
  if (const char* own = std::getenv("QM_CERTIFICATE_FOLDER"); own && *own) return own;
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    return {};
  }
  return base + "/QuillmarkPro/certificates";
}

}  // namespace

// The current key: only its bytes and the cipher; wiped when the last holder lets go.
struct KvCryptoServicesWinImpl::KeyRecord {
  uint8_t key[kMaxKeyBytes] = {};
  uint32_t keyLength = 0;
  uint32_t algorithmId = 0;
  KeyRecord() = default;
  KeyRecord(const KeyRecord&) = delete;
  KeyRecord& operator=(const KeyRecord&) = delete;
  ~KeyRecord() { explicit_bzero(key, sizeof key); }
};

KvCryptoServicesWinImpl::KvCryptoServicesWinImpl() {
  const std::string folder = folderFromEnvironment();
  if (folder.empty()) return;
  // A name that is not UTF-8 would come back from the lenient reading as other bytes, and the
  // store would be looked for in a folder the user never named: no store rather than that one.
  KvString converted;
  if (kvCryptoTextFromUtf8(folder.data(), folder.size(), converted)) certificateFolder_ = converted;
}

KvCryptoServicesWinImpl::~KvCryptoServicesWinImpl() = default;

void KvCryptoServicesWinImpl::setCertificateFolder(const KvString& folder) {
  certificateFolder_ = folder;
}

KvString KvCryptoServicesWinImpl::certificateFolder() const { return certificateFolder_; }

bool KvCryptoServicesWinImpl::deriveKeyFromPassword(const KvBinaryData& password,
                                                    uint32_t providerType,
                                                    const KvString& providerName,
                                                    uint32_t algorithmId, uint32_t keyBits) {
  // A failed derivation must not leave the previous password's key current: the caller would go
  // on encrypting with a key it did not ask for.
  key_.reset();
  const ProviderKind* provider = findProvider(providerType, providerName);
  if (!provider) return false;
  // Block ciphers change the length of what they encrypt, which the in-place calls cannot
  // report; only the stream cipher is served.
  if (algorithmId != kAlgorithmRc4) return false;
  if (keyBits == 0) keyBits = provider->defaultBits;
  if (keyBits % 8 != 0 || keyBits < provider->minBits || keyBits > provider->maxBits) return false;

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  const bool hashed = EVP_Digest(password.data(), size_t(password.length()), digest, &digestLength,
                                 EVP_md5(), nullptr) == 1;
  bool ok = false;
  if (hashed && digestLength >= keyBits / 8) {
    KvSharedPtr<KeyRecord> record(new KeyRecord);
    record->keyLength = keyBits / 8;
    record->algorithmId = algorithmId;
    std::memcpy(record->key, digest, record->keyLength);
    key_ = record;
    ok = true;
  }
  explicit_bzero(digest, sizeof digest);
  return ok;
}

void KvCryptoServicesWinImpl::dropKey() { key_.reset(); }

bool KvCryptoServicesWinImpl::encryptInPlace(uint8_t* data, uint32_t length) {
  if (!key_ || key_->algorithmId != kAlgorithmRc4) return false;
  if (!data && length != 0) return false;
  KvRc4Stream stream(key_->key, key_->keyLength);
  stream.apply(data, length);
  return true;
}

// RC4 is its own inverse.
bool KvCryptoServicesWinImpl::decryptInPlace(uint8_t* data, uint32_t length) {
  return encryptInPlace(data, length);
}
