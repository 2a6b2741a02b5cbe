#include "AcisTolerantData.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "AcisBuildContext.h"
#include "BrepBuilderValidator.h"
#include "KvBrepBuilderBase.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeEntityKind.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePolyline3d.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeTolerance.h"

namespace {

// Samples along an edge when measuring it against its face.
constexpr int32_t kTolerantSamples = 20;
// Points of the lifted parameter curve the edge is measured against.
constexpr int32_t kLiftedCurvePoints = 256;
// Measured gaps are widened a little so that the tolerance covers what sampling missed.
constexpr double kTolerantWidening = 1.05;

KvGePoint3d curveStart(const KvGeCurve3d& curve) {
  KvGePoint3d p;
  if (!curve.startPointIfBounded(p)) p = KvGePoint3d();
  return p;
}

KvGePoint3d curveEnd(const KvGeCurve3d& curve) {
  KvGePoint3d p;
  if (!curve.endPointIfBounded(p)) p = KvGePoint3d();
  return p;
}

// A NURBS surface through its own precise projection, every other surface through the recorded
// projection of the surfaces.
KvGePoint2d surfaceParamOf(const KvGeSurface& surface, const KvGePoint3d& point) {
  if (surface.kind() == kNurbSurface)
    return static_cast<const KvGeNurbSurface&>(surface).paramOf(point);
  return surface.parameterOf(point);
}

// A sample parameter of a bounded interval; an unbounded side is taken at 0.
double sampleParam(const KvGeParamInterval& interval, int32_t i) {
  const double lo = interval.boundedBelow ? interval.lowerBound : 0.0;
  const double hi = interval.boundedAbove ? interval.upperBound : 0.0;
  const double f = double(i) / kTolerantSamples;
  return (1.0 - f) * lo + f * hi;
}

}  // namespace

bool AcisTolerantVertex::ByOrder::operator()(const AcisTolerantEdge* a,
                                             const AcisTolerantEdge* b) const {
  return a->index < b->index;
}

AcisTolerantData::AcisTolerantData(const KvBrepBuilderBase* builder,
                                   ACIS::AcisBuildContext* context)
    : builder_(builder), context_(context) {
  const BrepBuilderValidator* checker = builder ? builder->validator() : nullptr;
  if (checker != nullptr) {
    tau_ = checker->tolerance().equalPoint;
    equalVector_ = checker->tolerance().equalVector;
  }
}

AcisTolerantData::~AcisTolerantData() {
  for (AcisTolerantVertex* v : vertices)
    delete v;
  for (AcisTolerantEdge* e : edges)
    delete e;
}

void AcisTolerantData::compute() {
  const int32_t edgeCount = builder_->edges().length();
  vertices.clear();
  edges.clear();
  for (int32_t i = 0; i < edgeCount; ++i)
    edges.pushBack(nullptr);
  for (const BrepBuilderFace* face : builder_->faces()) {
    for (uint32_t loopIndex : face->loops) {
      const BrepBuilderLoop& loop = builder_->loopAt(int32_t(loopIndex));
      const int32_t n = loop.coedgeCount();
      for (int32_t k = 0; k < n; ++k) {
        const BrepBuilderCoedge& coedge = loop.coedges[k];
        processCoedge(face->surface, coedge.parameterCurve, coedge.edge, coedge.reversed, k == 0,
                      k == n - 1);
      }
    }
  }
  // Stable, so that records of equal tolerance keep their creation order and every run makes
  // the same document.
  std::stable_sort(vertices.beginWritable(), vertices.endWritable(),
                   [](const AcisTolerantVertex* a, const AcisTolerantVertex* b) {
                     return a->tolerance > b->tolerance;
                   });
  if (context_ == nullptr) return;
  for (AcisTolerantVertex* v : vertices)
    if (v->alive) v->documentVertex = context_->findOrCreateVertex(v->point, v->tolerance);
}

AcisTolerantVertex* AcisTolerantData::makeVertex(AcisTolerantEdge* edge, const KvGePoint3d& point) {
  auto* v = new AcisTolerantVertex();
  v->point = point;
  v->order = vertices.length();
  v->edges.insert(edge);
  vertices.pushBack(v);
  return v;
}

