// The modelling operations of the modeller geometry: bodies extruded and revolved from drawing
// profiles, booleans with another geometry, the sculpted solid of several bodies and the two
// checks the drawing runs before a sweep. Nothing here computes geometry: the solid operations
// fill their records from the arguments and run the modeller, and a built body replaces the
// document only when adopting it succeeds.
#include <cmath>
#include <memory>

#include "KvArray.h"
#include "KvBrBrep.h"
#include "KvDb3dSolid.h"
#include "KvDbBody.h"
#include "KvDbDatabase.h"
#include "KvDbEntity.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbRegion.h"
#include "KvDbSurface.h"
#include "KvDbSweepOptions.h"
#include "KvError.h"
#include "KvGePlane.h"
#include "KvGeVector3d.h"
#include "KvMdSculpt.h"
#include "KvMdTopology.h"
#include "KvModelerBooleanEntities.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerProfileEntity.h"
#include "KvRaise.h"
#include "MdSolidOps.h"

namespace {

// A direction no longer than this has no usable sense.
constexpr double kNormalisationThreshold = 1e-300;

bool isModelerEntity(const KvDbEntity* entity) {
  return entity->isKindOf(KvDb3dSolid::staticClass()) ||
         entity->isKindOf(KvDbRegion::staticClass()) || entity->isKindOf(KvDbBody::staticClass()) ||
         entity->isKindOf(KvDbSurface::staticClass());
}

// A region, body, solid or surface without solid-model data gives the operations nothing to
// read; curves carry their shape in their own fields.
bool lacksModelerData(const KvDbEntity* entity) {
  return isModelerEntity(entity) && kvdbModelerGeometryOf(entity).isNull();
}

}  // namespace

KvResult KvModelerGeometryImpl::extrude(const KvDbEntity* profile, double height, double taperAngle,
                                        bool solid) {
  if (!profile || lacksModelerData(profile)) return eInvalidInput;
  const KvModelerProfileEntity entity(profile);
  MdSolidOps::ExtrudeParams record;
  const KvResult checked =
      MdSolidOps::checkExtrudeInput(record, &entity, height, taperAngle, solid, nullptr);
  if (checked != eOk) return checked;
  KvModelerGeometryPtr built;
  const KvResult made = MdSolidOps::extrude(record, built);
  if (made != eOk) return made;
  return adoptBuiltBody(built);
}

KvResult KvModelerGeometryImpl::extrudeAlongDirection(const KvDbEntity* profile,
                                                      const KvGeVector3d& direction,
                                                      const KvDbSweepOptions& options, bool solid) {
  if (!profile) return eInvalidInput;
  MdSolidOps::ExtrudeParams record;
  const double limit = record.tolerance.equalPoint;
  // Draft distances are not made; written so that a non-number is refused too.
  if (!(std::fabs(options.startDraftDist()) <= limit) ||
      !(std::fabs(options.endDraftDist()) <= limit))
    return eNotImplementedYet;
  KvGeVector3d unit = direction;
  const double height = unit.normalizeGetLength(kNormalisationThreshold);
  const KvModelerProfileEntity entity(profile);
  const KvResult checked =
      MdSolidOps::checkExtrudeInput(record, &entity, height, options.draftAngle(), solid, &unit);
  if (checked != eOk) return checked;
  KvModelerGeometryPtr built;
  const KvResult made = MdSolidOps::extrude(record, built);
  if (made != eOk) return made;
  return adoptBuiltBody(built);
}

KvResult KvModelerGeometryImpl::revolve(const KvDbEntity* profile, const KvGePoint3d& axisPoint,
                                        const KvGeVector3d& axisDirection, double revolveAngle,
                                        bool solid) {
  if (!profile || lacksModelerData(profile)) return eInvalidInput;
  const KvModelerProfileEntity entity(profile);
  MdSolidOps::RevolveParams record;
  const KvResult checked = MdSolidOps::checkRevolveInput(record, &entity, axisPoint, axisDirection,
                                                         0.0, revolveAngle, solid, true);
  if (checked != eOk) return checked;
  KvModelerGeometryPtr built;
  const KvResult made = MdSolidOps::revolve(record, built);
  if (made != eOk) return made;
  return adoptBuiltBody(built);
}

KvResult KvModelerGeometryImpl::revolveFromStartAngle(
    const KvDbEntity* profile, const KvGePoint3d& axisPoint, const KvGeVector3d& axisDirection,
    double revolveAngle, double startAngle, const KvDbRevolveOptions*, bool solid, const void*) {
  if (!profile) return eInvalidInput;
  const KvModelerProfileEntity entity(profile);
  MdSolidOps::RevolveParams record;
  const KvResult checked = MdSolidOps::checkRevolveInput(record, &entity, axisPoint, axisDirection,
                                                         startAngle, revolveAngle, solid, false);
  if (checked != eOk) return checked;
  KvModelerGeometryPtr built;
  const KvResult made = MdSolidOps::revolve(record, built);
  if (made != eOk) return made;
  return adoptBuiltBody(built);
}

