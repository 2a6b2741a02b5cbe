#include "AcisFaceSurface.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "AcisEdgeCurve.h"
#include "AcisRecordGeometry.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamBoxEstimator.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"

namespace ACIS {

namespace {

// The box is kept in the interval slots of the face's loop and surface links, which links do
// not otherwise use and which no write reads.
Interval& cachedU(TableRecord& face) { return face.field(field::kFaceSurface).interval; }
Interval& cachedV(TableRecord& face) { return face.field(field::kFaceLoop).interval; }

constexpr double kBoxTolerance = 0.01;

enum class Kind { Plane, Cone, Other };

TableRecord* surfaceOf(TableRecord& face) {
  ENTITY* surface = linkOf(&face, field::kFaceSurface);
  if (!surface) throw ABException(6, "face without surface");
  if (!surface->isA(RecordClass::Surface)) throw ABException(13, "face surface of another kind");
  auto* record = dynamic_cast<TableRecord*>(surface);
  if (!record) throw ABException(13, "face surface of another kind");
  return record;
}

Kind kindOf(const TableRecord& surface) {
  if (std::strcmp(surface.schema().typeName, "plane-surface") == 0) return Kind::Plane;
  if (std::strcmp(surface.schema().typeName, "cone-surface") == 0) return Kind::Cone;
  return Kind::Other;
}

bool bounded(const Interval& i) { return i.boundedBelow && i.boundedAbove; }

Interval toInterval(const KvGeParamInterval& i) {
  Interval out;
  out.lower = i.lowerBound;
  out.upper = i.upperBound;
  out.boundedBelow = i.boundedBelow;
  out.boundedAbove = i.boundedAbove;
  return out;
}

KvGeParamInterval toParam(const Interval& i) {
  KvGeParamInterval out;
  out.lowerBound = i.lower;
  out.upperBound = i.upper;
  out.boundedBelow = i.boundedBelow;
  out.boundedAbove = i.boundedAbove;
  return out;
}

void addBoundary(TableRecord& face, KvGeParamBoxEstimator& estimator) {
  std::unordered_set<ENTITY*> loops;
  for (ENTITY* loop = linkOf(&face, field::kFaceLoop); loop && loops.insert(loop).second;
       loop = linkOf(loop, field::kLoopNext)) {
    std::unordered_set<ENTITY*> met;
    for (ENTITY* c = linkOf(loop, field::kLoopCoedge); c && met.insert(c).second;
         c = linkOf(c, field::kCoedgeNext)) {
      auto* edge = dynamic_cast<TableRecord*>(linkOf(c, field::kCoedgeEdge));
      if (!edge || !edge->isA(RecordClass::Edge)) continue;
      const int32_t kind = edgeCurveKind(*edge);
      std::vector<KvGePoint3d> points;
      if (kind == kCircArc3d || kind == kEllipArc3d || kind == kNurbCurve3d) {
        if (const std::unique_ptr<KvGeCurve3d> curve = makeEdgeGeCurve(*edge, 0))
          estimator.addCurve(*curve);
      } else if (edgeVertexPositions(*edge, kind == kLineSeg3d ? 6 : 0, points)) {
        estimator.addPoints(points.data(), int32_t(points.size()));
      }
    }
  }
}

// The record's surface with the box estimated (once) and applied; null where the record gives
// no surface.
std::unique_ptr<KvGeSurface> boundedSurface(TableRecord& face, const TableRecord& record, Kind kind,
                                            bool& boxed) {
  boxed = false;
  std::unique_ptr<KvGeSurface> surface = surfaceOfRecord(record);
  if (!surface || kind == Kind::Other) return surface;
  Interval& u = cachedU(face);
  Interval& v = cachedV(face);
  if (kind == Kind::Plane) {
    if (!bounded(u) || !bounded(v)) {
      KvGeParamBoxEstimator estimator;
      estimator.init(*surface);
      addBoundary(face, estimator);
      KvGeParamInterval pu, pv;
      if (!estimator.computeRanges(pu, pv, nullptr, kBoxTolerance)) return surface;
      u = toInterval(pu);
      v = toInterval(pv);
    }
    boxed = surface->setEnvelope(toParam(u), toParam(v));
    return surface;
  }
  if (!bounded(u)) {
    KvGeParamBoxEstimator estimator;
    estimator.init(*surface);
    addBoundary(face, estimator);
    KvGeParamInterval pu;
    if (!estimator.computeConeRange(pu, nullptr, kBoxTolerance)) return surface;
    u = toInterval(pu);
  }
  KvGeParamBoxEstimator::applyConeRange(*surface, toParam(u));
  boxed = true;
  return surface;
}

}  // namespace

bool faceParameterBox(TableRecord& face, Interval& u, Interval& v) {
  TableRecord* record = surfaceOf(face);
  const Kind kind = kindOf(*record);
  if (kind == Kind::Other) return false;
  bool boxed = false;
  if (!boundedSurface(face, *record, kind, boxed) || !boxed) return false;
  u = cachedU(face);
  v = kind == Kind::Plane ? cachedV(face) : Interval();
  return true;
}

std::unique_ptr<KvGeSurface> makeFaceGeSurface(TableRecord& face) {
  TableRecord* record = surfaceOf(face);
  bool boxed = false;
  return boundedSurface(face, *record, kindOf(*record), boxed);
}

bool fillFaceGeSurface(TableRecord& face, KvGeNurbSurface& target) {
  // A spline's NURBS form is the approximation it holds, whatever surface it evaluates as, else
  // the exact form its subtype may have.
  TableRecord* record = surfaceOf(face);
  if (const std::unique_ptr<KvGeNurbSurface> nurbs = splineApproxNurbs(*record)) {
    target = *nurbs;
    return true;
  }
  if (splineExactNurbs(*record, target)) return true;
  // The record's own exact form: a plane's patch over the face's box, a cone's sections over
  // the u range of that box, stopped at the apex; every other kind (sphere, torus) is whole and
  // takes unbounded ranges.
  Interval u, v;
  if (kindOf(*record) != Kind::Other) faceParameterBox(face, u, v);
  if (analyticNurbs(*record, u, v, target)) return true;
  const std::unique_ptr<KvGeSurface> surface = makeFaceGeSurface(face);
  if (!surface) return false;
  if (surface->kind() == kNurbSurface) {
    target = static_cast<const KvGeNurbSurface&>(*surface);
    return true;
  }
  KvGeUvBox box;
  surface->getEnvelope(box.u, box.v);
  if (!box.u.isBounded() || !box.v.isBounded()) return false;
  // A surface that cannot give what the conversion asks (second derivatives of an external
  // one) has no NURBS form here.
  std::unique_ptr<KvGeNurbSurface> nurbs;
  try {
    nurbs.reset(kvgeSurfaceBoxToNurbs(&*surface, box, KvGeTolerance{1e-6, 1e-6}, true));
  } catch (const KvError&) {
    return false;
  }
  if (!nurbs) return false;
  target = *nurbs;
  return true;
}

}  // namespace ACIS
