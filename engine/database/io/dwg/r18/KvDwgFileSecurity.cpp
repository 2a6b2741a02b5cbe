#include "KvDwgFileSecurity.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "KvDbCrypt.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbHostAppServices.h"
#include "KvError.h"
#include "KvPwdCache.h"
#include "KvRaise.h"
#include "KvResultMessages.h"
#include "KvRxClass.h"
#include "KvRxServices.h"
#include "KvStreamBuf.h"

namespace {

std::atomic<int64_t> gWrongPasswordDelayMs{2000};

// A provider, algorithm or key length of a drawing that the crypt service cannot serve.
class CryptErrorContext : public KvErrorContext {
 public:
  explicit CryptErrorContext(const KvString& provider) : provider_(provider) {}
  KvString messageText() const override {
    return kvrxFormatMessage(eCryptProviderUnavailable, provider_.wideText());
  }
  KvResult resultCode() const override { return eCryptProviderUnavailable; }

 private:
  KvString provider_;
};

// A copy with a representation of its own, so that wiping it touches no other string.
KvString privateCopy(const KvString& text) { return KvString(text.view()); }

// Makes a failed call of the context an error: the page or record cannot be trusted.
void mustSucceed(bool ok) {
  if (!ok) kvThrowError(eDecryptionError);
}

}  // namespace

KvDwgFileSecurity::KvDwgFileSecurity() = default;

KvDwgFileSecurity::~KvDwgFileSecurity() { kvrxWipeText(requestPassword_); }

std::chrono::milliseconds KvDwgFileSecurity::wrongPasswordDelay() {
  return std::chrono::milliseconds(gWrongPasswordDelayMs.load());
}

void KvDwgFileSecurity::setWrongPasswordDelay(std::chrono::milliseconds delay) {
  gWrongPasswordDelayMs.store(delay.count());
}

KvDbCrypt& KvDwgFileSecurity::cryptContext() {
  if (crypt_) return *crypt_;
  const KvSmartPtr<KvRxClass> cls = kvrxFindService<KvRxClass>(u"KvDbCrypt");
  if (!cls) kvThrowError(eDecryptionError);
  const KvRxObjectPtr made = cls->newInstance();
  KvSmartPtr<KvDbCrypt> context = made ? KvDbCrypt::cast(made.get()) : KvSmartPtr<KvDbCrypt>();
  if (!context) kvThrowError(eDwgFileIsEncrypted);
  crypt_ = context;
  return *crypt_;
}

bool KvDwgFileSecurity::encrypt(uint8_t* data, size_t length) {
  if (!crypt_ || !keyReady_) return false;
  if (length > UINT32_MAX) kvThrowError(eDecryptionError);
  mustSucceed(crypt_->encryptData(data, uint32_t(length)));
  return true;
}

bool KvDwgFileSecurity::decrypt(uint8_t* data, size_t length) {
  if (!crypt_ || !keyReady_) return false;
  if (length > UINT32_MAX) kvThrowError(eDecryptionError);
  mustSucceed(crypt_->decryptData(data, uint32_t(length)));
  return true;
}

void KvDwgFileSecurity::decryptPage(uint8_t* data, size_t length) {
  if (decrypt(data, length)) return;
  // Without a service this is eDecryptionError; with one, the drawing's password is missing.
  cryptContext();
  kvThrowError(eDwgFileIsEncrypted);
}

void KvDwgFileSecurity::encryptPage(uint8_t* data, size_t length) {
  // A writer that marks a section encrypted has made the key current; writing its pages plain
  // would leave the drawing unprotected while it claims protection.
  if (encrypt(data, length)) return;
  cryptContext();
  kvThrowError(eDwgFileIsEncrypted);
}

bool KvDwgFileSecurity::checkPassword(const std::vector<uint8_t>& encryptedTest) {
  KvDbCrypt& crypt = cryptContext();
  keyReady_ = false;
  if (!crypt.initialize(params_.password, params_.providerType, params_.providerName,
                        params_.algorithm, params_.keyLength))
    throw KvError(KvSmartPtr<KvErrorContext>(
        KvRxObjectImpl<CryptErrorContext>::createObject(params_.providerName).get()));
  keyReady_ = true;
  if (encryptedTest.size() < kTestTextSize) return false;
  std::vector<uint8_t> copy(encryptedTest);
  mustSucceed(crypt.decryptData(copy.data(), uint32_t(copy.size())));
  return std::memcmp(copy.data(), kTestText, kTestTextSize) == 0;
}

void KvDwgFileSecurity::setRequestPassword(const KvString& password) {
  kvrxWipeText(requestPassword_);
  requestPassword_ = privateCopy(password);
}

bool KvDwgFileSecurity::tryPassword(const KvString& password,
                                    const std::vector<uint8_t>& encryptedTest) {
  kvrxWipeText(params_.password);
  params_.password = privateCopy(password);
  if (checkPassword(encryptedTest)) return true;
  kvrxWipeText(params_.password);
  keyReady_ = false;
  return false;
}

