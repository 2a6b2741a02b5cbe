#include "KvGsServiceClasses.h"

// Registered without a creation function until their implementations join them: creating one
// through its class raises eNotApplicable meanwhile.
KV_RX_DEFINE_MEMBERS(KvGsProperties, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsBackgroundProperties, KvGsProperties, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsVisualStyleProperties, KvGsProperties, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsViewportProperties, KvGsProperties, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsRenderEnvironmentProperties, KvGsProperties, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsRenderSettingsProperties, KvGsProperties, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsExtAccum, KvGiExtAccum, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsBackground, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsSolidBackgroundImpl, KvGsBackground, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsGradientBackgroundImpl, KvGsBackground, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsImageBackgroundImpl, KvGsBackground, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsGroundPlaneBackgroundImpl, KvGsBackground, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsSkyBackgroundImpl, KvGsBackground, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsIBLBackgroundImpl, KvGsBackground, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsUpdateManager, KvRxObject, nullptr)
