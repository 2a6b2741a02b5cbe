// The profile operations of the solid operations: a drawing's profile made a plane and contours,
// the checks of an extrusion and a revolution, and the two operations run by the modeller.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvBrBrep.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveDeviation.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntity3d.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlanarity.h"
#include "KvGePlane.h"
#include "KvMdExtrusion.h"
#include "KvMdRevolution.h"
#include "KvMdRevolutionImpl.h"
#include "KvMdTopology.h"
#include "KvModelerGeometry.h"
#include "MdSolidOps.h"
#include "MdSolidOpsSteps.h"

namespace {
constexpr double kMdFullTurn = 2.0 * M_PI;
}  // namespace

KvResult mdContoursFromRegion(MdSolidOps& record, const MdSolidOps::ProfileEntity& region) {
  KvBrBrep brep;
  region.attachBrep(brep);
  if (brep.isEmptyHandle()) return eInvalidInput;
  if (MdSolidOps::collectProfileFromBrep(record, brep) != eOk) return eInvalidInput;
  auto plane = std::make_unique<KvGePlane>();
  int32_t planarity = 0;
  const KvResult queried = region.queryPlane(*plane, planarity);
  // The region's plane carries no bounds of its own: the contours bound the profile.
  plane->setEnvelope(KvGeParamInterval(), KvGeParamInterval());
  record.plane = std::move(plane);
  if (queried != eOk) return queried;
  if (planarity != 1 && planarity != 2) return eNonPlanarEntity;
  return eOk;
}

namespace {

KvResult mdContoursFromCurve(MdSolidOps& record, const MdSolidOps::ProfileEntity& curve) {
  std::vector<std::vector<std::unique_ptr<KvGeCurve3d>>> loops;
  const KvResult collected = curve.collectCurveLoops(loops);
  if (collected != eOk) return collected;
  std::vector<std::unique_ptr<KvGeCurve3d>> contour;
  for (auto& loop : loops)
    for (auto& piece : loop)
      if (piece) contour.push_back(std::move(piece));
  if (contour.empty()) return eDegenerateGeometry;
  std::vector<const KvGeCurve3d*> curves;
  for (const auto& piece : contour)
    curves.push_back(piece.get());
  auto plane = std::make_unique<KvGePlane>();
  const bool planar = kvgePlaneOfCurves(curves.data(), int32_t(curves.size()), *plane,
                                        record.tolerance, true) == KvGe::kOk;
  if (planar) record.plane = std::move(plane);
  record.contours.push_back(std::move(contour));
  return planar ? eOk : eInvalidInput;
}

// The point's foot on the plane.
KvGePoint3d mdProjected(const KvGePlane& plane, const KvGePoint3d& point) {
  return point - plane.unitNormal() * plane.signedDistanceTo(point);
}

double mdDistanceToAxis(const KvGePoint3d& point, const KvGePoint3d& axisPoint,
                        const KvGeVector3d& unitAxis) {
  const KvGeVector3d offset = point - axisPoint;
  return (offset - unitAxis * offset.dotProduct(unitAxis)).length();
}

bool mdIsFullCircle(const KvGeCurve3d& curve, const KvGeTolerance& tolerance) {
  if (!curve.isClosed(KvGeTolerance{1e-10, 1e-10})) return false;
  if (curve.kind() == kCircArc3d) return true;
  if (curve.kind() != kEllipArc3d) return false;
  const auto& ellipse = static_cast<const KvGeEllipArc3d&>(curve);
  return std::fabs(ellipse.majorRadius() - ellipse.minorRadius()) <= tolerance.equalPoint;
}

// A revolution needs a vertex where a profile touches its axis; a single closed circle starting
// on the axis has its only vertex there and nothing where it comes round, so it is cut in two
// halves, the second appended to the same contour.
KvResult mdSplitClosedArcsOnAxis(MdSolidOps::RevolveParams& record) {
  for (auto& contour : record.contours) {
    if (contour.size() != 1 || !contour[0]) continue;
    KvGeCurve3d& curve = *contour[0];
    if (!mdIsFullCircle(curve, record.tolerance)) continue;
    KvGePoint3d start;
    if (!curve.hasStartPoint(start)) continue;
    if (mdDistanceToAxis(start, record.axisPoint, record.axisDirection) >
        record.tolerance.equalPoint)
      continue;
    KvGeParamInterval interval;
    curve.getInterval(interval);
    interval.tolerance = 1e-12;
    if (!interval.isBounded()) return eInvalidInput;
    const double lower = interval.lowerBound;
    const double upper = interval.upperBound;
    const double middle = 0.5 * lower + 0.5 * upper;
    std::unique_ptr<KvGeCurve3d> second = curve.copyCurve();
    if (!second || !curve.setInterval(KvGeParamInterval(lower, middle)) ||
        !second->setInterval(KvGeParamInterval(middle, upper)))
      return eInvalidInput;
    contour.push_back(std::move(second));
  }
  return eOk;
}

// A contour that crosses itself, touches itself or runs back over itself bounds no face: the
// body made from it would be handed out as made and then read back as a loop crossing itself.
// It is refused before anything is built. Only the contours are judged here, each on its own.
KvResult mdRefuseSelfCrossingContours(const MdSolidOps& record) {
  for (const auto& contour : record.contours) {
    KvArray<const KvGeCurve3d*> chain;
    for (const auto& curve : contour)
      if (curve) chain.append(curve.get());
    if (!chain.isEmpty() && kvgeCurveChainSelfIntersects(chain, record.tolerance))
      return eLoopSelfIntersecting;
  }
  return eOk;
}

}  // namespace

