// What a body measures and what it is: its common plane, its total edge length, and a one-face
// body read as the NURBS surface its face lies on.
#include <cmath>
#include <memory>

#include "AcisEntity.h"
#include "AcisFaceSpline.h"
#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeExternalSurface.h"
#include "KvGeKnotSequence.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvGeTolerance.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvRaise.h"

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
    KvBrBrepFaceTraverser faces;
    if (faces.startOnBrep(brep) != kBrOk) return eDegenerateGeometry;
    std::unique_ptr<KvGePlane> result;
    for (int32_t n = 0; !faces.isDone() && n < kMaxFaces; faces.advance(), ++n) {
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
