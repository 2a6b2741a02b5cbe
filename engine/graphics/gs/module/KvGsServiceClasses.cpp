#include "KvGsServiceClasses.h"

// Registered without a creation function until their implementations join them: creating one
// through its class raises eNotApplicable meanwhile.
KV_RX_DEFINE_MEMBERS(KvGsExtAccum, KvGiExtAccum, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsBackground, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsSolidBackgroundImpl, KvGsBackground, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsGradientBackgroundImpl, KvGsBackground, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsImageBackgroundImpl, KvGsBackground, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsGroundPlaneBackgroundImpl, KvGsBackground, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsSkyBackgroundImpl, KvGsBackground, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsIBLBackgroundImpl, KvGsBackground, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsCullingVolume, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsOrthoCullingVolume, KvGsCullingVolume, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsFrustumCullingVolume, KvGsCullingVolume, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsUpdateManager, KvRxObject, nullptr)
