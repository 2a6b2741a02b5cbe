// The runtime classes of the graphics system's services that the module registers: properties,
// backgrounds, culling volumes, the extents accumulator, the filer's database hash and the
// update manager. Their behaviour grows in their own files; here they are the classes the
// module registers and the protocol-extension answers every one of them gives.
#ifndef KV_GS_SERVICE_CLASSES_H
#define KV_GS_SERVICE_CLASSES_H

#include "KvGiConveyorNodes.h"
#include "KvGsBackgroundProperties.h"
#include "KvGsProperties.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

KV_RX_DECLARE_INTERFACE(KvGsExtAccum, KvGiExtAccum)
KV_RX_DECLARE_INTERFACE(KvGsCullingVolume, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGsOrthoCullingVolume, KvGsCullingVolume)
KV_RX_DECLARE_INTERFACE(KvGsFrustumCullingVolume, KvGsCullingVolume)
KV_RX_DECLARE_INTERFACE(KvGsUpdateManager, KvRxObject)

#endif  // KV_GS_SERVICE_CLASSES_H
