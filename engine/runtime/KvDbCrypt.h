#ifndef KV_DB_CRYPT_H
#define KV_DB_CRYPT_H

#include <cstddef>
#include <cstdint>

#include "KvArray.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

// The crypt context of one load or save of a password-protected drawing. The drawing readers and
// writers create it from the class object that the database core publishes in the service
// dictionary under "KvDbCrypt"; a context serves one drawing on one thread at a time.
//
// Only the password's key is served here. This platform has no certificate store for drawings,
// so a context never signs (signingWanted clears the signing bit) and verifying a signature
// raises "No service to verify Digital Signature!".
class KvDbCrypt : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbCrypt)

 public:
  // The security flag word's bits as drawings carry them.
  static constexpr uint32_t kEncryptData = 0x1;
  static constexpr uint32_t kEncryptProperties = 0x2;
  static constexpr uint32_t kSignDrawing = 0x10;

  // Makes the key of the password current for the provider, algorithm and key length a drawing
  // names; false (and no key current) when they cannot be served. The password is not kept.
  virtual bool initialize(const KvString& password, uint32_t providerType,
                          const KvString& providerName, uint32_t algorithm, uint32_t keyBits) = 0;
  // Each call runs the cipher from the start of its key stream, as every encrypted page and the
  // test block of a drawing are encrypted on their own. False without a current key.
  virtual bool encryptData(uint8_t* data, uint32_t length) = 0;
  virtual bool decryptData(uint8_t* data, uint32_t length) = 0;
  // Whether a save should sign the drawing; takes the flag word and clears the bits it cannot
  // serve, so that the file does not claim a protection it lacks.
  virtual bool signingWanted(uint32_t& flags) = 0;
  // The next bytes a signature would cover.
  virtual void addSignatureData(const uint8_t* data, size_t length) = 0;
  // A signature over what addSignatureData received; false when none can be made.
  virtual bool sign(KvArray<uint8_t>& signature) = 0;
  // Checks a stored signature against what addSignatureData received; sets status.
  virtual void verifySignature(const KvArray<uint8_t>& signature, uint32_t& status) = 0;
};

// The context over the runtime's MD5 (libcrypto) and RC4.
class KvDbCryptImpl : public KvDbCrypt {
  KV_RX_DECLARE_MEMBERS(KvDbCryptImpl)

 public:
  KvDbCryptImpl();
  ~KvDbCryptImpl() override;

  // The key is the MD5 digest of the password's UTF-16LE code units (no terminator) cut to
  // keyBits / 8 bytes, without salt. A drawing that names no provider type (0) is served by the
  // full-RSA type's default provider. Only RC4 (0x6801) is served: block ciphers would change
  // the length of what they encrypt in place.
  bool initialize(const KvString& password, uint32_t providerType, const KvString& providerName,
                  uint32_t algorithm, uint32_t keyBits) override;
  bool encryptData(uint8_t* data, uint32_t length) override;
  bool decryptData(uint8_t* data, uint32_t length) override;
  bool signingWanted(uint32_t& flags) override;
  void addSignatureData(const uint8_t* data, size_t length) override;
  bool sign(KvArray<uint8_t>& signature) override;
  void verifySignature(const KvArray<uint8_t>& signature, uint32_t& status) override;

 private:
  KvSmartPtr<KvRxObject> services_;
};

// Overwrites the text's code units before dropping it, when this string is the last holder of
// its representation; a representation shared with another string is only let go, and its last
// holder wipes it. For passwords, which must not outlive their use in freed memory.
void kvrxWipeText(KvString& text);

#endif  // KV_DB_CRYPT_H
