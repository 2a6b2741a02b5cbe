// The recompute extension of the dimension classes: what rebuilds a dimension's block and
// measures it. The dimension-block recompute module attaches one object of a derived class to
// each dimension class it can rebuild; a class without one is not recomputed.
#ifndef KV_DB_DIMENSION_RECOMPUTE_PE_H
#define KV_DB_DIMENSION_RECOMPUTE_PE_H

#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDimension;
class KvDbDimensionObjectContextData;
class KvDbObject;

class KvDbDimensionRecomputePE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbDimensionRecomputePE)
 public:
  // Recomputes the measurement and stores it on the dimension (open for write).
  virtual void updateMeasurement(KvDbDimension* dimension) = 0;
  // Rebuilds the dimension's block (contextData null) or the block of one of its annotation-scale
  // representations. A failure inside the build leaves the block and the dimension as they were
  // and is reported to the host as a warning for the dimension.
  virtual void recomputeDimBlock(KvDbDimension* dimension,
                                 KvDbDimensionObjectContextData* contextData) = 0;
  // The dimension's whole text as it would read for the value with the text override given.
  virtual void formatDimensionText(KvDbDimension* dimension, KvString& text, double value,
                                   const KvString& textOverride) = 0;

  // The extension attached to the object's class; null when there is none.
  static KvSmartPtr<KvDbDimensionRecomputePE> extensionOf(const KvDbObject* object);
};

#endif  // KV_DB_DIMENSION_RECOMPUTE_PE_H
