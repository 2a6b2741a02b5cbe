// The sweep of a profile along a path: the profile and the path brought into place relative to
// each other, for the plain sweep of a region and for the sweep placed by the drawing's sweep
// options, then carried out by the modeller.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeRegionMassProps.h"
#include "KvMdOptionRecords.h"
#include "KvMdSweep.h"
#include "KvMdTopology.h"
#include "KvModelerGeometry.h"
#include "MdSolidOps.h"
#include "MdSolidOpsSteps.h"

namespace {

constexpr int32_t kLightweightPolylineType = 77;
constexpr int32_t kArcType = 17;
constexpr int32_t kCircleType = 18;
constexpr int32_t kEllipseType = 35;
constexpr int32_t kBasePointSamples = 20;

KvGeParamInterval mdStrictInterval(const KvGeCurve3d& curve) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  interval.tolerance = 1e-12;
  return interval;
}

// The unit tangent, or zero where the curve stops.
KvGeVector3d mdUnitTangent(const KvGeCurve3d& curve, double param) {
  KvGeVector3d derivative;
  curve.evaluate(param, 1, &derivative);
  const double length = derivative.length();
  return length > 0.0 ? derivative * (1.0 / length) : derivative;
}

// A knot of full multiplicity inside a NURBS curve may hide a corner.
bool mdHasInnerCorner(const KvGeCurve3d& curve) {
  if (curve.kind() != kNurbCurve3d) return false;
  const auto& nurbs = static_cast<const KvGeNurbCurve3d&>(curve);
  const int32_t degree = nurbs.degree();
  KvArray<double> knots;
  KvArray<int32_t> multiplicities;
  nurbs.knots().getDistinctKnots(knots, &multiplicities);
  // At the degree or beyond it: a knot of higher multiplicity breaks the curve itself.
  for (int32_t i = 1; i + 1 < knots.length(); ++i)
    if (multiplicities[i] >= degree) return true;
  return false;
}

void mdFlipNormal(KvGePlane& plane) {
  plane.set(plane.originPoint(), -plane.unitNormal());
  plane.setEnvelope(KvGeParamInterval(), KvGeParamInterval());
}

KvGePoint3d mdCentroidOf(const KvArray<KvGePoint3d>& points) {
  KvGeVector3d sum(0, 0, 0);
  for (const KvGePoint3d& point : points)
    sum += point - KvGePoint3d::kOrigin;
  return KvGePoint3d::kOrigin + sum * (1.0 / points.length());
}

KvResult mdRegionCentroid(const MdSolidOps& record, KvGePoint3d& centroid) {
  KvArray<KvGeRegionLoop> loops;
  for (const auto& contour : record.contours) {
    KvGeRegionLoop loop;
    for (const auto& curve : contour)
      loop.pushBack(curve.get());
    loops.pushBack(loop);
  }
  KvGeRegionAreaCentroid measured;
  const KvResult r =
      kvgeRegionAreaAndCentroid(loops, measured, record.plane.get(), record.tolerance);
  if (r == eOk) centroid = measured.centroid;
  return r;
}

// The unit vector of the matrix's column.
KvGeVector3d mdAxisOf(const KvGeMatrix3d& frame, int32_t column) {
  return KvGeVector3d(frame.entry[0][column], frame.entry[1][column], frame.entry[2][column]);
}

struct MdUcs {
  KvGePoint3d origin{0, 0, 0};
  KvGeVector3d x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
};

MdUcs mdUcsOf(const MdSolidOps::ProfileEntity& entity) {
  MdUcs ucs;
  KvGePoint3d origin;
  KvGeVector3d x, y;
  if (entity.userCoordinateSystem(origin, x, y) && x.length() > 0 && y.length() > 0) {
    ucs.origin = origin;
    ucs.x = x.unitCopy();
    ucs.y = y.unitCopy();
    const KvGeVector3d z = ucs.x.cross(ucs.y);
    if (z.length() > 0) ucs.z = z.unitCopy();
  }
  return ucs;
}