KvResult KvModelerGeometryImpl::checkSweepProfile(const KvDbEntity* entity, const void*) const {
  if (!entity) return eNullPtr;
  const KvModelerProfileEntity profile(entity);
  return MdSolidOps::checkProfileEntity(&profile);
}

KvResult KvModelerGeometryImpl::checkSweepPath(const KvDbEntity* entity, const void*) const {
  if (!entity) return eNullPtr;
  const KvModelerProfileEntity path(entity);
  return MdSolidOps::checkPathEntity(&path);
}

KvResult KvModelerGeometryImpl::booleanOperInPlace(KvDbDatabase* database, int32_t operation,
                                                   KvModelerGeometry* other, int32_t kind,
                                                   int32_t otherKind) {
  KvModelerGeometryPtr result;
  const KvResult combined =
      MdSolidOps::boolean(database, operation, this, other, kind, otherKind, result, nullptr);
  if (combined != eOk) return combined;
  if (!result) return eNoIntersections;
  return adoptBuiltBody(result);
}

KvResult KvModelerGeometryImpl::booleanOper(KvDbDatabase* database, int32_t operation,
                                            KvModelerGeometry* other, int32_t kind,
                                            int32_t otherKind, KvModelerGeometryPtr& result,
                                            KvArray<KvDbEntity*>* pieces) {
  KvArray<KvDbEntityPtr> separate;
  KvModelerGeometryPtr combined;
  const KvResult code = kvmdBooleanOfGeometries(database, operation, this, other, kind, otherKind,
                                                combined, pieces ? &separate : nullptr);
  if (pieces) {
    // Each piece goes out with one reference, which the list's owner takes over.
    for (int32_t n = 0; n < separate.length(); ++n)
      pieces->pushBack(separate.writableAt(n).detach());
  }
  // Where the bodies merely touch, the pieces are the answer and the result out stays as it was.
  if (code != eOk || !separate.isEmpty()) return code;
  if (!combined) {
    result = nullptr;
    return eNoIntersections;
  }
  const KvModelerGeometryPtr queried = KvModelerGeometryPtr::queryFrom(combined.get());
  result = nullptr;
  if (!queried) return eBadObjType;
  auto* acis = dynamic_cast<KvModelerGeometryNRImpl*>(queried.get());
  if (!acis)
    kvrxThrowNotThatKindOfClass(queried->dynamicClass(), KvModelerGeometryImpl::staticClass());
  result = acis;
  return eOk;
}

KvResult KvModelerGeometryNRImpl::createSculptedSolid(const KvArray<KvDbEntity*>& entities,
                                                      const void*) {
  if (entities.isEmpty()) return eInvalidInput;
  const KvGeTolerance tolerance = kvModelerGeometryTolerance;
  KvMdSculpt sculpt;
  for (KvDbEntity* entity : entities) {
    // Only the solid-model entities carry bodies to sculpt with.
    if (!entity || !isModelerEntity(entity)) return eInvalidInput;
    const KvModelerGeometryPtr modeler = KvDbModelerGeometryImpl::of(entity)->getModeler(0, true);
    if (!modeler) return eInvalidInput;
    KvBrBrep brep;
    modeler->attachBrep(brep);
    const bool solid = entity->isKindOf(KvDb3dSolid::staticClass());
    MdSolidOps::AcisToMdParams params;
    params.brep = &brep;
    params.solid = solid;
    params.materialDatabase = entity->owningDatabase();
    params.validate = false;
    KvMdBody* body = nullptr;
    const KvResult converted = MdSolidOps::convertAcisToMdBody(params, body);
    if (converted != eOk) {
      delete body;
      return converted;
    }
    sculpt.setInputBodies(body, solid, true, -1);
  }
  sculpt.setDbMode(true);
  sculpt.setSecondFlag(false);
  sculpt.setTolerance(tolerance);
  // The sculpt's codes are the boolean's, and map as the boolean's do.
  if (const int32_t failed = sculpt.run()) return kvmdBooleanErrorToResult(failed);
  const std::unique_ptr<KvMdBody> body(sculpt.takeResultBody());
  if (!body) return eNoIntersections;
  MdSolidOps::MdToAcisParams back;
  back.body = body.get();
  back.solid = true;
  back.materialDatabase = entities[0]->owningDatabase();
  back.tolerance = tolerance;
  KvModelerGeometryPtr built;
  const KvResult made = MdSolidOps::convertMdBodyToAcis(back, built);
  if (made != eOk) return made;
  if (!built) return eNoIntersections;
  return adoptBuiltBody(built);
}