KvArray<KvArray<KvGeCurve3d*>> mdContourPointers(const MdSolidOps& record) {
  KvArray<KvArray<KvGeCurve3d*>> contours;
  for (const auto& contour : record.contours) {
    KvArray<KvGeCurve3d*> curves;
    for (const auto& curve : contour)
      curves.pushBack(curve.get());
    contours.pushBack(curves);
  }
  return contours;
}

KvResult mdBodyToGeometry(const MdSolidOps& record, KvResult made, KvMdBody* body,
                          KvSmartPtr<KvModelerGeometry>& result) {
  const std::unique_ptr<KvMdBody> owned(body);
  if (made != eOk) return made;
  if (!owned) return eGeneralModelingFailure;
  MdSolidOps::MdToAcisParams back;
  back.body = owned.get();
  back.solid = record.solid;
  back.tolerance = record.tolerance;
  back.validate = record.validate;
  KvSmartPtr<KvModelerGeometry> converted;
  const KvResult r = MdSolidOps::convertMdBodyToAcis(back, converted);
  if (r != eOk) return r;
  // A body without complexes converts to nothing, which is no solid.
  if (!converted) return eGeneralModelingFailure;
  result = converted;
  return eOk;
}

KvResult MdSolidOps::convertProfile(MdSolidOps& record, const ProfileEntity* entity) {
  record.profileKind = kMdNoProfile;
  if (!entity) return eInvalidInput;
  switch (entity->entityKind()) {
    case ProfileEntity::kRegionEntity:
      record.profileKind = kMdClosedPlanarContours;
      return mdContoursFromRegion(record, *entity);
    case ProfileEntity::kPlaneSurfaceEntity: {
      auto plane = std::make_unique<KvGePlane>();
      int32_t planarity = 0;
      (void)entity->queryPlane(*plane, planarity);
      record.plane = std::move(plane);
      record.profileKind = planarity;
      return eNotImplementedYet;
    }
    case ProfileEntity::kCurveEntity:
      break;
    default:
      return eInvalidInput;
  }
  if (const std::unique_ptr<KvGeCurve3d> whole = entity->geometryCurve()) {
    KvGeLine3d line;
    if (whole->isStraight(line, KvGeTolerance{1e-10, 1e-10})) record.profileKind = kMdStraightCurve;
  }
  const KvResult r = mdContoursFromCurve(record, *entity);
  if (r == eOk) record.profileKind = kMdClosedPlanarContours;
  return r;
}

KvResult MdSolidOps::checkProfileEntity(const ProfileEntity* entity) {
  if (!entity) return eNullPtr;
  switch (entity->entityKind()) {
    case ProfileEntity::kCurveEntity:
    case ProfileEntity::kRegionEntity:
    case ProfileEntity::kPlaneSurfaceEntity:
      return eOk;
    default:
      return eInvalidInput;
  }
}

KvResult MdSolidOps::checkPathEntity(const ProfileEntity* entity) {
  if (!entity) return eNullPtr;
  // Line, arc, ellipse, spline, circle; a helix; 3D polyline, lightweight polyline.
  for (int32_t type : {19, 17, 35, 36, 18})
    if (entity->objectType() == type) return eOk;
  if (entity->isHelix()) return eOk;
  for (int32_t type : {16, 77})
    if (entity->objectType() == type) return eOk;
  return eInvalidInput;
}

