#include "KvModelerBooleanEntities.h"

#include "KvDbCurve.h"
#include "KvDbEntity.h"
#include "KvDbPoint.h"
#include "KvGeCurve3d.h"
#include "KvGePoint3d.h"

KvResult KvModelerBooleanEntities::appendCurve(const KvGeCurve3d& curve,
                                               const KvGeTolerance& tolerance) {
  KvDbCurvePtr made;
  const KvResult code = KvDbCurve::createFromGeCurve(curve, made, nullptr, tolerance);
  if (code != eOk) return code;
  if (made.isNull()) return eGeneralModelingFailure;
  made_.pushBack(KvDbEntity::cast(made.get()));
  return eOk;
}

KvResult KvModelerBooleanEntities::appendPoint(const KvGePoint3d& point) {
  if (!KvDbPoint::staticClass()) return eNotInitializedYet;
  const KvSmartPtr<KvDbPoint> made = KvDbPoint::createInstance();
  if (made.isNull()) return eNotInitializedYet;
  made->putPosition(point);
  made_.pushBack(KvDbEntity::cast(made.get()));
  return eOk;
}

KvResult kvmdBooleanOfGeometries(KvRxObject* materialDatabase, int32_t operation,
                                 const KvModelerGeometry* a, const KvModelerGeometry* b,
                                 int32_t kindA, int32_t kindB, KvModelerGeometryPtr& result,
                                 KvArray<KvDbEntityPtr>* separate) {
  KvModelerBooleanEntities entities;
  const KvResult code = MdSolidOps::boolean(materialDatabase, operation, a, b, kindA, kindB, result,
                                            separate ? &entities : nullptr);
  if (code == eOk && separate)
    for (const KvDbEntityPtr& entity : entities.entities())
      separate->pushBack(entity);
  return code;
}