// The profile's frame: origin, then axes by the profile's kind. False when the profile gives no
// axes.
bool mdProfileFrame(const MdSolidOps::SweepParams& record, const MdSolidOps::ProfileEntity& profile,
                    const KvGePoint3d& origin, KvGeMatrix3d& frame) {
  const MdUcs ucs = mdUcsOf(profile);
  const KvGeTolerance& tol = record.tolerance;
  KvGeVector3d x, z;
  if (record.profileKind == kMdClosedPlanarContours) {
    if (!record.plane) return false;
    z = record.plane->unitNormal();
    KvGe::ErrorCondition status = KvGe::kOk;
    x = z.parallelWithin(ucs.z, tol, status) && status == KvGe::kOk ? ucs.x : z.anyPerpendicular();
    x = x.perpendicularPart(z);
    if (!(x.length() > tol.equalVector)) return false;
    x.makeUnit();
  } else if (record.profileKind == kMdStraightCurve) {
    const std::unique_ptr<KvGeCurve3d> line = profile.geometryCurve();
    KvGePoint3d start, end;
    if (!line || !line->hasStartPoint(start) || !line->hasEndPoint(end)) return false;
    x = end - start;
    if (!(x.length() > tol.equalVector)) return false;
    x.makeUnit();
    // The first of the coordinate system's axes across the line, else the one most across it.
    const KvGeVector3d candidates[] = {ucs.z, ucs.x, ucs.y};
    const KvGeVector3d* across = nullptr;
    double leastDot = 2.0;
    for (const KvGeVector3d& candidate : candidates) {
      const double dot = std::fabs(candidate.dotProduct(x));
      if (dot <= tol.equalVector) {
        across = &candidate;
        break;
      }
      if (dot < leastDot) {
        leastDot = dot;
        across = &candidate;
      }
    }
    z = across->perpendicularPart(x);
    if (!(z.length() > tol.equalVector)) return false;
    z.makeUnit();
  } else {
    x = KvGeVector3d(1, 0, 0);
    z = KvGeVector3d(0, 0, 1);
  }
  frame.makeFromOriginAndAxes(origin, x, z.cross(x), z);
  return true;
}

// The path's frame at its start (or end): along the path's unit tangent, its X axis as near the
// profile's as the tangent allows. False where the path stops.
bool mdPathFrame(const MdSolidOps::SweepParams& record, const MdSolidOps::ProfileEntity& path,
                 const MdSolidOps::PathFrame& at, const KvGeMatrix3d& profileFrame,
                 KvGeMatrix3d& frame) {
  const KvGeTolerance& tol = record.tolerance;
  if (!(at.derivative.length() > tol.equalVector)) return false;
  const KvGeVector3d z = at.derivative.unitCopy();
  const KvGeVector3d profileX = mdAxisOf(profileFrame, 0);
  const KvGeVector3d profileZ = mdAxisOf(profileFrame, 2);
  KvGeVector3d x;
  KvGe::ErrorCondition status = KvGe::kOk;
  if (z.parallelWithin(profileZ, tol, status) && status == KvGe::kOk) {
    x = profileX;
    // Against the profile's normal the frame turns about its Y axis, keeping Y.
    if (z.dotProduct(profileZ) < 0) x = -x;
  } else {
    const MdUcs ucs = mdUcsOf(path);
    x = ucs.z.cross(z);
    if (!(x.length() > tol.equalVector)) x = ucs.x.perpendicularPart(z);
    if (!(x.length() > tol.equalVector)) x = z.anyPerpendicular();
    x.makeUnit();
    if (x.dotProduct(profileX) < 0) x = -x;
  }
  frame.makeFromOriginAndAxes(at.point, x, z.cross(x), z);
  return true;
}

}  // namespace

KvResult MdSolidOps::checkSweepOptions(const SweepParams& record) {
  const double equalPoint = record.tolerance.equalPoint;
  const double equalVector = record.tolerance.equalVector;
  if (!(std::fabs(record.taperAngle) <= equalPoint)) return eNotImplementedYet;
  const SweepOptions* options = record.options;
  if (!options) return eOk;
  const KvGeVector3d& reference = options->twistReference;
  const bool made = std::fabs(options->startTaperOffset) <= equalPoint &&
                    std::fabs(options->endTaperOffset) <= equalPoint &&
                    std::fabs(options->alignAngle) <= equalVector && options->alignment == 1 &&
                    options->required && std::fabs(reference.x) <= 1e-10 &&
                    std::fabs(reference.y) <= 1e-10 && std::fabs(reference.z) <= 1e-10;
  return made ? eOk : eNotImplementedYet;
}

