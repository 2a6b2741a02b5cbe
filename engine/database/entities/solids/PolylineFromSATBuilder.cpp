#include "PolylineFromSATBuilder.h"

#include <cmath>

#include "KvArray.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlanarity.h"
#include "KvGePlane.h"

namespace {

using Curves = std::vector<std::shared_ptr<KvGeCurve3d>>;

bool same(const KvGePoint3d& a, const KvGePoint3d& b) {
  return a.isEqualTo(b, PolylineFromSATBuilder::kMatchTolerance);
}

// Curves drawn by a modeller are bounded; one that is not matches nothing.
bool startOf(const KvGeCurve3d& curve, KvGePoint3d& point) { return curve.hasStartPoint(point); }
bool endOf(const KvGeCurve3d& curve, KvGePoint3d& point) { return curve.hasEndPoint(point); }

bool startsAt(const KvGeCurve3d& curve, const KvGePoint3d& point) {
  KvGePoint3d p;
  return startOf(curve, p) && same(p, point);
}

bool endsAt(const KvGeCurve3d& curve, const KvGePoint3d& point) {
  KvGePoint3d p;
  return endOf(curve, p) && same(p, point);
}

void moveTo(Curves& curves, size_t from, size_t to) {
  if (from == to) return;
  std::shared_ptr<KvGeCurve3d> moved = std::move(curves[from]);
  curves.erase(curves.begin() + std::ptrdiff_t(from));
  curves.insert(curves.begin() + std::ptrdiff_t(to), std::move(moved));
}

}  // namespace

void PolylineFromSATBuilder::Segments::polylineProc(int32_t count, const KvGePoint3d* points,
                                                    const KvGeVector3d*, const KvGeVector3d*,
                                                    intptr_t) {
  if (count < 2 || !points) return;
  for (int32_t i = 1; i < count; ++i) {
    curves.push_back(std::make_shared<KvGeLineSeg3d>(points[i - 1], points[i]));
    ++lineCount;
  }
}

void PolylineFromSATBuilder::Segments::ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d*,
                                                    int32_t, const KvGeVector3d*) {
  curves.push_back(std::make_shared<KvGeEllipArc3d>(arc));
  ++arcCount;
}

void PolylineFromSATBuilder::Segments::nurbsProc(const KvGeNurbCurve3d& curve) {
  curves.push_back(std::make_shared<KvGeNurbCurve3d>(curve));
  ++nurbsCount;
}

PolylineFromSATBuilder::PolylineFromSATBuilder() {
  outputFace().attachDestination(segments_);
  segments_.attachDrawContext(this);
  setVectorizerFlags(vectorizerFlags() | kDrawLayerOff);
}

PolylineFromSATBuilder::~PolylineFromSATBuilder() { segments_.attachDrawContext(nullptr); }

void PolylineFromSATBuilder::chain() {
  Curves& curves = segments_.curves;
  const size_t n = curves.size();
  if (n < 2) return;
  // The curves come from file data: a wire drawn in order chains in one comparison per curve,
  // but one drawn out of order costs a scan of what is left for each curve, and every move
  // shifts the curves behind it. Past this much work the chain is left as it stands, which
  // isConnected then judges, so a damaged or hostile wire cannot hold the read.
  const size_t budget = 32 * n + (size_t(1) << 22);
  size_t work = 0;
  // A curve put in front lengthens the chain by one just as an appended one does, so both
  // continue from the chain's true end.
  for (size_t i = 0, p = 1; i + 1 < n && work <= budget; ++i, ++p) {
    KvGePoint3d end, start;
    const bool hasEnd = endOf(*curves[i], end);
    const bool hasStart = startOf(*curves[0], start);
    for (size_t j = p; j < n; ++j) {
      ++work;
      KvGeCurve3d& curve = *curves[j];
      // A move shifts the curves between the two places.
      if (hasEnd && startsAt(curve, end)) {
        work += j - p;
        moveTo(curves, j, p);
        break;
      }
      if (hasEnd && endsAt(curve, end)) {
        curve.reverseParam();
        work += j - p;
        moveTo(curves, j, p);
        break;
      }
      if (hasStart && endsAt(curve, start)) {
        work += j;
        moveTo(curves, j, 0);
        break;
      }
      if (hasStart && startsAt(curve, start)) {
        curve.reverseParam();
        work += j;
        moveTo(curves, j, 0);
        break;
      }
    }
  }
}

bool PolylineFromSATBuilder::isConnected() const {
  const Curves& curves = segments_.curves;
  if (curves.empty()) return false;
  for (size_t k = 1; k < curves.size(); ++k) {
    KvGePoint3d end;
    if (!endOf(*curves[k - 1], end) || !startsAt(*curves[k], end)) return false;
  }
  return true;
}

