#include "KvGsServiceClasses.h"

// Registered without a creation function until their implementations join them: creating one
// through its class raises eNotApplicable meanwhile.
KV_RX_DEFINE_MEMBERS(KvGsExtAccum, KvGiExtAccum, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsUpdateManager, KvRxObject, nullptr)
