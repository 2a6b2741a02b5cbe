#include "KvGiConveyorContext.h"

bool KvGiConveyorContext::shouldDraw() const {
  return (effectiveTraits().layerStateFlags &
          (KvGiSubEntityTraitsData::kLayerOff | KvGiSubEntityTraitsData::kLayerFrozen)) == 0;
}
