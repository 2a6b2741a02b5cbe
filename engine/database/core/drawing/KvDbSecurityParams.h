// The password and digital-signature settings of a drawing, as the DWG 2004-and-later loaders
// find them and the writers apply them again.
#ifndef KV_DB_SECURITY_PARAMS_H
#define KV_DB_SECURITY_PARAMS_H

#include <cstdint>

#include "KvString.h"

struct KvDbSecurityParams {
  // Which protections apply; 0 for none.
  uint32_t flags = 0;
  KvString password;
  // The crypt provider and the key it derives from the password. A new record names the
  // provider default: RC4 (algorithm 0x6801) with a 40-bit key.
  uint32_t providerType = 0;
  KvString providerName;
  uint32_t algorithm = 0x6801;
  uint32_t keyLength = 40;
  // The signer's certificate.
  KvString certSubject;
  KvString certIssuer;
  KvString certSerialNumber;
  KvString comment;
  KvString timeServer;

  KvDbSecurityParams() = default;
  KvDbSecurityParams(const KvDbSecurityParams&) = default;
  KvDbSecurityParams(KvDbSecurityParams&&) = default;
  KvDbSecurityParams& operator=(const KvDbSecurityParams&) = default;
  KvDbSecurityParams& operator=(KvDbSecurityParams&&) = default;
  // The password's text is overwritten by the last record that holds it.
  ~KvDbSecurityParams();

  bool operator==(const KvDbSecurityParams&) const = default;
};

#endif  // KV_DB_SECURITY_PARAMS_H
