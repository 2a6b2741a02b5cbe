// The drawing entities a boolean of two modeller geometries hands out apart for the curves and
// points its result keeps where the bodies merely touch: each curve as the curve entity of its
// kind, each point as a point entity.
#ifndef KV_MODELER_BOOLEAN_ENTITIES_H
#define KV_MODELER_BOOLEAN_ENTITIES_H

#include <cstdint>

#include "KvArray.h"
#include "KvModelerGeometry.h"
#include "MdSolidOps.h"

class KvModelerBooleanEntities : public MdSolidOps::BooleanEntitySink {
 public:
  // What no curve entity holds gives the maker's code, and the entity, if one was made, is
  // dropped.
  KvResult appendCurve(const KvGeCurve3d& curve, const KvGeTolerance& tolerance) override;
  // eNotInitializedYet while the point class is not registered.
  KvResult appendPoint(const KvGePoint3d& point) override;

  // In the order the boolean gave them.
  const KvArray<KvDbEntityPtr>& entities() const { return made_; }

 private:
  KvArray<KvDbEntityPtr> made_;
};

// MdSolidOps::boolean with its curves and points made entities: separate, when given, gets them
// appended only when the whole call succeeds, and is untouched otherwise.
KvResult kvmdBooleanOfGeometries(KvRxObject* materialDatabase, int32_t operation,
                                 const KvModelerGeometry* a, const KvModelerGeometry* b,
                                 int32_t kindA, int32_t kindB, KvModelerGeometryPtr& result,
                                 KvArray<KvDbEntityPtr>* separate);

#endif  // KV_MODELER_BOOLEAN_ENTITIES_H
