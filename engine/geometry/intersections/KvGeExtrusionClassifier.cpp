#include "KvGeExtrusionClassifier.h"

#include <cmath>

#include "KvGeAnalyticRecognizer.h"
#include "KvGeCircArc3d.h"
#include "KvGeCoincidence.h"
#include "KvGeCone.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeOffsetSurface.h"
#include "KvGePlane.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeRuled.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace {

bool isLinearKind(int32_t kind) { return kind == kLine3d || kind == kLineSeg3d || kind == kLinearEnt3d; }

bool sameWay(KvGeVector3d a, KvGeVector3d b, const KvGeTolerance& tol) {
  if (a.normalizeGetLength(1e-300) == 0.0 || b.normalizeGetLength(1e-300) == 0.0) return false;
  return (a - b).length() <= tol.equalVector;
}

bool coincide(const KvGePoint3d& a, const KvGePoint3d& b, const KvGeTolerance& tol) {
  return a.distanceTo(b) <= tol.equalPoint;
}

void isoProfile(const KvGeSurface& surface, const KvGeUvBox& box, bool alongU,
                std::unique_ptr<KvGeCurve3d>* profile) {
  if (!profile) return;
  profile->reset(alongU ? surface.makeIsoCurve(true, box.u.lowerBound, box.v)
                        : surface.makeIsoCurve(false, box.v.lowerBound, box.u));
}

// The recognizer the classification runs on rails and profiles that are not straight already.
std::unique_ptr<KvGeCurve3d> straightened(const KvGeCurve3d& curve, const KvGeTolerance& tol) {
  KvGeAnalyticRecognizer recognizer;
  recognizer.setTolerance(tol.equalPoint);
  recognizer.setSampleCount(30);
  return recognizer.recognizeCurve(&curve, nullptr);
}

int32_t classifyNurbs(const KvGeNurbSurface& nurbs, const KvGeUvBox& box, KvGeVector3d& direction,
                      KvGePoint3d& point, std::unique_ptr<KvGeCurve3d>* profile,
                      bool& normalSection, const KvGeTolerance& tol) {
  const int32_t nu = nurbs.numControlPointsInU();
  const int32_t nv = nurbs.numControlPointsInV();
  if (nu < 2 || nv < 2) return kvgeNotExtruded;
  auto at = [&](int32_t i, int32_t j) { return nurbs.controlPointAt(i, j); };
  const KvGePoint3d origin = at(0, 0);
  const KvGeVector3d d1 = at(nu - 1, 0) - origin;
  const KvGeVector3d d2 = at(0, nv - 1) - origin;
  // Every row in u a translate of the first along a straight column, and likewise in v.
  bool inU = true;
  for (int32_t j = 1; j < nv && inU; ++j) inU = coincide(at(0, j) + d1, at(nu - 1, j), tol);
  for (int32_t i = 1; i < nu && inU; ++i) {
    const KvGeVector3d step = at(i, 0) - at(i - 1, 0);
    inU = sameWay(step, d1, tol);
    for (int32_t j = 1; j < nv && inU; ++j) inU = coincide(at(i - 1, j) + step, at(i, j), tol);
  }
  bool inV = true;
  for (int32_t i = 1; i < nu && inV; ++i) inV = coincide(at(i, 0) + d2, at(i, nv - 1), tol);
  for (int32_t j = 1; j < nv && inV; ++j) {
    const KvGeVector3d step = at(0, j) - at(0, j - 1);
    inV = sameWay(step, d2, tol);
    for (int32_t i = 1; i < nu && inV; ++i) inV = coincide(at(i, j - 1) + step, at(i, j), tol);
  }
  point = origin;
  if (inU && inV) {
    direction = d1.cross(d2).unitCopy();
    isoProfile(nurbs, box, true, profile);
    return kvgePlanar;
  }
  if (inU) {
    direction = d1.unitCopy();
    isoProfile(nurbs, box, true, profile);
    normalSection = false;
    return kvgeSweptAlongU;
  }
  if (inV) {
    direction = d2.unitCopy();
    isoProfile(nurbs, box, false, profile);
    normalSection = false;
    return kvgeSweptAlongV;
  }
  return kvgeNotExtruded;
}

int32_t classifyRevolved(const KvGeRevolvedSurface& surface, const KvGeUvBox& box,
                         KvGeVector3d& direction, KvGePoint3d& point,
                         std::unique_ptr<KvGeCurve3d>* profile, const KvGeTolerance& tol) {
  const KvGeCurve3d* curve = surface.profile();
  if (!curve) return kvgeNotExtruded;
  std::unique_ptr<KvGeCurve3d> recognized;
  const KvGeCurve3d* line = curve;
  if (!isLinearKind(curve->kind())) {
    if (curve->kind() == kCircArc3d || curve->kind() == kEllipArc3d) return kvgeNotExtruded;
    recognized = straightened(*curve, tol);
    if (!recognized || !isLinearKind(recognized->kind())) return kvgeNotExtruded;
    line = recognized.get();
  }
  // The profile's own frame: x radial, z axial.
  const KvGeVector3d d = static_cast<const KvGeLinearEnt3d*>(line)->unitDirection();
  direction = surface.axis().unitCopy();
  point = surface.base();
  KvGe::ErrorCondition status = KvGe::kOk;
  if (d.parallelWithin(KvGeVector3d::kZAxis, tol, status)) {
    isoProfile(surface, box, true, profile);
    return kvgeSweptAlongU;
  }
  if (d.parallelWithin(KvGeVector3d::kXAxis, tol, status)) return kvgePlanar;
  return kvgeNotExtruded;
}