KvResult MdSolidOps::convertPath(SweepParams& record, const ProfileEntity* path) {
  if (!path) return eNullPtr;
  if (path->entityKind() != ProfileEntity::kCurveEntity) return eNotThatKindOfClass;
  std::vector<std::vector<std::unique_ptr<KvGeCurve3d>>> loops;
  const KvResult collected = path->collectCurveLoops(loops);
  if (collected != eOk) return collected;
  record.path.clear();
  for (auto& loop : loops)
    for (auto& curve : loop)
      if (curve) record.path.push_back(std::move(curve));
  return record.path.empty() ? eDegenerateGeometry : eOk;
}

KvResult MdSolidOps::checkPathSmooth(const SweepParams& record) {
  const auto& path = record.path;
  if (path.empty()) return eDegenerateGeometry;
  const double equalVector = record.tolerance.equalVector;
  for (const auto& curve : path)
    if (mdHasInnerCorner(*curve)) return eNotImplementedYet;
  // Tangents are compared as directions: curves that meet smoothly at different parameter
  // speeds (a line and the arc it touches) have first derivatives of different lengths.
  const auto meetSmoothly = [&](const KvGeCurve3d& before, const KvGeCurve3d& after) {
    const KvGeParamInterval a = mdStrictInterval(before);
    const KvGeParamInterval b = mdStrictInterval(after);
    if (!a.boundedAbove || !b.boundedBelow) return false;
    return mdUnitTangent(before, a.upperBound)
        .equalsComponentwise(mdUnitTangent(after, b.lowerBound), equalVector);
  };
  for (size_t i = 0; i + 1 < path.size(); ++i)
    if (!meetSmoothly(*path[i], *path[i + 1])) return eNotImplementedYet;
  KvGePoint3d start, end;
  if (path.front()->hasStartPoint(start) && path.back()->hasEndPoint(end) &&
      start.distanceTo(end) <= record.tolerance.equalPoint &&
      !meetSmoothly(*path.back(), *path.front()))
    return eNotImplementedYet;
  return eOk;
}

KvResult MdSolidOps::pathEndFrames(const SweepParams& record, PathFrame& start, PathFrame& end) {
  if (record.path.empty()) return eDegenerateGeometry;
  const KvGeCurve3d& first = *record.path.front();
  const KvGeCurve3d& last = *record.path.back();
  const KvGeParamInterval firstInterval = mdStrictInterval(first);
  const KvGeParamInterval lastInterval = mdStrictInterval(last);
  if (!firstInterval.isBounded() || !lastInterval.isBounded()) return eInvalidInput;
  start.point = first.evaluate(firstInterval.lowerBound, 1, &start.derivative);
  end.point = last.evaluate(lastInterval.upperBound, 1, &end.derivative);
  return eOk;
}

bool MdSolidOps::nearestPlaneCrossing(const SweepParams& record, const KvGePoint3d& point,
                                      PathFrame& frame) {
  if (!record.plane) return false;
  const KvGePlane& plane = *record.plane;
  bool found = false;
  double nearest = 0.0;
  for (const auto& curve : record.path) {
    KvGeParamInterval interval;
    curve->getInterval(interval);
    const KvGeRange range{interval.boundedBelow ? interval.lowerBound : -1e100,
                          interval.boundedAbove ? interval.upperBound : 1e100};
    // The plane's range covers the curve's box seen in the plane's parameters.
    const KvGeExtents3d box = curve->calcExtents();
    KvGeRange u{1e100, -1e100}, v{1e100, -1e100};
    for (int32_t corner = 0; corner < 8; ++corner) {
      const KvGePoint3d p((corner & 1) ? box.maxPoint.x : box.minPoint.x,
                          (corner & 2) ? box.maxPoint.y : box.minPoint.y,
                          (corner & 4) ? box.maxPoint.z : box.minPoint.z);
      const KvGePoint2d uv = plane.paramOfPoint(p);
      u = {std::min(u.lowerBound, uv.x), std::max(u.upperBound, uv.x)};
      v = {std::min(v.lowerBound, uv.y), std::max(v.upperBound, uv.y)};
    }
    // The box is grown a little so that a curve in a face of it still meets the plane's range.
    u = {u.lowerBound - 1.0, u.upperBound + 1.0};
    v = {v.lowerBound - 1.0, v.upperBound + 1.0};
    KvGeGeometryIntersector intersector;
    intersector.setCurve(curve.get(), range, true);
    intersector.setSurface(&plane, u, v, nullptr);
    intersector.setTolerance(record.tolerance);
    intersector.run();
    for (const KvGeCurveSurfaceIntersection& hit : intersector.results()) {
      const double params[] = {hit.isOverlap() ? hit.range.lowerBound : hit.param,
                               hit.isOverlap() ? hit.range.upperBound : hit.param};
      for (const double param : params) {
        if (!std::isfinite(param) || std::fabs(param) >= 1e99) continue;
        KvGeVector3d derivative;
        const KvGePoint3d on = curve->evaluate(param, 1, &derivative);
        const double distance = (on - point).lengthSqrd();
        if (found && !(distance < nearest)) continue;
        found = true;
        nearest = distance;
        frame.point = on;
        frame.derivative = derivative;
      }
    }
  }
  return found;
}