void AcisTolerantData::processCoedge(const KvGeSurface* surface, const KvGeCurve2d* parameterCurve,
                                     uint32_t edgeIndex, bool reversed, bool first, bool last) {
  const BrepBuilderEdge* builderEdge = builder_->edges().checkedAt(int32_t(edgeIndex));
  const KvGeCurve3d* curve = builderEdge->curve;
  double dEdge = 0.0;
  double dStart = 0.0;
  double dEnd = 0.0;
  const bool deviates = edgeDeviation(surface, curve, parameterCurve, dEdge, dStart, dEnd);

  if (AcisTolerantEdge* e = edges[int32_t(edgeIndex)]) {
    if (deviates) raiseTolerances(e, dEdge, dStart, dEnd);
    if (first) {
      firstEdge_ = e;
      firstVertex_ = reversed ? e->end : e->start;
      currentEnd_ = reversed ? e->start : e->end;
      currentEdge_ = e;
      return;
    }
    const bool closed = e->start == e->end;
    AcisTolerantVertex* s = closed ? e->start : (reversed ? e->end : e->start);
    AcisTolerantVertex* newEnd = closed ? e->start : (reversed ? e->start : e->end);
    AcisTolerantVertex* p = currentEnd_;
    if (p != s) {
      absorb(s, p);
      if (p == firstVertex_) firstVertex_ = s;
    }
    currentEnd_ = newEnd;
    currentEdge_ = e;
    if (last && currentEnd_ != firstVertex_) absorb(currentEnd_, firstVertex_);
    return;
  }

  const KvGePoint3d a = curveStart(*curve);
  const KvGePoint3d b = curveEnd(*curve);
  const KvGeTolerance tol{tau_, tau_};
  const bool closed = a.isEqualTo(b, tol);
  extents.include(a);
  extents.include(b);
  auto* e = new AcisTolerantEdge();
  e->edge = builderEdge;
  e->index = edgeIndex;
  AcisTolerantVertex*& near = reversed ? e->end : e->start;
  AcisTolerantVertex*& far = reversed ? e->start : e->end;
  if (first) {
    currentEdge_ = e;
    near = makeVertex(e, reversed ? b : a);
    firstVertex_ = currentEnd_ = near;
    if (last) {
      near->tolerance = std::max(near->tolerance, a.distanceTo(b));
      far = near;
    } else if (closed) {
      far = near;
    } else {
      far = makeVertex(e, reversed ? a : b);
      currentEnd_ = far;
    }
    firstEdge_ = e;
  } else {
    currentEdge_ = e;
    // The previous coedge's end is where this one starts.
    attachEdgeEnd(currentEnd_, e, !reversed);
    if (last) {
      attachEdgeEnd(firstVertex_, e, reversed);
    } else if (closed) {
      far = near;
      currentEnd_ = near;
    } else {
      far = makeVertex(e, reversed ? a : b);
      currentEnd_ = far;
    }
  }
  edges.writableAt(int32_t(edgeIndex)) = e;
  if (deviates) raiseTolerances(e, dEdge, dStart, dEnd);
}

void AcisTolerantData::attachEdgeEnd(AcisTolerantVertex* vertex, AcisTolerantEdge* edge,
                                     bool atStart) {
  if (vertex == nullptr) return;
  const KvGePoint3d q = atStart ? curveStart(*edge->edge->curve) : curveEnd(*edge->edge->curve);
  vertex->tolerance = std::max(vertex->tolerance, vertex->point.distanceTo(q));
  (atStart ? edge->start : edge->end) = vertex;
  vertex->edges.insert(edge);
}

void AcisTolerantData::absorb(AcisTolerantVertex* into, AcisTolerantVertex* from) {
  if (into == nullptr || from == nullptr || into == from || !into->alive || !from->alive) return;
  double bound = 0.0;
  for (AcisTolerantEdge* r : from->edges) {
    if (from->edges.size() < 2) {
      bound = into->point.distanceTo(from->point);
    } else {
      const KvGePoint3d q = r->start == from ? curveStart(*r->edge->curve) : curveEnd(*r->edge->curve);
      bound = std::max(bound, into->point.distanceTo(q));
    }
    bound = std::max(bound, from->tolerance);
    if (r->start == from) r->start = into;
    if (r->end == from) r->end = into;
  }
  into->tolerance = std::max(into->tolerance, bound);
  into->edges.insert(from->edges.begin(), from->edges.end());
  from->edges.clear();
  from->alive = false;
}

void AcisTolerantData::raiseTolerances(AcisTolerantEdge* edge, double dEdge, double dStart,
                                       double dEnd) {
  edge->tolerance = std::max(edge->tolerance, dEdge);
  if (edge->start) edge->start->tolerance = std::max(edge->start->tolerance, dEdge + dStart);
  if (edge->end) edge->end->tolerance = std::max(edge->end->tolerance, dEdge + dEnd);
}

bool AcisTolerantData::edgeDeviation(const KvGeSurface* surface, const KvGeCurve3d* curve,
                                     const KvGeCurve2d* parameterCurve, double& dEdge,
                                     double& dStart, double& dEnd) {
  dEdge = dStart = dEnd = 0.0;
  if (surface == nullptr || curve == nullptr) return false;
  if (parameterCurve != nullptr)
    deviationToParamCurve(*surface, *curve, *parameterCurve, dEdge, dStart, dEnd);
  else
    deviationToSurface(*surface, *curve, dEdge, dStart, dEnd);
  // A deviation that is not a number counts as reaching the tolerance: the edge is then marked
  // tolerant rather than trusted.
  if (!(dEdge < tau_)) return true;
  dEdge = 0.0;
  if (!(dStart < tau_)) return true;
  dStart = 0.0;
  if (!(dEnd < tau_)) return true;
  dEnd = 0.0;
  return false;
}