struct ArcRail {
  KvGePoint3d centre;
  KvGeVector3d normal, major, minor;
  double majorRadius = 0.0, minorRadius = 0.0, start = 0.0, end = 0.0;
};

ArcRail arcRail(const KvGeCurve3d& curve) {
  if (curve.kind() == kCircArc3d) {
    const auto& arc = static_cast<const KvGeCircArc3d&>(curve);
    const KvGeVector3d ref = arc.refVec();
    return {arc.center(), arc.normal(), ref, arc.normal().cross(ref), arc.radius(),
            arc.radius(), arc.startAng(), arc.endAng()};
  }
  const auto& arc = static_cast<const KvGeEllipArc3d&>(curve);
  return {arc.center(), arc.normal(), arc.majorAxis(), arc.minorAxis(), arc.majorRadius(),
          arc.minorRadius(), arc.startAng(), arc.endAng()};
}

int32_t classifyRuled(const KvGeRuled& surface, const KvGeUvBox& box, KvGeVector3d& direction,
                      KvGePoint3d& point, std::unique_ptr<KvGeCurve3d>* profile,
                      bool& normalSection, const KvGeTolerance& tol) {
  const KvGeCurve3d* given[2] = {nullptr, nullptr};
  if (surface.getCurve(0, given[0]) != eOk || surface.getCurve(1, given[1]) != eOk || !given[0] ||
      !given[1])
    return kvgeNotExtruded;
  const KvGePoint3d q00 = surface.evalPoint(KvGePoint2d(box.u.lowerBound, box.v.lowerBound));
  const KvGePoint3d q01 = surface.evalPoint(KvGePoint2d(box.u.lowerBound, box.v.upperBound));
  std::unique_ptr<KvGeCurve3d> recognized[2];
  const KvGeCurve3d* rails[2];
  for (int32_t i = 0; i < 2; ++i) {
    recognized[i] = straightened(*given[i], tol);
    rails[i] = recognized[i] ? recognized[i].get() : given[i];
  }
  const int32_t k0 = rails[0]->kind();
  const int32_t k1 = rails[1]->kind();
  auto copyOfRail0 = [&] {
    if (profile) profile->reset(static_cast<KvGeCurve3d*>(rails[0]->copy().release()));
  };
  if (isLinearKind(k0) && isLinearKind(k1)) {
    const auto& l0 = static_cast<const KvGeLinearEnt3d&>(*rails[0]);
    const auto& l1 = static_cast<const KvGeLinearEnt3d&>(*rails[1]);
    const KvGeVector3d d0 = l0.unitDirection();
    if (!sameWay(d0, l1.unitDirection(), tol)) return kvgeNotExtruded;
    direction = (l1.originPoint() - l0.originPoint()).cross(d0).unitCopy();
    point = l0.originPoint();
    return kvgePlanar;
  }
  if (isLinearKind(k0) || isLinearKind(k1)) return kvgeNotExtruded;
  const bool arcs0 = k0 == kCircArc3d || k0 == kEllipArc3d;
  const bool arcs1 = k1 == kCircArc3d || k1 == kEllipArc3d;
  if (arcs0 || arcs1) {
    if (k0 != k1) return kvgeNotExtruded;
    const ArcRail a = arcRail(*rails[0]);
    const ArcRail b = arcRail(*rails[1]);
    KvGe::ErrorCondition status = KvGe::kOk;
    const KvGeVector3d offset = b.centre - a.centre;
    const bool same =
        sameWay(a.normal, b.normal, tol) && sameWay(a.major, b.major, tol) &&
        (k0 == kCircArc3d || sameWay(a.minor, b.minor, tol)) &&
        std::fabs(a.majorRadius - b.majorRadius) <= tol.equalPoint &&
        std::fabs(a.minorRadius - b.minorRadius) <= tol.equalPoint &&
        (offset.length() <= tol.equalPoint ||
         offset.parallelWithin(a.normal, kvgeDefaultTolerance, status)) &&
        std::fabs(a.start - b.start) <= 1e-10 && std::fabs(a.end - b.end) <= 1e-10;
    if (!same) return kvgeNotExtruded;
    direction = a.normal.unitCopy();
    point = a.centre;
    copyOfRail0();
    return kvgeSweptAlongV;
  }
  // Any other pair: rail 1 a translate of rail 0.
  const KvGeVector3d t = q01 - q00;
  const KvGeMatrix3d shift = KvGeMatrix3d::translationMatrix(t);
  if (!kvgeCurves3dCoincide(rails[0], rails[1], &shift, tol.equalPoint, tol, false, 100))
    return kvgeNotExtruded;
  direction = t.unitCopy();
  KvGeParamInterval interval;
  rails[0]->getInterval(interval);
  point = rails[0]->evalPoint(interval.isBounded()
                                  ? (interval.lowerBound + interval.upperBound) / 2.0
                                  : interval.boundValue());
  copyOfRail0();
  normalSection = false;
  return kvgeSweptAlongV;
}

}  // namespace

