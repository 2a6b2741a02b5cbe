#include "KvModelerProfileEntity.h"

#include "KvArray.h"
#include "KvBrBrep.h"
#include "KvDb3dPolyline.h"
#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbCurve.h"
#include "KvDbDatabase.h"
#include "KvDbEllipse.h"
#include "KvDbEntity.h"
#include "KvDbHelix.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbRawHeader.h"
#include "KvDbRegion.h"
#include "KvDbSpline.h"
#include "KvDbSurface.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGePlane.h"
#include "ModelerGeometryUtilsVZ.h"

MdSolidOps::ProfileEntity::Kind KvModelerProfileEntity::entityKind() const {
  if (!entity_) return kOtherEntity;
  if (entity_->isKindOf(KvDbRegion::staticClass())) return kRegionEntity;
  if (entity_->isKindOf(KvDbPlaneSurface::staticClass())) return kPlaneSurfaceEntity;
  if (entity_->isKindOf(KvDbCurve::staticClass())) return kCurveEntity;
  return kOtherEntity;
}

int32_t KvModelerProfileEntity::objectType() const {
  if (!entity_) return 0;
  const struct {
    KvRxClass* type;
    int32_t number;
  } types[] = {
      {KvDbLine::staticClass(), 19},     {KvDbArc::staticClass(), 17},
      {KvDbEllipse::staticClass(), 35},  {KvDbSpline::staticClass(), 36},
      {KvDbCircle::staticClass(), 18},   {KvDb3dPolyline::staticClass(), 16},
      {KvDbPolyline::staticClass(), 77}, {KvDbRegion::staticClass(), 37},
  };
  for (const auto& t : types)
    if (t.type && entity_->isKindOf(t.type)) return t.number;
  return 0;
}

bool KvModelerProfileEntity::isHelix() const {
  return entity_ && entity_->isKindOf(KvDbHelix::staticClass());
}

bool KvModelerProfileEntity::helixAxis(KvGeVector3d& axis) const {
  if (!isHelix()) return false;
  axis = static_cast<const KvDbHelix*>(entity_)->axisVector();
  return true;
}

bool KvModelerProfileEntity::userCoordinateSystem(KvGePoint3d& origin, KvGeVector3d& xAxis,
                                                  KvGeVector3d& yAxis) const {
  const KvDbDatabase* drawing = drawing_ ? drawing_ : (entity_ ? entity_->owningDatabase() : nullptr);
  if (!drawing) return false;
  const KvDbHeader::Variables& header = kvdbRawHeader(drawing).vars;
  origin = header.UCSORG;
  xAxis = header.UCSXDIR;
  yAxis = header.UCSYDIR;
  return true;
}

KvResult KvModelerProfileEntity::transformBy(const KvGeMatrix3d& matrix) {
  if (!writable_) return eNotApplicable;
  return writable_->transformByMatrix(matrix);
}

void KvModelerProfileEntity::attachBrep(KvBrBrep& brep) const {
  if (entity_ && entity_->isKindOf(KvDbRegion::staticClass()))
    static_cast<const KvDbRegion*>(entity_)->attachBrep(brep);
}

KvResult KvModelerProfileEntity::queryPlane(KvGePlane& plane, int32_t& planarity) const {
  if (!entity_) return eNullPtr;
  return entity_->fetchPlane(plane, planarity);
}

std::unique_ptr<KvGeCurve3d> KvModelerProfileEntity::geometryCurve() const {
  if (entityKind() != kCurveEntity) return nullptr;
  const KvDbCurvePtr curve = KvDbCurve::cast(entity_);
  if (!curve) return nullptr;
  std::unique_ptr<KvGeCurve3d> made;
  try {
    if (curve->toGeCurve(made) != eOk) return nullptr;
  } catch (const KvError&) {
    return nullptr;
  }
  return made;
}

KvResult KvModelerProfileEntity::collectCurveLoops(
    std::vector<std::vector<std::unique_ptr<KvGeCurve3d>>>& loops) const {
  if (entityKind() != kCurveEntity) return eInvalidInput;
  const KvDbCurvePtr curve = KvDbCurve::cast(entity_);
  if (!curve) return eInvalidInput;
  KvArray<KvGeCurve3d*> curves;
  KvResult r = eOk;
  try {
    r = ModelerGeometryUtilsVZ::convertCurveToGe(curves, curve, nullptr, nullptr);
  } catch (const KvError& e) {
    r = e.resultCode();
  }
  // Owned from here whatever the outcome.
  std::vector<std::unique_ptr<KvGeCurve3d>> loop;
  for (int32_t n = 0; n < curves.length(); ++n)
    loop.emplace_back(curves[n]);
  if (r != eOk) return r;
  loops.push_back(std::move(loop));
  return eOk;
}
