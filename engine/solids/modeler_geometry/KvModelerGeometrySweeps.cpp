// The sweeps of the modeller geometry: a region along a path, and a profile placed on a path by
// the drawing's sweep options, each made by the solid operations and taken in place of the data.
#include "KvDb3dSolid.h"
#include "KvDbBody.h"
#include "KvDbEntity.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbRegion.h"
#include "KvDbSurface.h"
#include "KvDbSweepOptions.h"
#include "KvGeCurve3d.h"
#include "KvGePlane.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerProfileEntity.h"
#include "MdSolidOps.h"

namespace {

bool holdsSolidModelData(const KvDbEntity& entity) {
  for (KvRxClass* type : {KvDbRegion::staticClass(), KvDb3dSolid::staticClass(),
                          KvDbBody::staticClass(), KvDbSurface::staticClass()})
    if (type && entity.isKindOf(type)) return !kvdbModelerIsEmpty(entity);
  return false;
}

// The drawing's options as the sweep reads them. The memory-only flags of the options are not
// what the sweep follows: the filed ones are (align at start 292, bank 293, base point set 294).
MdSolidOps::SweepOptions sweepValuesOf(const KvDbSweepOptions& options) {
  MdSolidOps::SweepOptions values;
  values.taperAngle = options.draftAngle();
  values.startTaperOffset = options.startDraftDist();
  values.endTaperOffset = options.endDraftDist();
  values.twistAngle = options.twistAngle();
  values.scaleFactor = options.scaleFactor();
  values.alignAngle = options.alignAngle();
  values.alignment = options.align();
  values.alignAtStart = options.flag(292);
  values.basePoint = options.memoryPoint();
  values.interpolation = options.flag(293);
  values.required = options.thirdMemoryFlag();
  values.twistReference = options.twistRefVec();
  values.profileTransformComputed = options.sweepEntityTransform(values.profileTransform);
  values.pathTransformComputed = options.pathEntityTransform(values.pathTransform);
  values.useBasePoint = options.flag(294);
  return values;
}

// A copy of another class raises the class error.
KvSmartPtr<KvDbEntity> entityCopy(const KvDbEntity& entity) {
  const KvRxObjectPtr copy = entity.duplicate();
  return KvSmartPtr<KvDbEntity>::fromObject(copy.get());
}

}  // namespace

KvResult KvModelerGeometryImpl::sweepAlongPath(const KvDbEntity* profile, const KvDbEntity* path,
                                               double draftAngle, bool solid) {
  if (!profile || !path || !holdsSolidModelData(*profile)) return eInvalidInput;
  const KvModelerProfileEntity region(profile);
  const KvModelerProfileEntity along(path);
  MdSolidOps::SweepParams record;
  KvResult r = MdSolidOps::prepareSweep(record, &region, &along, draftAngle, solid);
  if (r != eOk) return r;
  KvModelerGeometryPtr built;
  if ((r = MdSolidOps::sweep(record, built)) != eOk) return r;
  return adoptBuiltBody(built);
}

KvResult KvModelerGeometryNRImpl::sweepWithOptions(const KvDbEntity* profile,
                                                   const KvDbEntity* path,
                                                   const KvDbSweepOptions& options, bool solid,
                                                   bool reserved) {
  if (reserved) return eNotImplementedYet;
  if (!profile || !path) return eInvalidInput;
  const KvSmartPtr<KvDbEntity> profileCopy = entityCopy(*profile);
  const KvSmartPtr<KvDbEntity> pathCopy = entityCopy(*path);
  KvModelerProfileEntity swept(profileCopy.get(), profile->owningDatabase());
  KvModelerProfileEntity along(pathCopy.get(), path->owningDatabase());
  MdSolidOps::SweepOptions values = sweepValuesOf(options);
  MdSolidOps::SweepParams record;
  KvResult r = MdSolidOps::prepareSweepWithOptions(record, &swept, &along, values, solid, false);
  if (r != eOk) return r;
  KvModelerGeometryPtr built;
  if ((r = MdSolidOps::sweep(record, built)) != eOk) return r;
  return adoptBuiltBody(built);
}