bool PolylineFromSATBuilder::isClosed() const {
  const Curves& curves = segments_.curves;
  if (curves.empty()) return false;
  KvGePoint3d end;
  return endOf(*curves.back(), end) && startsAt(*curves.front(), end);
}

KvResult PolylineFromSATBuilder::buildSpline(KvDbSpline& spline) const {
  const Curves& curves = segments_.curves;
  if (curves.empty()) return eInvalidInput;
  // A wire that mixes kinds is not written by this system; its first curve is made a NURBS
  // curve rather than read as one.
  const KvGeCurve3d& first = *curves.front();
  const KvGeNurbCurve3d nurbs = first.kind() == kNurbCurve3d
                                    ? static_cast<const KvGeNurbCurve3d&>(first)
                                    : KvGeNurbCurve3d(first);
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> controlPoints;
  KvArray<double> weights;
  nurbs.getDefinition(degree, rational, periodic, knots, controlPoints, weights);
  const bool closed = nurbs.isClosed(kvgeDefaultTolerance);
  return spline.setNurbsData(degree, rational, closed, periodic, controlPoints, knots, weights,
                             1e-10);
}

void PolylineFromSATBuilder::build3dPolyline(KvDb3dPolyline& polyline) const {
  const Curves& curves = segments_.curves;
  const auto add = [&](const KvGePoint3d& position) {
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::createInstance();
    vertex->putVertexType(KvDb::k3dSimpleVertex);
    vertex->putPosition(position);
    polyline.appendVertex(vertex.get());
  };
  for (const std::shared_ptr<KvGeCurve3d>& curve : curves) {
    KvGePoint3d start;
    if (curve->kind() == kLineSeg3d && startOf(*curve, start)) add(start);
  }
  KvGePoint3d end;
  if (!curves.empty() && endOf(*curves.back(), end)) add(end);
  if (isClosed()) polyline.makeClosed();
}

void PolylineFromSATBuilder::buildLightweightPolyline(KvDbPolyline& polyline) const {
  const Curves& curves = segments_.curves;
  KvArray<KvGePoint3d> points;
  for (const std::shared_ptr<KvGeCurve3d>& curve : curves) {
    KvGePoint3d start;
    if (curve->kind() == kLineSeg3d && startOf(*curve, start)) {
      points.append(start);
    } else if (curve->kind() == kEllipArc3d) {
      KvArray<KvGePoint3d> samples;
      curve->getSamplePoints(5, samples);
      for (int32_t i = 0; i < samples.length(); ++i)
        points.append(samples[i]);
    }
  }
  KvGePlane plane;
  if (points.length() > 0 &&
      kvgeFitPlaneToArray(points, plane, kvgeDefaultTolerance, false) != KvGe::kOk) {
    // Collinear points: any plane through the line serves.
    plane = KvGePlane();
    for (int32_t i = points.length() - 1; i > 0; --i) {
      if (points[i].isEqualTo(points[0])) continue;
      plane = KvGePlane(points[0], (points[i] - points[0]).anyPerpendicular());
      break;
    }
  }
  const KvGeVector3d normal = plane.unitNormal();
  polyline.putNormal(normal);
  const KvGeMatrix3d toObject = KvGeMatrix3d::wcsToOcsMatrix(normal);
  double elevation = 0.0;
  for (size_t k = 0; k < curves.size(); ++k) {
    const KvGeCurve3d& curve = *curves[k];
    KvGePoint3d start, end;
    const bool hasStart = startOf(curve, start);
    const bool hasEnd = endOf(curve, end);
    start = toObject * start;
    end = toObject * end;
    if (k == 0) elevation = start.z;
    if (hasStart && curve.kind() == kLineSeg3d) {
      polyline.insertVertex(polyline.vertexCount(), KvGePoint2d(start.x, start.y), 0.0);
    } else if (hasStart && curve.kind() == kEllipArc3d) {
      const auto& arc = static_cast<const KvGeEllipArc3d&>(curve);
      double bulge = std::tan((arc.endAng() - arc.startAng()) / 4.0);
      KvGe::ErrorCondition status = KvGe::kOk;
      if (!arc.normal().sameDirectionWithin(normal, kvgeDefaultTolerance, status)) bulge = -bulge;
      polyline.insertVertex(polyline.vertexCount(), KvGePoint2d(start.x, start.y), bulge);
    }
    if (hasEnd && k + 1 == curves.size())
      polyline.insertVertex(polyline.vertexCount(), KvGePoint2d(end.x, end.y), 0.0);
  }
  polyline.putElevation(elevation);
  polyline.putClosed(isClosed());
}