void MdSolidOps::movePath(SweepParams& record, const KvGeVector3d& offset) {
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(offset);
  for (auto& curve : record.path)
    curve->transformBy(move);
}

void MdSolidOps::reversePath(SweepParams& record) {
  for (auto& curve : record.path)
    curve->reverseParam();
  std::reverse(record.path.begin(), record.path.end());
}

void MdSolidOps::applyTransform(SweepParams& record, const KvGeMatrix3d& matrix, int32_t targets) {
  if ((targets & kTransformPlane) && record.plane) {
    record.plane->transformBy(matrix);
    record.plane->setEnvelope(KvGeParamInterval(), KvGeParamInterval());
  }
  if (targets & kTransformBasePoint) record.profileBasePoint = matrix * record.profileBasePoint;
  if (targets & kTransformContourOrigin) record.contourOrigin = matrix * record.contourOrigin;
  if (targets & kTransformContours)
    for (auto& contour : record.contours)
      for (auto& curve : contour)
        if (curve) curve->transformBy(matrix);
}

KvResult MdSolidOps::findProfileBasePoint(SweepParams& record, const ProfileEntity* profile) {
  if (!profile) return eNullPtr;
  KvArray<KvGePoint3d> samples;
  const auto sampleEach = [&](const std::vector<std::unique_ptr<KvGeCurve3d>>& curves) {
    for (const auto& curve : curves) {
      if (!curve || !mdStrictInterval(*curve).isBounded()) continue;
      KvArray<KvGePoint3d> points;
      curve->samplePoints(kBasePointSamples, points);
      for (const KvGePoint3d& point : points)
        samples.pushBack(point);
    }
  };
  switch (profile->entityKind()) {
    case ProfileEntity::kRegionEntity:
      return mdRegionCentroid(record, record.profileBasePoint);
    case ProfileEntity::kPlaneSurfaceEntity:
      for (const auto& contour : record.contours)
        sampleEach(contour);
      break;
    case ProfileEntity::kCurveEntity: {
      std::vector<std::vector<std::unique_ptr<KvGeCurve3d>>> loops;
      const KvResult collected = profile->collectCurveLoops(loops);
      if (collected != eOk) return collected;
      std::vector<std::unique_ptr<KvGeCurve3d>> curves;
      for (auto& loop : loops)
        for (auto& curve : loop)
          if (curve) curves.push_back(std::move(curve));
      if (curves.empty()) return eDegenerateGeometry;
      KvGePoint3d start, end;
      const bool closed = curves.front()->hasStartPoint(start) && curves.back()->hasEndPoint(end) &&
                          start.distanceTo(end) <= record.tolerance.equalPoint;
      const std::unique_ptr<KvGeCurve3d> whole = profile->geometryCurve();
      if (!closed) {
        if (!whole) return eDegenerateGeometry;
        const KvGeParamInterval interval = mdStrictInterval(*whole);
        if (!interval.isBounded()) return eInvalidInput;
        record.profileBasePoint =
            whole->evalPoint(0.5 * (interval.lowerBound + interval.upperBound));
        return eOk;
      }
      const int32_t type = profile->objectType();
      if (whole && (type == kArcType || type == kCircleType || type == kEllipseType)) {
        if (whole->kind() == kCircArc3d) {
          record.profileBasePoint = static_cast<const KvGeCircArc3d&>(*whole).center();
          return eOk;
        }
        if (whole->kind() == kEllipArc3d) {
          record.profileBasePoint = static_cast<const KvGeEllipArc3d&>(*whole).center();
          return eOk;
        }
      }
      if (type == kLightweightPolylineType && whole && mdStrictInterval(*whole).isBounded()) {
        whole->samplePoints(kBasePointSamples, samples);
        break;
      }
      sampleEach(curves);
      break;
    }
    default:
      return eInvalidInput;
  }
  if (samples.isEmpty()) return eDegenerateGeometry;
  record.profileBasePoint = mdCentroidOf(samples);
  return eOk;
}

