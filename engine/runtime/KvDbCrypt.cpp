#include "KvDbCrypt.h"

#include <cstring>

#include "KvCryptoServices.h"
#include "KvError.h"

KV_RX_DEFINE_MEMBERS(KvDbCrypt, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbCryptImpl, KvDbCrypt, &kvrxConstructPlain<KvDbCryptImpl>)

namespace {

constexpr uint32_t kProvRsaFull = 1;

KvCryptoServices& servicesOf(const KvSmartPtr<KvRxObject>& object) {
  return *static_cast<KvCryptoServices*>(object.get());
}

}  // namespace

void kvrxWipeText(KvString& text) {
  if (!text.isEmpty() && text.referenceCount() == 1) {
    KvChar* units = text.writableBuffer(0);
    explicit_bzero(units, (size_t(text.allocatedLength()) + 1) * sizeof(KvChar));
  }
  text = KvString();
}

KvDbCryptImpl::KvDbCryptImpl()
    : services_(KvRxObjectImpl<KvCryptoServicesWinImpl>::createObject().get()) {}

KvDbCryptImpl::~KvDbCryptImpl() { servicesOf(services_).dropKey(); }

bool KvDbCryptImpl::initialize(const KvString& password, uint32_t providerType,
                               const KvString& providerName, uint32_t algorithm,
                               uint32_t keyBits) {
  const int32_t units = password.charCount();
  KvArray<uint8_t> bytes;
  bytes.resize(units * 2);
  const KvChar* text = password.wideText();
  for (int32_t k = 0; k < units; ++k) {
    bytes.writableAt(2 * k) = uint8_t(text[k] & 0xFF);
    bytes.writableAt(2 * k + 1) = uint8_t(text[k] >> 8);
  }
  const bool ok = servicesOf(services_).deriveKeyFromPassword(
      bytes, providerType == 0 ? kProvRsaFull : providerType, providerName, algorithm, keyBits);
  if (units > 0) explicit_bzero(bytes.writableData(), size_t(bytes.length()));
  return ok;
}

bool KvDbCryptImpl::encryptData(uint8_t* data, uint32_t length) {
  return servicesOf(services_).encryptInPlace(data, length);
}

bool KvDbCryptImpl::decryptData(uint8_t* data, uint32_t length) {
  return servicesOf(services_).decryptInPlace(data, length);
}

bool KvDbCryptImpl::signingWanted(uint32_t& flags) {
  flags &= ~kSignDrawing;
  return false;
}

void KvDbCryptImpl::addSignatureData(const uint8_t*, size_t) {}

bool KvDbCryptImpl::sign(KvArray<uint8_t>& signature) {
  signature.clear();
  return false;
}

void KvDbCryptImpl::verifySignature(const KvArray<uint8_t>&, uint32_t&) {
  throw KvError(KvString(u"No service to verify Digital Signature!"));
}