KvResult MdSolidOps::checkExtrudeInput(ExtrudeParams& record, const ProfileEntity* entity,
                                       double distance, double taper, bool solid,
                                       const KvGeVector3d* direction) {
  const double equalPoint = record.tolerance.equalPoint;
  // Not-a-number fails every comparison, so each test is written to refuse it.
  if (!(std::fabs(distance) > equalPoint)) return eOutOfRange;
  if (!(std::fabs(taper) < M_PI / 2 - equalPoint)) return eOutOfRange;
  record.distance = distance;
  record.taper = std::fabs(taper) <= equalPoint ? 0.0 : taper;
  record.solid = solid;
  if (std::fabs(record.taper) > record.tolerance.equalVector) return eNotImplementedYet;
  KvResult converted = convertProfile(record, entity);
  // An open straight profile lies in many planes: moved along a direction square to it, it
  // sweeps the one whose normal is that direction.
  if (converted == eInvalidInput && !record.plane && direction && !solid &&
      record.profileKind == kMdStraightCurve && record.contours.size() == 1 &&
      !record.contours[0].empty() && record.contours[0][0]) {
    KvGePoint3d start;
    std::vector<const KvGeCurve3d*> curves;
    for (const auto& piece : record.contours[0])
      if (piece) curves.push_back(piece.get());
    if (record.contours[0][0]->hasStartPoint(start) &&
        direction->length() > record.tolerance.equalVector) {
      auto plane = std::make_unique<KvGePlane>(start, *direction);
      if (kvgeCurvesLieInPlane(curves.data(), int32_t(curves.size()), *plane, record.tolerance) ==
          KvGe::kOk) {
        record.plane = std::move(plane);
        record.profileKind = kMdClosedPlanarContours;
        converted = eOk;
      }
    }
  }
  if (converted != eOk) return converted;
  if (!record.plane) return eInvalidInput;
  const KvGeVector3d normal = record.plane->unitNormal();
  if (direction) {
    record.direction = *direction;
    KvGe::ErrorCondition status = KvGe::kOk;
    if (!direction->parallelWithin(normal, record.tolerance, status) || status != KvGe::kOk)
      return eNotImplementedYet;
  } else {
    record.direction = normal;
  }
  return mdRefuseSelfCrossingContours(record);
}

KvResult MdSolidOps::extrude(const ExtrudeParams& record, KvSmartPtr<KvModelerGeometry>& result) {
  result = KvSmartPtr<KvModelerGeometry>();
  if (!record.plane) return eInvalidInput;
  const KvArray<KvArray<KvGeCurve3d*>> contours = mdContourPointers(record);
  KvMdExtrusion extrusion(*record.plane, contours, record.direction, std::min(record.distance, 0.0),
                          std::max(record.distance, 0.0), record.solid, 0, record.tolerance);
  KvMdBody* body = nullptr;
  const KvResult made = extrusion.run(body);
  return mdBodyToGeometry(record, made, body, result);
}

KvResult MdSolidOps::checkRevolveInput(RevolveParams& record, const ProfileEntity* entity,
                                       const KvGePoint3d& axisPoint,
                                       const KvGeVector3d& axisDirection, double startAngle,
                                       double angle, bool solid, bool projectAxis) {
  const KvGeTolerance& tolerance = record.tolerance;
  if (!(axisDirection.length() > tolerance.equalVector)) return eOutOfRange;
  if (!(angle > tolerance.equalPoint)) return eOutOfRange;
  // A start angle that is no number would reach the modeller as a revolution of no angle.
  if (!std::isfinite(startAngle)) return eOutOfRange;
  record.startAngle = startAngle;
  record.angle = std::min(angle, kMdFullTurn);
  record.solid = solid;
  if (!solid) return eNotImplementedYet;
  const KvResult converted = convertProfile(record, entity);
  if (converted != eOk) return converted;
  if (!record.plane) return eInvalidInput;
  const KvGePlane& plane = *record.plane;
  const KvGeVector3d normal = plane.unitNormal();
  if (projectAxis) {
    record.axisPoint = mdProjected(plane, axisPoint);
    record.axisDirection = mdProjected(plane, axisPoint + axisDirection) - record.axisPoint;
    if (!(record.axisDirection.length() > tolerance.equalVector)) return eOutOfRange;
  } else {
    record.axisPoint = axisPoint;
    record.axisDirection = axisDirection;
    KvGe::ErrorCondition status = KvGe::kOk;
    if (!axisDirection.perpendicularWithin(normal, tolerance, status) || status != KvGe::kOk)
      return eNotImplementedYet;
  }
  record.axisDirection = record.axisDirection * (1.0 / record.axisDirection.length());
  KvGe::ErrorCondition status = KvGe::kOk;
  if (axisDirection.parallelWithin(normal, tolerance, status) && status == KvGe::kOk)
    return eInvalidInput;
  if (const KvResult crossing = mdRefuseSelfCrossingContours(record)) return crossing;
  return mdSplitClosedArcsOnAxis(record);
}

KvResult MdSolidOps::revolve(const RevolveParams& record, KvSmartPtr<KvModelerGeometry>& result) {
  result = KvSmartPtr<KvModelerGeometry>();
  if (!record.plane) return eInvalidInput;
  const KvArray<KvArray<KvGeCurve3d*>> contours = mdContourPointers(record);
  KvMdRevolution revolution(*record.plane, contours, record.axisPoint, record.axisDirection,
                            record.startAngle, record.startAngle + record.angle,
                            record.solid ? 0 : KvMdRevolutionImpl::kSheet, record.tolerance);
  KvMdBody* body = nullptr;
  const KvResult made = revolution.run(body);
  return mdBodyToGeometry(record, made, body, result);
}