int32_t kvgeClassifyExtrusion(const KvGeSurface& surface, const KvGeUvBox& uvBox,
                              KvGeVector3d& direction, KvGePoint3d& point,
                              std::unique_ptr<KvGeCurve3d>* profile,
                              bool& profileIsNormalSection, const KvGeTolerance& tol) {
  profileIsNormalSection = true;
  switch (surface.kind()) {
    case kPlane:
    case kBoundedPlane: {
      const auto& plane = static_cast<const KvGePlanarEnt&>(surface);
      direction = plane.unitNormal();
      point = plane.originPoint();
      return kvgePlanar;
    }
    case kCylinder: {
      const auto& cylinder = static_cast<const KvGeCylinder&>(surface);
      direction = cylinder.axisOfSymmetry();
      point = cylinder.origin();
      isoProfile(surface, uvBox, true, profile);
      return kvgeSweptAlongU;
    }
    case kEllipCylinder: {
      const auto& cylinder = static_cast<const KvGeEllipCylinder&>(surface);
      direction = cylinder.axisOfSymmetry();
      point = cylinder.origin();
      isoProfile(surface, uvBox, true, profile);
      return kvgeSweptAlongU;
    }
    case kNurbSurface:
      return classifyNurbs(static_cast<const KvGeNurbSurface&>(surface), uvBox, direction, point,
                           profile, profileIsNormalSection, tol);
    case kOffsetSurface: {
      const KvGeSurface* base = static_cast<const KvGeOffsetSurface&>(surface).getConstSurface();
      if (!base) return kvgeNotExtruded;
      const int32_t code = kvgeClassifyExtrusion(*base, uvBox, direction, point, nullptr,
                                                 profileIsNormalSection, tol);
      if (code == kvgeSweptAlongU || code == kvgeSweptAlongV)
        isoProfile(surface, uvBox, code == kvgeSweptAlongU, profile);
      // The base's point lies off an offset plane; a point of the offset surface itself does
      // not.
      if (code == kvgePlanar)
        point = surface.evalPoint(KvGePoint2d(uvBox.u.boundValue(), uvBox.v.boundValue()));
      return code;
    }
    case 83:
      return classifyRevolved(static_cast<const KvGeRevolvedSurface&>(surface), uvBox, direction,
                              point, profile, tol);
    case 84:
      return classifyRuled(static_cast<const KvGeRuled&>(surface), uvBox, direction, point,
                           profile, profileIsNormalSection, tol);
    default:
      return kvgeNotExtruded;
  }
}

bool kvgeSurfaceAxisFrame(const KvGeSurface& surface, KvGePoint3d& origin, KvGeVector3d& axis,
                          KvGeVector3d& reference, bool& found) {
  switch (surface.kind()) {
    case kSphere: {
      const auto& s = static_cast<const KvGeSphere&>(surface);
      origin = s.center();
      axis = s.northAxis();
      reference = s.refAxis();
      break;
    }
    case kCylinder: {
      const auto& s = static_cast<const KvGeCylinder&>(surface);
      origin = s.origin();
      axis = s.axisOfSymmetry();
      reference = s.refAxis();
      break;
    }
    case kTorus: {
      const auto& s = static_cast<const KvGeTorus&>(surface);
      origin = s.center();
      axis = s.axisOfSymmetry();
      reference = s.refAxis();
      break;
    }
    case kCone: {
      const auto& s = static_cast<const KvGeCone&>(surface);
      origin = s.baseCenter();
      axis = s.axisOfSymmetry();
      reference = s.refAxis();
      break;
    }
    case 83: {
      const auto& s = static_cast<const KvGeRevolvedSurface&>(surface);
      origin = s.base();
      axis = s.axis();
      reference = s.ref();
      if (const KvGeCurve3d* profile = s.profile()) {
        KvGeParamInterval interval;
        profile->getInterval(interval);
        const double middle = interval.isBounded()
                                  ? (interval.lowerBound + interval.upperBound) / 2.0
                                  : interval.boundValue();
        if (profile->evalPoint(middle).x < 0.0) reference = -reference;
      }
      break;
    }
    default:
      return false;
  }
  found = true;
  return true;
}
