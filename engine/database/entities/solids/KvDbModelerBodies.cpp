// Bodies made from profiles: each is one modeller operation between the invalidation of what was
// drawn from the old data and the count of the change. The two lofts have no modeller operation
// of their own yet and answer as a modeller without them does, the data staying as they were.
#include "KvDbModelerGeometryImpl.h"
#include "KvModelerGeometry.h"

KvResult KvDbModelerGeometryImpl::makeExtrudedBody(const KvDbEntity* profile,
                                                   const KvGeVector3d& direction,
                                                   const KvDbSweepOptions& options,
                                                   bool createSolid) {
  invalidateCachedData();
  const KvModelerGeometryPtr m = getModeler(0, false);
  if (!m) return eNotImplementedYet;
  return finishModification(m->extrudeAlongDirection(profile, direction, options, createSolid));
}

KvResult KvDbModelerGeometryImpl::makeLoftedBody(const KvArray<KvSmartPtr<KvDbEntity>>&,
                                                 const KvArray<KvSmartPtr<KvDbEntity>>&,
                                                 const KvDbEntity*, const KvDbLoftOptions&, bool) {
  return eNotImplementedYet;
}

KvResult KvDbModelerGeometryImpl::makeLoftedBodyFromTwo(const KvDbEntity*, const KvDbEntity*,
                                                        bool) {
  return eNotImplementedYet;
}

KvResult KvDbModelerGeometryImpl::makeRevolvedBody(const KvDbEntity* profile,
                                                   const KvGePoint3d& axisPoint,
                                                   const KvGeVector3d& axisDirection,
                                                   double revolveAngle, double startAngle,
                                                   const KvDbRevolveOptions& options,
                                                   bool createSolid) {
  invalidateCachedData();
  const KvModelerGeometryPtr m = getModeler(0, false);
  if (!m) return eNotImplementedYet;
  return finishModification(m->revolveFromStartAngle(profile, axisPoint, axisDirection,
                                                     revolveAngle, startAngle, &options,
                                                     createSolid, nullptr));
}

KvResult KvDbModelerGeometryImpl::makeSweptBody(const KvDbEntity* profile, const KvDbEntity* path,
                                                const KvDbSweepOptions& options,
                                                bool createSolid) {
  invalidateCachedData();
  const KvModelerGeometryPtr m = getModeler(0, false);
  if (!m) return eNotImplementedYet;
  return finishModification(m->sweepWithOptions(profile, path, options, createSolid, false));
}
