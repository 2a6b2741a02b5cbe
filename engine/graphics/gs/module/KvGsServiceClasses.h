// The runtime classes of the graphics system's services that the module registers beside those of
// its libraries: the extents accumulator and the update manager (the properties and backgrounds
// come in through their own headers).
#ifndef KV_GS_SERVICE_CLASSES_H
#define KV_GS_SERVICE_CLASSES_H

#include "KvGiConveyorNodes.h"
#include "KvGiExtAccumImpl.h"
#include "KvGsBackgroundProperties.h"
#include "KvGsProperties.h"
#include "KvGsRenderEnvironmentProperties.h"
#include "KvGsRenderSettingsProperties.h"
#include "KvGsVisualStyleProperties.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

// The graphics system's extents accumulator: the conveyor's accumulator under a class of the
// graphics system, so that what the module makes answers as its own.
class KvGsExtAccum : public KvGiExtAccumImpl {
  KV_RX_DECLARE_MEMBERS(KvGsExtAccum)

 public:
  static KvRxObjectPtr pseudoConstructor();
};

KV_RX_DECLARE_INTERFACE(KvGsUpdateManager, KvRxObject)

#endif  // KV_GS_SERVICE_CLASSES_H
