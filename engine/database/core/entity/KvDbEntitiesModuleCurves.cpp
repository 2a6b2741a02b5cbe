#include "KvDbEntitiesModule.h"

#include "KvGeCurve3d.h"

KvResult KvDbEntitiesModule::entityToGeCurve(const KvDbEntity*, std::unique_ptr<KvGeCurve3d>&) {
  return eNotImplementedYet;
}

KvResult KvDbEntitiesModule::clipBoundaryFromPolyline(KvDbObjectId, KvArray<KvGePoint2d>&,
                                                      const KvGeMatrix3d&,
                                                      const KvArray<KvGePoint2d>&) {
  return eNotImplementedYet;
}
