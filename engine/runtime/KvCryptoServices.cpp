#include "KvCryptoServices.h"

KV_RX_DEFINE_MEMBERS(KvCryptoServices, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvCryptoServicesWinImpl, KvCryptoServices, nullptr)