void AcisTolerantData::deviationToSurface(const KvGeSurface& surface, const KvGeCurve3d& curve,
                                          double& dEdge, double& dStart, double& dEnd) const {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  double worst = 0.0;
  for (int32_t i = 0; i <= kTolerantSamples; ++i) {
    const KvGePoint3d x = curve.evalPoint(sampleParam(interval, i));
    const KvGePoint3d y = surface.evalPoint(surfaceParamOf(surface, x));
    worst = std::max(worst, (y - x).lengthSqrd());
  }
  KvGePoint3d a0;
  KvGePoint3d b0;
  if (curve.startPointIfBounded(a0) && curve.endPointIfBounded(b0)) {
    dStart = surface.evalPoint(surfaceParamOf(surface, a0)).distanceTo(a0);
    dEnd = surface.evalPoint(surfaceParamOf(surface, b0)).distanceTo(b0);
  }
  dEdge = kTolerantWidening * std::sqrt(worst);
}

void AcisTolerantData::deviationToParamCurve(const KvGeSurface& surface, const KvGeCurve3d& curve,
                                             const KvGeCurve2d& parameterCurve, double& dEdge,
                                             double& dStart, double& dEnd) {
  // The parameter curve lifted onto the surface, as a NURBS curve within a tenth of the
  // tolerance: a polyline through points of the lifted curve sags off it between them (by 7.6e-5
  // of the radius for a circle in 256 points), which alone would make a circular edge of radius
  // 10 tolerant. The polyline serves only when no NURBS curve comes back.
  const KvGeSurfaceCurve2dTo3d lifted(const_cast<KvGeCurve2d*>(&parameterCurve),
                                      const_cast<KvGeSurface*>(&surface),
                                      KvGeSurfaceCurve2dTo3d::kReferCurve |
                                          KvGeSurfaceCurve2dTo3d::kReferSurface);
  // Each kind is deleted as itself: the curve classes have no virtual destructor.
  std::unique_ptr<KvGeNurbCurve3d> nurbs;
  std::unique_ptr<KvGePolyline3d> polyline;
  try {
    nurbs.reset(kvgeConvertCurve3dToNurbs(lifted, KvGeTolerance{equalVector_, tau_ / 10.0}, false));
  } catch (const KvError&) {
    // A conversion that fails is a conversion that gave no curve: the polyline takes over, where
    // ending the build would lose a body a coarser measure can still build.
    nurbs.reset();
  }
  const KvGeCurve3d* approximation = nurbs.get();
  if (!approximation) {
    KvGeParamInterval interval2;
    parameterCurve.getInterval(interval2);
    const double lo2 = interval2.boundedBelow ? interval2.lowerBound : 0.0;
    const double hi2 = interval2.boundedAbove ? interval2.upperBound : 0.0;
    for (int32_t i = 0; i < kLiftedCurvePoints; ++i) {
      const double f = double(i) / (kLiftedCurvePoints - 1);
      scratchPoints_.pushBack(
          surface.evalPoint(parameterCurve.evalPoint((1.0 - f) * lo2 + f * hi2)));
    }
    polyline = std::make_unique<KvGePolyline3d>(scratchPoints_.length(), scratchPoints_.data());
    scratchPoints_.clear();
    approximation = polyline.get();
  }

  KvGeParamInterval interval;
  curve.getInterval(interval);
  double worst = 0.0;
  for (int32_t i = 0; i <= kTolerantSamples; ++i) {
    const KvGePoint3d x = curve.evalPoint(sampleParam(interval, i));
    const KvGePoint3d y = approximation->evalPoint(approximation->parameterOf(x));
    worst = std::max(worst, (y - x).lengthSqrd());
    const KvGePoint3d z = surface.evalPoint(surface.parameterOf(y));
    worst = std::max(worst, (z - x).lengthSqrd());
  }
  KvGePoint3d a0;
  KvGePoint3d b0;
  KvGePoint2d p0;
  KvGePoint2d p1;
  if (curve.startPointIfBounded(a0) && curve.endPointIfBounded(b0) &&
      parameterCurve.startPointIfBounded(p0) && parameterCurve.endPointIfBounded(p1)) {
    dStart = kTolerantWidening * surface.evalPoint(p0).distanceTo(a0);
    dEnd = kTolerantWidening * surface.evalPoint(p1).distanceTo(b0);
  }
  dEdge = kTolerantWidening * std::sqrt(worst);
}
