#pragma once

#include "KvRxClass.h"
#include "KvRxObject.h"

// Hashing, key derivation and encryption for password-protected drawings. Users create instances
// from the class object that the runtime publishes in the service dictionary under
// "KvCryptoServices".
class KvCryptoServices : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvCryptoServices)
};

// The platform's implementation; its class object is the published service.
class KvCryptoServicesWinImpl : public KvCryptoServices {
  KV_RX_DECLARE_MEMBERS(KvCryptoServicesWinImpl)
};