void KvDwgFileSecurity::readSecurityData(KvStreamBuf& section, KvDbHostAppServices* host,
                                         const KvString& fileName) {
  section.moveTo(0, KvStreamBuf::kBegin);
  KvDwgSecurityRecord record;
  record.read(section);
  params_.providerType = uint32_t(record.providerType);
  params_.providerName = record.providerName;
  params_.algorithm = uint32_t(record.algorithm);
  params_.keyLength = uint32_t(record.keyLength);
  cryptContext();

  if (!requestPassword_.isEmpty()) {
    if (tryPassword(requestPassword_, record.encryptedTest)) return;
    std::this_thread::sleep_for(wrongPasswordDelay());
    kvThrowError(eInvalidPassword);
  }
  KvSmartPtr<KvPwdCache> cache = host ? host->passwordCache() : KvSmartPtr<KvPwdCache>();
  if (cache) {
    for (KvSmartPtr<KvPwdIterator> it = cache->newIterator(); !it->done(); it->next()) {
      KvString candidate;
      it->get(candidate);
      const bool fits = tryPassword(candidate, record.encryptedTest);
      kvrxWipeText(candidate);
      if (fits) return;
    }
  }
  if (host) {
    KvString candidate;
    while (host->askPassword(fileName, false, candidate)) {
      const bool fits = tryPassword(candidate, record.encryptedTest);
      if (fits && cache) cache->add(candidate);
      kvrxWipeText(candidate);
      if (fits) return;
    }
    kvrxWipeText(candidate);
  }
  kvThrowError(eDwgFileIsEncrypted);
}

void KvDwgFileSecurity::writeSecurityData(KvStreamBuf& out) {
  KvDwgSecurityRecord record;
  record.providerType = int32_t(params_.providerType);
  record.providerName = params_.providerName;
  record.algorithm = int32_t(params_.algorithm);
  record.keyLength = int32_t(params_.keyLength);
  record.encryptedTest.assign(kTestText, kTestText + kTestTextSize);
  if (!encrypt(record.encryptedTest.data(), record.encryptedTest.size()))
    kvThrowError(eDwgFileIsEncrypted);
  record.write(out);
}

bool KvDwgFileSecurity::readSignatureData(KvStreamBuf& section) {
  try {
    cryptContext();
  } catch (const KvError&) {
    return false;
  }
  section.moveTo(0, KvStreamBuf::kBegin);
  KvDwgSignatureRecord record;
  record.read(section);
  signature_ = std::move(record);
  hasSignature_ = true;
  return true;
}

void KvDwgFileSecurity::writeSignatureData(KvStreamBuf& out) const { signature_.write(out); }

void KvDwgFileSecurity::keepSignature(const KvDwgSignatureRecord& record) {
  signature_ = record;
  hasSignature_ = true;
}

void KvDwgFileSecurity::clearSignature() {
  signature_ = KvDwgSignatureRecord();
  hasSignature_ = false;
}

void KvDwgFileSecurity::verifySignature(uint32_t& status) {
  if (!crypt_) throw KvError(KvString(u"No service to verify Digital Signature!"));
  KvArray<uint8_t> bytes;
  for (uint8_t b : signature_.signature)
    bytes.pushBack(b);
  crypt_->verifySignature(bytes, status);
}

bool KvDwgFileSecurity::makeSignature() {
  if (!crypt_) return false;
  KvArray<uint8_t> bytes;
  if (!crypt_->sign(bytes)) {
    signature_ = KvDwgSignatureRecord();
    hasSignature_ = false;
    return false;
  }
  signature_ = KvDwgSignatureRecord();
  signature_.signature.assign(bytes.begin(), bytes.end());
  hasSignature_ = true;
  return true;
}

bool KvDwgFileSecurity::signingWanted() { return crypt_ && crypt_->signingWanted(params_.flags); }

void KvDwgFileSecurity::addSignatureData(const uint8_t* data, size_t length) {
  if (crypt_) crypt_->addSignatureData(data, length);
}

bool KvDwgFileSecurity::prepareSave(const KvDbDatabase& database) {
  KvDbSecurityParams params;
  database.securityParams(params);
  params_ = params;
  keyReady_ = false;
  // A signature covers the file as it was; every save makes another file, and none is signed
  // here, so a kept signature is never written again.
  signature_ = KvDwgSignatureRecord();
  hasSignature_ = false;
  if ((params_.flags & (0x1 | 0x2 | 0x10)) == 0) return false;
  KvDbCrypt& crypt = cryptContext();
  crypt.signingWanted(params_.flags);
  if ((params_.flags & 0x3) == 0) return false;
  // Encryption without a password would write the drawing readable by anyone while its
  // header says it is protected.
  if (params_.password.isEmpty())
    throw KvError(KvString(u"The drawing asks to be encrypted but has no password; it is not saved"));
  if (!crypt.initialize(params_.password, params_.providerType, params_.providerName,
                        params_.algorithm, params_.keyLength))
    throw KvError(KvSmartPtr<KvErrorContext>(
        KvRxObjectImpl<CryptErrorContext>::createObject(params_.providerName).get()));
  keyReady_ = true;
  return true;
}

void KvDwgFileSecurity::copyToDatabase(KvDbDatabase& database) const {
  database.setSecurityParams(params_);
  // A later save writes the record again; a file read without one leaves none behind.
  kvdbKeptSignature(&database) =
      hasSignature_ ? std::make_shared<const KvDwgSignatureRecord>(signature_) : nullptr;
}