KvResult MdSolidOps::prepareSweep(SweepParams& record, const ProfileEntity* region,
                                  const ProfileEntity* path, double taperAngle, bool solid) {
  const KvGeTolerance& tol = record.tolerance;
  record.solid = solid;
  record.taperAngle = std::fabs(taperAngle) <= tol.equalPoint ? 0.0 : taperAngle;
  KvResult r = checkSweepOptions(record);
  if (r != eOk) return r;
  if (!region || region->entityKind() != ProfileEntity::kRegionEntity) return eInvalidInput;
  if ((r = mdContoursFromRegion(record, *region)) != eOk) return r;
  if ((r = checkPathEntity(path)) != eOk) return r;
  if ((r = convertPath(record, path)) != eOk) return r;
  if ((r = checkPathSmooth(record)) != eOk) return r;
  KvGePoint3d centroid;
  if ((r = mdRegionCentroid(record, centroid)) != eOk) return r;
  PathFrame start, end;
  if ((r = pathEndFrames(record, start, end)) != eOk) return r;
  const KvGePlane& plane = *record.plane;
  if (plane.isOnPlane(start.point, tol) && plane.isOnPlane(end.point, tol) &&
      !start.point.isEqualTo(end.point, tol))
    return eNotImplementedYet;

  bool reversed = (end.point - centroid).lengthSqrd() <= (start.point - centroid).lengthSqrd();
  PathFrame picked = reversed ? end : start;
  if (plane.isOnPlane(picked.point, tol)) {
    PathFrame crossing;
    if (nearestPlaneCrossing(record, centroid, crossing) &&
        (crossing.point - centroid).lengthSqrd() < (picked.point - centroid).lengthSqrd()) {
      picked = crossing;
      reversed = crossing.point.isEqualTo(end.point, tol);
    }
    record.pathOrigin = picked.point;
  } else {
    movePath(record, centroid - picked.point);
    record.pathOrigin = centroid;
  }
  KvGe::ErrorCondition status = KvGe::kOk;
  if (!picked.derivative.parallelWithin(plane.unitNormal(), tol, status) || status != KvGe::kOk)
    return eNotImplementedYet;
  if (reversed) {
    reversePath(record);
    picked.derivative = -picked.derivative;
  }
  if (picked.derivative.dotProduct(record.plane->unitNormal()) < 0) mdFlipNormal(*record.plane);
  record.contourOrigin = record.pathOrigin;
  return eOk;
}

