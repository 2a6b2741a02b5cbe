// The points of an annotative dimension that its representations keep per annotation scale: an
// accessor answers the representation of the scale in effect or the dimension's own field, and
// a setter writes the field for the default representation and the representation itself.
#ifndef KV_DB_DIMENSION_CONTEXT_POINT_H
#define KV_DB_DIMENSION_CONTEXT_POINT_H

#include <cstdint>

#include "KvGePoint3d.h"

class KvDbDimension;
class KvRxClass;

enum class KvDbContextPointRule {
  // The representation answers only when it is not the default one.
  kNonDefault,
  // Any representation answers.
  kAny,
};

// The point of the representation of the scale in effect (its kind point at index) by the rule,
// else own. A representation that is not of kindClass raises KvError_NotThatKindOfClass.
KvGePoint3d kvdbDimensionContextPoint(const KvDbDimension& dimension, const KvRxClass* kindClass,
                                      int32_t index, KvDbContextPointRule rule,
                                      const KvGePoint3d& own);
// Writes own when there is no representation or it is the default one, and the representation's
// point whenever there is one.
void kvdbPutDimensionContextPoint(KvDbDimension& dimension, const KvRxClass* kindClass,
                                  int32_t index, KvGePoint3d& own, const KvGePoint3d& point);

#endif  // KV_DB_DIMENSION_CONTEXT_POINT_H
