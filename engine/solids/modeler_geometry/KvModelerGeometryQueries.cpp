// What a body measures and what it is: its common plane, its total edge length, a region's area,
// and a one-face body read as the NURBS surface its face lies on.
#include <cmath>
#include <memory>

#include "AcisBrepBuilderVZ.h"
#include "AcisEngineError.h"
#include "AcisEntity.h"
#include "AcisFaceSpline.h"
#include "AcisFile.h"
#include "KvArray.h"
#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeExternalSurface.h"
#include "KvGeKnotSequence.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeRegionMassProps.h"
#include "KvGeSurface.h"
#include "KvGeTolerance.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRaise.h"
#include "MdSolidOps.h"

namespace {

constexpr int32_t kMaxFaces = 1 << 24;

// Selectors of the face's spline answers.
enum SplineSelector : int32_t {
  kPointsU = 0,
  kPointsV = 1,
  kKnotsU = 2,
  kKnotsV = 3,
  kDegreeU = 4,
  kDegreeV = 5,
  kClosedU = 6,
  kClosedV = 7,
};

// The face of a one-face document; null without a document, without face 1 or with a face 2.
ACIS::TableRecord* singleFace(const ACIS::File* document) {
  if (!document || document->entityOfSubentId(1, 2)) return nullptr;
  return dynamic_cast<ACIS::TableRecord*>(document->entityOfSubentId(1, 1));
}

// The plane a face's surface spans, by its surface's own base where it is bounded; null when it
// is no plane.
std::unique_ptr<KvGePlane> planeOfFace(const KvBrFace& face) {
  std::unique_ptr<KvGeSurface> created(face.createSurface());
  if (!created) return nullptr;
  if (created->kind() == kExternalBoundedSurface) {
    KvGeSurface* base = nullptr;
    static_cast<const KvGeExternalBoundedSurface&>(*created).getBaseSurface(base);
    created.reset(base);
    if (!created) return nullptr;
  }
  // A B-rep view that hands over the plane itself, unbounded, gives it as its own base.
  if (created->kind() != kPlane && created->kind() != kBoundedPlane) return nullptr;
  const auto& planar = static_cast<const KvGePlanarEnt&>(*created);
  return std::make_unique<KvGePlane>(planar.originPoint(), planar.unitNormal());
}

// Component by component within the default tolerance.
bool sameComponents(const KvGeVector3d& a, const KvGeVector3d& b) {
  const double tol = KvGeTolerance().equalVector;
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

}  // namespace

KvResult KvModelerGeometryNRImpl::getPlane(KvGePlane& plane) const {
  plane = KvGePlane();
  try {
    KvBrBrep brep;
    attachBrep(brep);
    if (brep.isEmptyHandle()) return eDegenerateGeometry;
    // A body without faces (a wire) has no face walk to start: it answers the default plane.
    KvBrBrepFaceTraverser faces;
    const bool hasFaces = faces.startOnBrep(brep) == kBrOk;
    std::unique_ptr<KvGePlane> result;
    for (int32_t n = 0; hasFaces && !faces.isDone() && n < kMaxFaces; faces.advance(), ++n) {
      const KvBrFace face = faces.currentFace();
      KvGeEntityKind kind = KvGeEntityKind(0);
      if (face.surfaceKind(kind) != kBrOk || kind != kPlane) return eDegenerateGeometry;
      std::unique_ptr<KvGePlane> own = planeOfFace(face);
      if (!own) return eDegenerateGeometry;
      // The plane through the face's first vertex met along its first loop.
      KvBrFaceLoopTraverser loops;
      if (loops.startOnFace(face) != kBrOk || loops.isDone()) return eDegenerateGeometry;
      KvBrLoopEdgeTraverser edges;
      if (edges.startOnLoop(loops.currentLoop()) != kBrOk || edges.isDone())
        return eDegenerateGeometry;
      KvBrVertex vertex;
      const KvBrEdge edge = edges.currentEdge();
      if (!(edges.currentCoedgeSense() ? edge.getStartVertex(vertex) : edge.getEndVertex(vertex)))
        return eDegenerateGeometry;
      const KvGePoint3d at = vertex.position();
      KvGeVector3d normal = own->unitNormal();
      if (!face.isSameSenseAsSurface()) normal = -normal;
      own->set(at, normal);
      if (!result) {
        result = std::move(own);
        continue;
      }
      const KvGeVector3d first = result->unitNormal();
      if (!sameComponents(normal, first) && !sameComponents(normal, -first)) return eInvalidInput;
      KvGeTolerance onPlane;
      onPlane.equalPoint = 1e-10;
      if (!result->isOnPlane(at, onPlane)) return eInvalidInput;
    }
    if (result) plane = *result;
    KvGeMatrix3d placement;
    if (brep.getTransformation(placement)) plane.transformBy(placement);
    return eOk;
  } catch (...) {
    plane = KvGePlane();
    return eGeneralModelingFailure;
  }
}

KvResult KvModelerGeometryNRImpl::getTotalEdgeLength(double& length) const {
  length = 0.0;
  try {
    KvBrBrep brep;
    attachBrep(brep);
    KvBrBrepEdgeTraverser edges;
    if (edges.startOnBrep(brep) != kBrOk) return eOk;
    double total = 0.0;
    for (int32_t n = 0; !edges.isDone() && n < kMaxFaces; edges.advance(), ++n) {
      const std::unique_ptr<KvGeCurve3d> curve(edges.currentEdge().createCurve());
      if (!curve) continue;
      KvGeParamInterval interval;
      curve->getInterval(interval);
      if (interval.isBounded()) total += curve->length(interval.lowerBound, interval.upperBound);
    }
    length = total;
    return eOk;
  } catch (const KvError& e) {
    length = 0.0;
    return e.resultCode();
  } catch (...) {
    length = 0.0;
    return eGeneralModelingFailure;
  }
}

KvResult KvModelerGeometryImpl::getRegionArea(double& area) const try {
  if (getBodyKind() != 3) return eNotImplementedYet;
  KvBrBrep brep;
  attachBrep(brep);
  if (brep.isEmptyHandle()) return eInvalidInput;
  MdSolidOps::ExtrudeParams record;
  const KvResult collected = MdSolidOps::collectProfileFromBrep(record, brep);
  if (collected != eOk) return collected;
  KvArray<KvGeRegionLoop> loops;
  for (const auto& contour : record.contours) {
    KvGeRegionLoop loop;
    for (const auto& curve : contour)
      loop.pushBack(curve.get());
    loops.pushBack(loop);
  }
  // The boundary walk finds no plane of its own; without one the area routine fits the plane
  // of the outer loop, so a region off the XY plane is measured in its own plane.
  KvGeRegionAreaCentroid measured;
  const KvResult r =
      kvgeRegionAreaAndCentroid(loops, measured, record.plane.get(), record.tolerance);
  if (r == eOk) area = measured.area;
  return r;
} catch (const KvError& e) {
  // Damaged records met on the boundary walk: the region has no area to give, and the caller
  // goes on from the code.
  return e.resultCode();
} catch (const ACIS::ABException& e) {
  return ACIS::resultOfAbException(e.code());
} catch (...) {
  return eGeneralModelingFailure;
}

namespace {

KvResult selectorValue(const ACIS::File* document, int32_t selector, int32_t& value) {
  ACIS::TableRecord* face = singleFace(document);
  if (!face) return eInvalidInput;
  int32_t answer = 0;
  const KvResult result = ACIS::splineValue(*face, selector, answer);
  if (result == eOk) value = answer;
  return result;
}

KvResult closedFlag(const ACIS::File* document, int32_t selector, uint8_t& flag) {
  int32_t value = 0;
  const KvResult result = selectorValue(document, selector, value);
  if (result == eOk) flag = value != 0 ? 1 : 0;
  return result;
}

KvResult periodic(const ACIS::File* document, bool inU, uint8_t* flag, double* period) {
  ACIS::TableRecord* face = singleFace(document);
  if (!face) return eInvalidInput;
  bool isPeriodic = false;
  double span = 0.0;
  const KvResult result = ACIS::splinePeriod(*face, isPeriodic, span, inU);
  if (result != eOk) return result;
  if (flag) *flag = isPeriodic ? 1 : 0;
  if (period) *period = isPeriodic ? span : 0.0;
  return eOk;
}

}  // namespace

KvResult KvModelerGeometryNRImpl::numControlPointsInU(int32_t& count) const {
  return selectorValue(document_.get(), kPointsU, count);
}
KvResult KvModelerGeometryNRImpl::numControlPointsInV(int32_t& count) const {
  return selectorValue(document_.get(), kPointsV, count);
}
KvResult KvModelerGeometryNRImpl::numKnotsInU(int32_t& count) const {
  return selectorValue(document_.get(), kKnotsU, count);
}
KvResult KvModelerGeometryNRImpl::numKnotsInV(int32_t& count) const {
  return selectorValue(document_.get(), kKnotsV, count);
}
KvResult KvModelerGeometryNRImpl::degreeInU(int32_t& degree) const {
  return selectorValue(document_.get(), kDegreeU, degree);
}
KvResult KvModelerGeometryNRImpl::degreeInV(int32_t& degree) const {
  return selectorValue(document_.get(), kDegreeV, degree);
}
KvResult KvModelerGeometryNRImpl::isClosedInU(uint8_t& flag) const {
  return closedFlag(document_.get(), kClosedU, flag);
}
KvResult KvModelerGeometryNRImpl::isClosedInV(uint8_t& flag) const {
  return closedFlag(document_.get(), kClosedV, flag);
}
KvResult KvModelerGeometryNRImpl::isClosedInUVariant(uint8_t& flag) const {
  return closedFlag(document_.get(), kClosedU, flag);
}
KvResult KvModelerGeometryNRImpl::isPeriodicInU(uint8_t& flag) const {
  return periodic(document_.get(), true, &flag, nullptr);
}
KvResult KvModelerGeometryNRImpl::isPeriodicInV(uint8_t& flag) const {
  return periodic(document_.get(), false, &flag, nullptr);
}
KvResult KvModelerGeometryNRImpl::periodInU(double& period) const {
  return periodic(document_.get(), true, nullptr, &period);
}
KvResult KvModelerGeometryNRImpl::periodInV(double& period) const {
  return periodic(document_.get(), false, nullptr, &period);
}

KvResult KvModelerGeometryNRImpl::getKnotsInU(KvGeKnotSequence& knots) const {
  ACIS::TableRecord* face = singleFace(document_.get());
  return face ? ACIS::splineKnots(*face, knots, true) : eInvalidInput;
}

KvResult KvModelerGeometryNRImpl::getKnotsInV(KvGeKnotSequence& knots) const {
  ACIS::TableRecord* face = singleFace(document_.get());
  return face ? ACIS::splineKnots(*face, knots, false) : eInvalidInput;
}

KvResult KvModelerGeometryNRImpl::getNurbSurfaceData(
    int32_t& degreeU, int32_t& degreeV, uint8_t& rational, int32_t& countU, int32_t& countV,
    KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights, KvGeKnotSequence& knotsU,
    KvGeKnotSequence& knotsV) const {
  ACIS::TableRecord* face = singleFace(document_.get());
  if (!face) return eInvalidInput;
  bool isRational = false;
  const KvResult result = ACIS::splineDefinition(*face, degreeU, degreeV, isRational, countU,
                                                 countV, weights, controlPoints, knotsU, knotsV);
  if (result == eOk) rational = isRational ? 1 : 0;
  return result;
}

KvResult KvModelerGeometryNRImpl::getControlPoints(int32_t& countU, int32_t& countV,
                                                   KvArray<KvGePoint3d>& controlPoints) const {
  ACIS::TableRecord* face = singleFace(document_.get());
  if (!face) return eInvalidInput;
  KvArray<double> weights;
  return ACIS::splinePoles(*face, countU, countV, weights, controlPoints);
}

KvResult KvModelerGeometryNRImpl::getControlPointAt(int32_t indexU, int32_t indexV,
                                                    KvGePoint3d& point, double& weight,
                                                    uint8_t& flag) const {
  ACIS::TableRecord* face = singleFace(document_.get());
  if (!face) return eInvalidInput;
  int32_t countU = 0, countV = 0;
  KvArray<double> weights;
  KvArray<KvGePoint3d> points;
  const KvResult poles = ACIS::splinePoles(*face, countU, countV, weights, points);
  if (poles != eOk) return poles;
  // Computed wide: indexes from a caller must not overflow into a valid place.
  const int64_t index = int64_t(countV) * indexU + indexV;
  if (indexU < 0 || indexV < 0 || index >= int64_t(points.length())) kvThrowError(eInvalidIndex);
  point = points[int32_t(index)];
  weight = index < int64_t(weights.length()) ? weights[int32_t(index)] : 0.0;
  return isClosedInUVariant(flag);
}

namespace {

// The linear parameter line from a to b over the edge curve's range, in the edge's direction
// whichever way the coedge runs: the builder reads it against the edge's parameters.
std::unique_ptr<KvGeNurbCurve2d> parameterLine(const KvGePoint2d& a, const KvGePoint2d& b,
                                               const KvGeCurve3d& edge) {
  KvGeParamInterval range;
  edge.getInterval(range);
  const double knots[4] = {range.lowerBound, range.lowerBound, range.upperBound, range.upperBound};
  KvArray<KvGePoint2d> ends;
  ends.pushBack(a);
  ends.pushBack(b);
  return std::make_unique<KvGeNurbCurve2d>(1, KvGeKnotSequence(4, knots, 1e-9), ends, false);
}

// A side whose iso-curve shrinks to a point (a pole of the surface) bounds nothing. The pole
// bits of the surface's properties say the same, but only by sampling; a B-spline curve is one
// point exactly when all its control points are, so they are read off directly.
bool isDegenerate(const KvGeNurbCurve3d& side) {
  const KvGePoint3d first = side.controlPointAt(0);
  for (int32_t i = 1; i < side.numControlPoints(); ++i)
    if (side.controlPointAt(i).distanceTo(first) > 1e-10) return false;
  return true;
}

}  // namespace

KvResult KvModelerGeometryNRImpl::setNurbSurfaceData(
    int32_t degreeU, int32_t degreeV, uint8_t rational, int32_t countU, int32_t countV,
    const KvArray<KvGePoint3d>& controlPoints, const KvArray<double>& weights,
    const KvGeKnotSequence& knotsU, const KvGeKnotSequence& knotsV) {
  invalidateDrawCache();
  resetDocument(nullptr);
  // The counts must agree before the surface is made from them.
  if (degreeU < 1 || degreeV < 1 || countU <= degreeU || countV <= degreeV ||
      int64_t(countU) * countV != int64_t(controlPoints.length()) ||
      knotsU.length() != countU + degreeU + 1 || knotsV.length() != countV + degreeV + 1 ||
      (rational && weights.length() != controlPoints.length()))
    return eInvalidInput;
  try {
    const KvGeNurbSurface surface(degreeU, degreeV, 0, 0, countU, countV, controlPoints,
                                  rational ? weights : KvArray<double>(), knotsU, knotsV);
    const double u0 = knotsU[0], u1 = knotsU[knotsU.length() - 1];
    const double v0 = knotsV[0], v1 = knotsV[knotsV.length() - 1];
    if (!(u0 < u1) || !(v0 < v1)) return eInvalidInput;
    const bool closedU = surface.isClosedInU();
    const bool closedV = surface.isClosedInV();

    const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
    if (!creator) return eNotImplementedYet;
    AcisBrepBuilderVZ* made = nullptr;
    const KvResult started = creator->createBrepBuilder(made, 0);
    std::unique_ptr<AcisBrepBuilderVZ> builder(made);
    if (started != eOk || !builder) return started == eOk ? eGeneralModelingFailure : started;

    // Corners counter-clockwise in (u, v); sides v = v0, u = u1, v = v1, u = u0, each running
    // from its corner to the next.
    const KvGePoint2d uv[4] = {KvGePoint2d(u0, v0), KvGePoint2d(u1, v0), KvGePoint2d(u1, v1),
                               KvGePoint2d(u0, v1)};
    std::vector<KvGePoint3d> points;
    std::vector<KvBrepBuilderId> vertexIds;
    KvBrepBuilderId cornerIds[4];
    for (int32_t i = 0; i < 4; ++i) {
      const KvGePoint3d p = surface.evalPoint(uv[i]);
      size_t k = 0;
      while (k < points.size() && points[k].distanceTo(p) > 1e-10)
        ++k;
      if (k == points.size()) {
        points.push_back(p);
        vertexIds.push_back(builder->addVertex(p));
      }
      cornerIds[i] = vertexIds[k];
    }
    std::vector<std::unique_ptr<KvGeNurbCurve3d>> curves;
    std::vector<std::unique_ptr<KvGeNurbCurve2d>> lines;
    KvBrepBuilderId edges[4];
    bool present[4] = {false, false, false, false};
    for (int32_t i = 0; i < 4; ++i) {
      auto side = std::make_unique<KvGeNurbCurve3d>();
      if (i % 2 == 0)
        surface.computeVIsoLine(i == 0 ? v0 : v1, *side);
      else
        surface.computeUIsoLine(i == 1 ? u1 : u0, *side);
      if (i >= 2) side->reverseParam();
      if (isDegenerate(*side)) continue;
      present[i] = true;
      curves.push_back(std::move(side));
    }
    const KvBrepBuilderId complex = builder->addComplex();
    const KvBrepBuilderId shell = builder->addShell(complex);
    const KvBrepBuilderId face = builder->addFace(&surface, false, shell);
    const KvBrepBuilderId loop = builder->addLoop(face);
    size_t next = 0;
    const KvGeCurve3d* edgeCurves[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int32_t i = 0; i < 4; ++i) {
      if (!present[i]) continue;
      const KvGeNurbCurve3d* curve = curves[next++].get();
      const KvGePoint2d& from = uv[i];
      const KvGePoint2d& to = uv[(i + 1) % 4];
      // On a closed surface the far side is the seam of the near one, used the other way: its
      // parameter line runs along the far side in the near edge's direction.
      int32_t seam = -1;
      if (i == 2 && closedV && present[0]) seam = 0;
      if (i == 3 && closedU && present[1]) seam = 1;
      if (seam >= 0) {
        lines.push_back(parameterLine(to, from, *edgeCurves[seam]));
        builder->addCoedge(loop, edges[seam], true, lines.back().get());
        continue;
      }
      edges[i] = builder->addEdge(curve, cornerIds[i], cornerIds[(i + 1) % 4]);
      edgeCurves[i] = curve;
      lines.push_back(parameterLine(from, to, *curve));
      builder->addCoedge(loop, edges[i], false, lines.back().get());
    }
    builder->endLoop(loop);
    builder->endFace(face);
    builder->endShell(shell);
    builder->endComplex(complex);
    const KvRxObjectPtr built = builder->build();
    KvModelerGeometryPtr geometry(dynamic_cast<KvModelerGeometry*>(built.get()));
    if (!geometry) return eGeneralModelingFailure;
    return adoptBuiltBody(geometry);
  } catch (const KvError& e) {
    resetDocument(nullptr);
    return e.resultCode() == eOk ? eGeneralModelingFailure : e.resultCode();
  } catch (...) {
    resetDocument(nullptr);
    return eGeneralModelingFailure;
  }
}
