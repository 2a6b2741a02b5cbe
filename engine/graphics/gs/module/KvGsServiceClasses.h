// The runtime classes of the graphics system's services that the module registers and whose
// behaviour has no files of its own yet: the extents accumulator and the update manager (the
// properties and backgrounds come in through their own headers).
#ifndef KV_GS_SERVICE_CLASSES_H
#define KV_GS_SERVICE_CLASSES_H

#include "KvGiConveyorNodes.h"
#include "KvGsBackgroundProperties.h"
#include "KvGsProperties.h"
#include "KvGsRenderEnvironmentProperties.h"
#include "KvGsRenderSettingsProperties.h"
#include "KvGsVisualStyleProperties.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

KV_RX_DECLARE_INTERFACE(KvGsExtAccum, KvGiExtAccum)
KV_RX_DECLARE_INTERFACE(KvGsUpdateManager, KvRxObject)

#endif  // KV_GS_SERVICE_CLASSES_H