KvResult MdSolidOps::prepareSweepWithOptions(SweepParams& record, ProfileEntity* profile,
                                             const ProfileEntity* path, SweepOptions& options,
                                             bool solid, bool keepEntities) {
  const KvGeTolerance& tol = record.tolerance;
  record.solid = solid;
  record.options = &options;
  record.taperAngle = std::fabs(options.taperAngle) <= tol.equalPoint ? 0.0 : options.taperAngle;
  KvResult r = checkSweepOptions(record);
  if (r != eOk) return r;
  if ((r = convertPath(record, path)) != eOk) return r;
  if (!profile) return eNullPtr;

  auto ownPlane = std::make_unique<KvGePlane>();
  int32_t planarity = 0;
  if (profile->queryPlane(*ownPlane, planarity) == eOk) record.profileKind = planarity;
  // A profile the modeller cannot take as contours still gives its own plane.
  if (convertProfile(record, profile) != eOk) record.plane = std::move(ownPlane);
  if ((r = checkPathEntity(path)) != eOk) return r;
  if ((r = findProfileBasePoint(record, profile)) != eOk) return r;
  record.contourOrigin = options.basePoint;

  // Step 6 and 7: the profile's frame carried onto the path's.
  const KvGePoint3d frameOrigin =
      options.useBasePoint ? options.basePoint : record.profileBasePoint;
  KvGeMatrix3d profileFrame;
  bool profileComputed = false, pathComputed = false;
  if (mdProfileFrame(record, *profile, frameOrigin, profileFrame)) {
    options.putProfileTransform(profileFrame);
    profileComputed = true;
    PathFrame start, end;
    KvGeMatrix3d pathFrame;
    bool placed = false;
    if (options.pathTransformComputed) {
      pathFrame = options.pathTransform;
      placed = true;
    } else if (pathEndFrames(record, start, end) == eOk &&
               mdPathFrame(record, *path, options.alignAtStart ? start : end, profileFrame,
                           pathFrame)) {
      options.putPathTransform(pathFrame);
      pathComputed = true;
      placed = true;
    }
    if (placed) {
      const KvGeMatrix3d alignment = pathFrame * profileFrame.inverted();
      int32_t targets = kTransformPlane | kTransformBasePoint | kTransformContours;
      if (options.useBasePoint) targets |= kTransformContourOrigin;
      applyTransform(record, alignment, targets);
      if (!solid && (r = profile->transformBy(alignment)) != eOk) return r;
    }
  }
  if (solid && !keepEntities) {
    if (profileComputed) {
      options.profileTransform = KvGeMatrix3d();
      options.profileTransformComputed = false;
    }
    if (pathComputed) {
      options.pathTransform = KvGeMatrix3d();
      options.pathTransformComputed = false;
    }
  }
  if (!options.useBasePoint) record.contourOrigin = record.profileBasePoint;
  if (!record.plane || !record.plane->isOnPlane(record.contourOrigin, tol))
    return eNotImplementedYet;
  if (path->objectType() != kLightweightPolylineType && (r = checkPathSmooth(record)) != eOk)
    return r;
  KvGeVector3d axis;
  if (path->isHelix() && path->helixAxis(axis)) record.fixedDirection = axis;

  PathFrame start, end;
  if ((r = pathEndFrames(record, start, end)) != eOk) return r;
  KvGeVector3d derivative;
  if (options.alignAtStart) {
    record.pathOrigin = start.point;
    derivative = start.derivative;
  } else {
    reversePath(record);
    record.pathOrigin = end.point;
    derivative = -end.derivative;
  }
  if (derivative.dotProduct(record.plane->unitNormal()) < 0) mdFlipNormal(*record.plane);
  return eOk;
}

KvResult MdSolidOps::sweep(SweepParams& record, KvSmartPtr<KvModelerGeometry>& result) {
  result = KvSmartPtr<KvModelerGeometry>();
  if (!record.plane || record.contours.empty() || record.path.empty()) return eInvalidInput;
  KvMdSweepSettings settings(record.tolerance);
  settings.setCreateSolid(record.solid);
  settings.setOriginContour(record.contourOrigin);
  settings.setOriginPath(record.pathOrigin);
  settings.setInterpolation(KvMdSweepInterpolation().setKind(kMdSweepRmf));
  if (const SweepOptions* options = record.options) {
    if (record.fixedDirection.length() > 0.0) {
      KvMdSweepInterpolation interpolation;
      if (options->interpolation)
        interpolation.setKind(kMdSweepRmf);
      else
        interpolation.setKind(kMdSweepRefVec).setRefVector(record.fixedDirection);
      settings.setInterpolation(interpolation);
    }
    settings.setEndScaling(options->scaleFactor);
    if (!options->interpolation) settings.setEndTwist(options->twistAngle);
    settings.setIsKeepAngleMode(false);
  }
  const KvArray<KvArray<KvGeCurve3d*>> contours = mdContourPointers(record);
  KvArray<KvGeCurve3d*> path;
  for (const auto& curve : record.path)
    path.pushBack(curve.get());
  KvMdBody* body = nullptr;
  KvResult made = eOk;
  try {
    KvMdSweep sweeper(*record.plane, contours, path, settings);
    made = sweeper.run(body);
  } catch (const KvError& error) {
    made = error.resultCode();
  } catch (...) {
    made = eGeneralModelingFailure;
  }
  return mdBodyToGeometry(record, made, body, result);
}
