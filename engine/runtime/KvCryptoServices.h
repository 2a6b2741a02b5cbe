#ifndef KV_CRYPTO_SERVICES_H
#define KV_CRYPTO_SERVICES_H

#include <cstdint>

#include "KvArray.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

// The text description of a certificate. Dates are in the local time zone, in one fixed English
// long-date form ("Wednesday, December 16, 2026") whatever the user's locale, so that a
// descriptor written on one machine finds the same certificate on another.
struct KvCertificateDescriptor {
  KvString subject;
  KvString issuer;
  KvString serialNumber;  // lower-case hexadecimal, most significant byte first
  KvString validFrom;
  KvString validTo;
};

// One certificate with everything it needs to be checked; it owns copies of what it came from,
// so it outlives the store or message that held it.
class KvCertificateObject {
 public:
  virtual ~KvCertificateObject() = default;
  // Leaves the descriptor as five empty strings when the object holds no certificate.
  virtual void describe(KvCertificateDescriptor& out) const = 0;
  // Whether a chain to a trusted root builds for the certificate at the current time.
  virtual bool isTrusted() const = 0;
};

// The subject-key-identifier attribute ("2.5.29.14") that a signature may carry unsigned.
class KvSubjectKeyIdAttrib {
 public:
  virtual ~KvSubjectKeyIdAttrib() = default;
  // The identifier bytes; leaves out unchanged when the attribute cannot be decoded.
  virtual void keyIdentifier(KvBinaryData& out) const = 0;
};

// What signDetached needs: the signer's certificate and private key, the digest and an optional
// unsigned attribute. Opaque to its users.
class KvCryptSignMessagePara {
 public:
  virtual ~KvCryptSignMessagePara() = default;
};

using KvCertificateDescriptorArray = KvArray<KvCertificateDescriptor>;
using KvBinaryDataChunks = KvArray<KvBinaryData>;

// Status of checkDetachedSignature.
enum KvSignatureStatus : uint32_t {
  kvSignatureTrusted = 0,
  kvSignatureMismatch = 2,
  kvSignatureUntrustedSigner = 3,
  kvSignatureUnknownAlgorithm = 4,
  kvSignatureNoSigner = 5,
  kvSignatureNotSigned = 6,
  kvSignatureInvalidArgument = 7,
  kvSignatureOtherFailure = 8,
};

// Key derivation and in-place encryption for password-protected drawings, the user's signing
// certificates and detached signatures for signed drawings. Users create instances from the class
// object that the runtime publishes in the service dictionary under "KvCryptoServices". Failures
// are answered by the return values; nothing is raised for them. One instance is used by one
// thread at a time.
class KvCryptoServices : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvCryptoServices)

 public:
  // Appends the certificates of the user's store that have a private key and are trusted; answers
  // how many were appended.
  virtual uint32_t listSigningCertificates(KvCertificateDescriptorArray& out) = 0;
  // The first certificate of the user's store whose subject contains the descriptor's subject,
  // when its issuer and serial number equal the descriptor's; otherwise null.
  virtual KvSharedPtr<KvCertificateObject> findCertificate(const KvCertificateDescriptor& d) = 0;
  virtual KvSharedPtr<KvSubjectKeyIdAttrib> makeSubjectKeyIdAttribute(
      const KvBinaryData& keyIdentifier) = 0;
  // Null for a null certificate. Signing with the parameters fails when the certificate's private
  // key is not at hand.
  virtual KvSharedPtr<KvCryptSignMessagePara> makeSignParameters(
      const KvSharedPtr<KvCertificateObject>& certificate,
      const KvSharedPtr<KvSubjectKeyIdAttrib>& attribute) = 0;
  // A detached signature over the concatenation of the chunks.
  virtual bool signDetached(const KvSharedPtr<KvCryptSignMessagePara>& parameters,
                            const KvBinaryDataChunks& chunks, KvBinaryData& signature) = 0;
  // Sets status to one of KvSignatureStatus. The signature is outside input.
  virtual void checkDetachedSignature(const KvBinaryDataChunks& chunks,
                                      const KvBinaryData& signature, uint32_t& status) = 0;
  virtual KvSharedPtr<KvCertificateObject> signerCertificateOf(const KvBinaryData& signature) = 0;
  virtual KvSharedPtr<KvSubjectKeyIdAttrib> subjectKeyIdOf(const KvBinaryData& signature) = 0;
  // Makes the key of the password current: the MD5 digest of the password bytes cut to
  // keyBits / 8 bytes, without salt. Only stream ciphers are served. On failure no key is current.
  virtual bool deriveKeyFromPassword(const KvBinaryData& password, uint32_t providerType,
                                     const KvString& providerName, uint32_t algorithmId,
                                     uint32_t keyBits) = 0;
  virtual void dropKey() = 0;
  // Each call runs the cipher from the start of its key stream, as each encrypted section of a
  // drawing is encrypted on its own. False without a current key.
  virtual bool encryptInPlace(uint8_t* data, uint32_t length) = 0;
  virtual bool decryptInPlace(uint8_t* data, uint32_t length) = 0;
};

// The implementation over libcrypto; its class object is the published service. The user's
// certificate store is a folder of PEM and PKCS#12 files (see setCertificateFolder).
class KvCryptoServicesWinImpl : public KvCryptoServices {
  KV_RX_DECLARE_MEMBERS(KvCryptoServicesWinImpl)

 public:
  KvCryptoServicesWinImpl();
  ~KvCryptoServicesWinImpl() override;

  // The folder that stands for the user's certificate store. By default the value of the
  // environment variable QM_CERTIFICATE_FOLDER, else "$XDG_CONFIG_HOME/QuillmarkPro/certificates"
  // (XDG_CONFIG_HOME defaulting to "$HOME/.config"). Private keys in it are not encrypted, or are
  // PKCS#12 files without a password.
  void setCertificateFolder(const KvString& folder);
  KvString certificateFolder() const;

  uint32_t listSigningCertificates(KvCertificateDescriptorArray& out) override;
  KvSharedPtr<KvCertificateObject> findCertificate(const KvCertificateDescriptor& d) override;
  KvSharedPtr<KvSubjectKeyIdAttrib> makeSubjectKeyIdAttribute(
      const KvBinaryData& keyIdentifier) override;
  KvSharedPtr<KvCryptSignMessagePara> makeSignParameters(
      const KvSharedPtr<KvCertificateObject>& certificate,
      const KvSharedPtr<KvSubjectKeyIdAttrib>& attribute) override;
  bool signDetached(const KvSharedPtr<KvCryptSignMessagePara>& parameters,
                    const KvBinaryDataChunks& chunks, KvBinaryData& signature) override;
  void checkDetachedSignature(const KvBinaryDataChunks& chunks, const KvBinaryData& signature,
                              uint32_t& status) override;
  KvSharedPtr<KvCertificateObject> signerCertificateOf(const KvBinaryData& signature) override;
  KvSharedPtr<KvSubjectKeyIdAttrib> subjectKeyIdOf(const KvBinaryData& signature) override;
  bool deriveKeyFromPassword(const KvBinaryData& password, uint32_t providerType,
                             const KvString& providerName, uint32_t algorithmId,
                             uint32_t keyBits) override;
  void dropKey() override;
  bool encryptInPlace(uint8_t* data, uint32_t length) override;
  bool decryptInPlace(uint8_t* data, uint32_t length) override;

 private:
  struct KeyRecord;
  KvSharedPtr<KeyRecord> key_;
  KvString certificateFolder_;
};

#endif  // KV_CRYPTO_SERVICES_H
