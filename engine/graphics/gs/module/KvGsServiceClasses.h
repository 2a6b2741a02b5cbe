// The runtime classes of the graphics system's services that the module registers: properties,
// backgrounds, the extents accumulator, the filer's database hash and the
// update manager. Their behaviour grows in their own files; here they are the classes the
// module registers and the protocol-extension answers every one of them gives.
#ifndef KV_GS_SERVICE_CLASSES_H
#define KV_GS_SERVICE_CLASSES_H

#include "KvGiConveyorNodes.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

KV_RX_DECLARE_INTERFACE(KvGsProperties, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGsBackgroundProperties, KvGsProperties)
KV_RX_DECLARE_INTERFACE(KvGsVisualStyleProperties, KvGsProperties)
KV_RX_DECLARE_INTERFACE(KvGsViewportProperties, KvGsProperties)
KV_RX_DECLARE_INTERFACE(KvGsRenderEnvironmentProperties, KvGsProperties)
KV_RX_DECLARE_INTERFACE(KvGsRenderSettingsProperties, KvGsProperties)
KV_RX_DECLARE_INTERFACE(KvGsExtAccum, KvGiExtAccum)
KV_RX_DECLARE_INTERFACE(KvGsBackground, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGsSolidBackgroundImpl, KvGsBackground)
KV_RX_DECLARE_INTERFACE(KvGsGradientBackgroundImpl, KvGsBackground)
KV_RX_DECLARE_INTERFACE(KvGsImageBackgroundImpl, KvGsBackground)
KV_RX_DECLARE_INTERFACE(KvGsGroundPlaneBackgroundImpl, KvGsBackground)
KV_RX_DECLARE_INTERFACE(KvGsSkyBackgroundImpl, KvGsBackground)
KV_RX_DECLARE_INTERFACE(KvGsIBLBackgroundImpl, KvGsBackground)
KV_RX_DECLARE_INTERFACE(KvGsUpdateManager, KvRxObject)

#endif  // KV_GS_SERVICE_CLASSES_H
