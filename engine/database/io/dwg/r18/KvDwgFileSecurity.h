// The password protection and signature of a paged drawing (2004 format and later): the
// security parameters, the crypt context that serves them, the "AcDb:Security" and
// "AcDb:Signature" records, and how a password is found when a protected drawing is read.
// The paged controllers derive from it and decide which pages go through encrypt and decrypt.
#ifndef KV_DWG_FILE_SECURITY_H
#define KV_DWG_FILE_SECURITY_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "KvDbSecurityParams.h"
#include "KvDwgR18SmallSections.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbCrypt;
class KvDbDatabase;
class KvDbHostAppServices;
class KvStreamBuf;

class KvDwgFileSecurity {
 public:
  // The 16 ASCII letters that every security record holds, encrypted with the password's key.
  static constexpr char kTestText[] = "QuillmarkProKeys";
  static constexpr size_t kTestTextSize = sizeof kTestText - 1;

  KvDwgFileSecurity();
  // The password held here is overwritten when the last copy of it goes.
  virtual ~KvDwgFileSecurity();
  KvDwgFileSecurity(const KvDwgFileSecurity&) = delete;
  KvDwgFileSecurity& operator=(const KvDwgFileSecurity&) = delete;

  // The crypt context, created on first use from the class the service dictionary holds under
  // "KvDbCrypt": eDecryptionError when there is none, eDwgFileIsEncrypted when it creates no
  // context.
  KvDbCrypt& cryptContext();
  KvDbCrypt* existingCryptContext() const { return crypt_.get(); }
  // Whether a password's key is current, so that pages can be encrypted and decrypted.
  bool keyReady() const { return keyReady_; }

  // In place through the current key. Without one nothing changes and false is answered; a
  // context that refuses raises eDecryptionError.
  bool encrypt(uint8_t* data, size_t length);
  bool decrypt(uint8_t* data, size_t length);
  // For an encrypted page: like decrypt, but a page that cannot be decrypted because no
  // password was established raises eDwgFileIsEncrypted (eDecryptionError without a crypt
  // service) instead of letting the page fail its checks as damage.
  void decryptPage(uint8_t* data, size_t length);
  void encryptPage(uint8_t* data, size_t length);

  // Makes the key of the current parameters current and answers whether the encrypted test
  // block decrypts to the test text. A provider, algorithm or key length that cannot be served
  // raises eCryptProviderUnavailable naming the provider.
  bool checkPassword(const std::vector<uint8_t>& encryptedTest);

  // The password of the read request (empty: ask the host). Kept as a copy of its own.
  void setRequestPassword(const KvString& password);

  // Reads "AcDb:Security" from its start and establishes the password: the request's (a wrong
  // one waits, then raises eInvalidPassword), else the first of the host's password cache that
  // fits, else what the host's askPassword offers for fileName (one that fits joins the cache);
  // none raises eDwgFileIsEncrypted. The record's damage raises eDwgNeedsRecovery.
  void readSecurityData(KvStreamBuf& section, KvDbHostAppServices* host,
                        const KvString& fileName);
  // The security record of the current parameters with the test block under the current key.
  void writeSecurityData(KvStreamBuf& out);

  // Reads "AcDb:Signature" from its start; false (nothing read) when no crypt context can be
  // had. The record's damage raises eDwgNeedsRecovery.
  bool readSignatureData(KvStreamBuf& section);
  void writeSignatureData(KvStreamBuf& out) const;
  bool hasSignature() const { return hasSignature_; }
  const KvDwgSignatureRecord& signature() const { return signature_; }
  // The record a save writes; clearSignature leaves none.
  void keepSignature(const KvDwgSignatureRecord& record);
  void clearSignature();
  // Checks the signature over what addSignatureData received; without a crypt context raises
  // "No service to verify Digital Signature!".
  void verifySignature(uint32_t& status);
  // Signs what addSignatureData received; false (and no signature) when the context cannot.
  bool makeSignature();
  // The context's answer whether a save signs (false without a context); it may clear flags.
  bool signingWanted();
  void addSignatureData(const uint8_t* data, size_t length);

  // A save: takes the database's flag word and parameters. When the word asks for encryption
  // (bit 0 or 1) the parameters must carry a password, else the save is refused; the key is
  // made current. A signing request that the context cannot serve is dropped from the word.
  // Answers whether the drawing is saved protected.
  bool prepareSave(const KvDbDatabase& database);
  // After a read: the database keeps the flag word, the accepted parameters and the signature
  // record read (none when the file carried none), so that a later save protects and signs the
  // drawing the same way.
  void copyToDatabase(KvDbDatabase& database) const;

  uint32_t securityFlags() const { return params_.flags; }
  void setSecurityFlags(uint32_t flags) { params_.flags = flags; }
  const KvDbSecurityParams& securityParams() const { return params_; }
  // Bits 0 and 1 of the flag word.
  bool encryptsData() const { return (params_.flags & 0x1) != 0; }
  bool encryptsProperties() const { return (params_.flags & 0x2) != 0; }

  // How long a wrong password given with the read request holds the reader before it fails;
  // 2 seconds unless a test shortens it.
  static std::chrono::milliseconds wrongPasswordDelay();
  static void setWrongPasswordDelay(std::chrono::milliseconds delay);

 private:
  bool tryPassword(const KvString& password, const std::vector<uint8_t>& encryptedTest);

  KvSmartPtr<KvDbCrypt> crypt_;
  KvDbSecurityParams params_;
  KvString requestPassword_;
  KvDwgSignatureRecord signature_;
  bool hasSignature_ = false;
  bool keyReady_ = false;
};

#endif  // KV_DWG_FILE_SECURITY_H
