#ifndef KV_GE_ENTITY_KIND_H
#define KV_GE_ENTITY_KIND_H

#include <cstdint>

#include "KvString.h"

// The kinds of geometric entities; the values are fixed.
enum KvGeEntityKind : int32_t {
  kEntity2d = 0,
  kEntity3d,
  kPointEnt2d,
  kPointEnt3d,
  kPosition2d,
  kPosition3d,
  kPointOnCurve2d,
  kPointOnCurve3d,
  kPointOnSurface,
  kBoundedPlane,
  kCircArc2d,
  kCircArc3d,
  kConic2d,
  kConic3d,
  kCurve2d,
  kCurve3d,
  kEllipArc2d,
  kEllipArc3d,
  kLine2d,
  kLine3d,
  kLinearEnt2d,
  kLinearEnt3d,
  kLineSeg2d,
  kLineSeg3d,
  kPlanarEnt,
  kPlane,
  kRay2d,
  kRay3d,
  kSurface,
  kSphere,
  kCylinder,
  kTorus,
  kCone,
  kSplineEnt2d,
  kPolyline2d,
  kAugPolyline2d,
  kNurbCurve2d,
  kDSpline2d,
  kCubicSplineCurve2d,
  kSplineEnt3d,
  kPolyline3d,
  kAugPolyline3d,
  kNurbCurve3d,
  kDSpline3d,
  kCubicSplineCurve3d,
  kTrimmedCrv2d,
  kCompositeCrv2d,
  kCompositeCrv3d,
  kExternalSurface,
  kNurbSurface,
  kTrimmedSurface,
  kOffsetSurface,
  kEnvelope2d,
  kCurveBoundedSurface,
  kExternalCurve3d,
  kExternalCurve2d,
  kSurfaceCurve2dTo3d,
  kSurfaceCurve3dTo2d,
  kExternalBoundedSurface,
  kCurveCurveInt2d,
  kCurveCurveInt3d,
  kBoundBlock2d,
  kBoundBlock3d,
  kOffsetCurve2d,
  kOffsetCurve3d,
  kPolynomCurve3d,
  kBezierCurve3d,
  kObject,
  kFitData3d,
  kHatch,
  kTrimmedCurve2d,
  kTrimmedCurve3d,
  kCurveSampleData,
  kEllipCone,
  kEllipCylinder,
  kIntervalBoundBlock,
  kClipBoundary2d,
  kExternalObject,
  kCurveSurfaceInt,
  kSurfaceSurfaceInt,
  kHelix,
  kSpunSurface,
  // Kinds the name table does not list (messages show "???").
  kSegmentChain2d = 82,
};

inline constexpr int32_t kvgeEntityKindCount = kSpunSurface + 1;

// The kinds that are analytic already (or planes and lines): nothing to recognise in them.
inline constexpr bool kvgeIsAnalyticKind(int32_t kind) {
  switch (kind) {
    case kBoundedPlane: case kCircArc3d: case kLine3d: case kLinearEnt3d: case kLineSeg3d:
    case kPlanarEnt: case kPlane: case kRay3d: case kSphere: case kCylinder: case kTorus:
    case kCone:
      return true;
    default:
      return false;
  }
}

// The enumerator's name, such as "kCircArc2d"; "???" for a value outside the enumeration.
KvString kvgeEntityKindName(int32_t kind);

#endif  // KV_GE_ENTITY_KIND_H
