#include "AcisBuildContext.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <unordered_set>

#include "AcisCurve.h"
#include "AcisEdgeCurve.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisStreams.h"
#include "AcisSystemAttributes.h"
#include "AcisTopologyBuilder.h"
#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"
#include "KvGeVector3d.h"

namespace ACIS {

namespace {

// A sphere of radius r lies in the cube of half side r / cos 45 degrees about its centre: the
// entries and the query shape both widen by it, so that every vertex within reach is reported.
constexpr double kCubeWidening = 0.70710678118;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kParameterTolerance = 1e-10;

KvGeVector3d unitOf(KvGeVector3d v) { return v.makeUnit(); }

bool isFinitePoint(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The finder of one query: the last entry within reach wins.
class VxFinder : public KvSiVisitor {
 public:
  VxFinder(const KvGePoint3d& position, double tolerance)
      : position_(position), tolerance_(tolerance) {}
  void acceptEntity(KvSiEntity* entity, bool) override {
    auto* entry = static_cast<SpatialIndex::KvSiEntityVertex*>(entity);
    difference_ = entry->position - position_;
    if (!difference_.isNotLongerThan(std::max(tolerance_, entry->tolerance))) return;
    found_ = entry;
    if (entry->tolerance < tolerance_ && entry->vertex->isA(RecordClass::Tvertex)) {
      FieldValue& t = entry->vertex->field(field::kTvertexTolerances);
      if (t.numbers[0] < tolerance_) t.numbers[0] = tolerance_;
    }
  }
  SpatialIndex::KvSiEntityVertex* found() const { return found_; }

 private:
  KvGePoint3d position_;
  KvGeVector3d difference_;
  SpatialIndex::KvSiEntityVertex* found_ = nullptr;
  double tolerance_;
};

TableRecord* asTable(ENTITY* record) { return dynamic_cast<TableRecord*>(record); }

TableRecord* link(const TableRecord& record, size_t field) { return asTable(record.link(field)); }

bool isReversed(const TableRecord& record, size_t senseField) {
  return record.field(senseField).logical;
}

constexpr size_t kFaceSense = 5;

}  // namespace

namespace SpatialIndex {

bool KvSiEntityVertex::boundingBox(KvGeExtents3d& box) const {
  const double a = tolerance / kCubeWidening;
  box = KvGeExtents3d(KvGePoint3d(position.x - a, position.y - a, position.z - a),
                      KvGePoint3d(position.x + a, position.y + a, position.z + a));
  return true;
}

bool KvSiVertex::enclosesBox(const KvGeExtents3d&, bool, const KvGeTolerance&) const {
  return false;
}

bool KvSiVertex::touchesBox(const KvGeExtents3d& box, bool, const KvGeTolerance&) const {
  const double a = radius / kCubeWidening;
  const double p[3] = {position.x, position.y, position.z};
  const double lo[3] = {box.minPoint.x, box.minPoint.y, box.minPoint.z};
  const double hi[3] = {box.maxPoint.x, box.maxPoint.y, box.maxPoint.z};
  for (int axis = 0; axis < 3; ++axis)
    if (lo[axis] - a > p[axis] || hi[axis] + a < p[axis]) return false;
  return true;
}

}  // namespace SpatialIndex

AcisBuildContext::AcisBuildContext() : document_(new File()), ownsDocument_(true) {
  document_->version = 700;
  spatialIndex_ = kvsiCreateIndex(0, 0, 30, 30, 1e-10);
}

AcisBuildContext::AcisBuildContext(File& document) : document_(&document), ownsDocument_(false) {
  spatialIndex_ = kvsiCreateIndex(0, 0, 30, 30, 1e-10);
}

AcisBuildContext::~AcisBuildContext() {
  // The index points into the store: it goes first.
  spatialIndex_ = KvSiSpatialIndexPtr();
  records_.clear();
  entityStore_.clear();
  if (ownsDocument_) delete document_;
}

TableRecord* AcisBuildContext::findOrCreateVertex(const KvGePoint3d& p, double t) {
  if (!isFinitePoint(p) || !std::isfinite(t)) throw KvError(eInvalidInput);
  const double b = std::max(t, tolerances_[0]);
  const SpatialIndex::KvSiVertex shape(p, b);
  VxFinder finder(p, b);
  spatialIndex_->visitEntities(shape, finder);
  if (finder.found()) return finder.found()->vertex;

  TableRecord* vertex =
      t > tolerances_[0] ? makeTvertexAt(*document_, p, t) : makeVertexAt(*document_, p);
  vertices_.push_back(vertex);
  SpatialIndex::KvSiEntityVertex& entry = entityStore_.emplace_back();
  entry.index = int32_t(entityStore_.size() - 1);
  entry.position = p;
  entry.tolerance = t;
  entry.vertex = vertex;
  spatialIndex_->addEntity(&entry);
  return vertex;
}

File* AcisBuildContext::takeDocument(bool release) {
  File* document = document_;
  document->renumber();
  document->rebuildSubentityLists();
  if (release) ownsDocument_ = false;
  return document;
}

const std::vector<TableRecord*>* AcisBuildContext::edgesAt(const ENTITY* vertex) const {
  const auto found = records_.find(vertex);
  return found == records_.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------------------------------------
// Surface records.

TableRecord* AcisBuildContext::makeSurface(const KvGeSurface& surface, double tolerance,
                                           KvResult& status) {
  status = eOk;
  TableRecord* made = nullptr;
  const int32_t kind = surface.kind();
  switch (kind) {
    case kPlane:
    case kSphere:
    case kCylinder:
    case kTorus:
    case kCone:
      made = makeAnalyticSurface(surface, kind, tolerance);
      break;
    case kNurbSurface:
      // An exact spline: the record holds the NURBS surface itself.
      if (SUBTYPE_OBJECT* exact = makeExactSplSur(
              *document_, static_cast<const KvGeNurbSurface&>(surface), tolerance))
        made = Spline::create(*document_, exact, false);
      break;
    default:
      break;
  }
  if (!made) status = eInvalidInput;
  return made;
}

TableRecord* AcisBuildContext::makeAnalyticSurface(const KvGeSurface& surface, int32_t kind,
                                                   double) {
  auto put = [](TableRecord& r, size_t at, const KvGePoint3d& p) {
    double* n = r.field(at).numbers;
    n[0] = p.x, n[1] = p.y, n[2] = p.z;
  };
  auto putVector = [](TableRecord& r, size_t at, const KvGeVector3d& v) {
    double* n = r.field(at).numbers;
    n[0] = v.x, n[1] = v.y, n[2] = v.z;
  };
  switch (kind) {
    case kPlane: {
      const auto& plane = static_cast<const KvGePlane&>(surface);
      KvGePoint3d origin;
      KvGeVector3d u, v;
      plane.getUnitAxes(origin, u, v);
      TableRecord* record = makeRecord(*document_, "plane-surface");
      put(*record, 1, origin);
      putVector(*record, 2, unitOf(u.cross(v)));
      putVector(*record, 3, u);
      return record;
    }
    case kSphere: {
      const auto& sphere = static_cast<const KvGeSphere&>(surface);
      TableRecord* record = makeRecord(*document_, "sphere-surface");
      put(*record, 1, sphere.center());
      record->field(2).numbers[0] = sphere.hasOuterNormal() ? sphere.radius() : -sphere.radius();
      putVector(*record, 3, unitOf(sphere.refAxis()));
      putVector(*record, 4, unitOf(sphere.northAxis()));
      return record;
    }
    case kTorus: {
      const auto& torus = static_cast<const KvGeTorus&>(surface);
      TableRecord* record = makeRecord(*document_, "torus-surface");
      put(*record, 1, torus.center());
      putVector(*record, 2, unitOf(torus.axisOfSymmetry()));
      record->field(3).numbers[0] = torus.majorRadius();
      record->field(4).numbers[0] = torus.minorRadius();
      putVector(*record, 5, unitOf(torus.refAxis()));
      return record;
    }
    case kCylinder: {
      const auto& cylinder = static_cast<const KvGeCylinder&>(surface);
      TableRecord* record = makeRecord(*document_, "cone-surface");
      put(*record, 1, cylinder.origin());
      putVector(*record, 2, unitOf(cylinder.axisOfSymmetry()));
      putVector(*record, 3, unitOf(cylinder.refAxis()) * cylinder.radius());
      record->field(4).numbers[0] = 1.0;
      record->field(6).numbers[0] = 0.0;
      record->field(7).numbers[0] = cylinder.hasOuterNormal() ? 1.0 : -1.0;
      record->field(8).numbers[0] = std::fabs(cylinder.uScale());
      return record;
    }
    default:
      return nullptr;
  }
}

TableRecord* AcisBuildContext::makeSplineSurface(const KvGeNurbSurface&, double) { return nullptr; }

// ---------------------------------------------------------------------------------------------
// Edge, curve and coedge records.

TableRecord* AcisBuildContext::makeEdgeCurve(const KvGeCurve3d& curve, const KvGeNurbCurve2d*,
                                             const TableRecord*, const KvGeNurbCurve2d*,
                                             const TableRecord*, double, KvResult& status) {
  status = eOk;
  TableRecord* record = nullptr;
  try {
    record = Curve::createFromGe(*document_, curve, tolerances_[0]);
  } catch (const ABException& e) {
    if (e.code() != 2) throw;
    status = KvResult(20);
    return nullptr;
  }
  if (!record) status = eInvalidInput;
  return record;
}

TableRecord* AcisBuildContext::makeEdge(const KvGeCurve3d& g, TableRecord* r, TableRecord* s,
                                        TableRecord* e, bool keep, double t, KvResult& status,
                                        bool& tolerant) {
  status = eOk;
  tolerant = false;
  double w = std::max(t, tolerances_[0]);
  if (s && s->isA(RecordClass::Vertex)) w = std::max(w, ACIS::vertexTolerance(*s));
  KvGeTolerance closure;
  closure.equalPoint = closure.equalVector = tolerances_[0];
  if (s == e && !g.isClosed(closure)) {
    KvGeTolerance lengthTol;
    const bool degenerate = g.kind() == kLineSeg3d || g.length(lengthTol) < w;
    if (degenerate && !keep) return nullptr;
  }
  TableRecord* edge = nullptr;
  if (tolerances_[0] < t && !keep) {
    edge = ACIS::makeTedge(*document_, r, s, e, false, t);
    tolerant = true;
  } else {
    edge = ACIS::makeEdge(*document_, r, s, e, false);
  }
  records_[s].push_back(edge);
  if (e != s) records_[e].push_back(edge);
  if (g.kind() == kCircArc3d || g.kind() == kEllipArc3d) {
    KvGeParamInterval range;
    g.getInterval(range);
    edge->field(field::kEdgeRangeStart).numbers[0] = range.lowerBound;
    edge->field(field::kEdgeRangeEnd).numbers[0] = range.upperBound;
  }
  return edge;
}

TableRecord* AcisBuildContext::makeCoedge(TableRecord& edge, const KvGeNurbCurve2d* p,
                                          const TableRecord* faceSurface, bool forward,
                                          bool tolerant) {
  const double edgeStart = edgeStartParameter(edge), edgeEnd = edgeEndParameter(edge);
  // The parameter curve runs over the edge's range: one that falls short is stretched onto it.
  std::unique_ptr<KvGeNurbCurve2d> stretched;
  if (p) {
    KvGeParamInterval interval;
    p->getInterval(interval);
    const double lo = interval.lowerBound, hi = interval.upperBound;
    if ((lo - tolerances_[0] > edgeStart || hi + tolerances_[0] < edgeEnd) && hi > lo) {
      stretched = std::make_unique<KvGeNurbCurve2d>(*p);
      const double scale = (edgeEnd - edgeStart) / (hi - lo);
      for (int32_t i = 0; i < stretched->numKnots(); ++i)
        stretched->setKnotAt(i, edgeStart + (stretched->knotAt(i) - lo) * scale);
      p = stretched.get();
    }
  }
  TableRecord* coedge = nullptr;
  if (tolerant) {
    if (!p) throw KvError(eInvalidInput);
    KvGeParamInterval interval;
    p->getInterval(interval);
    double lo = interval.lowerBound, hi = interval.upperBound;
    if (!forward) std::swap(lo, hi), lo = -lo, hi = -hi;
    coedge = makeTcoedge(*document_, &edge, !forward, lo, hi);
    if (faceSurface) {
      const std::unique_ptr<KvGeSurface> surface = surfaceOfRecord(*faceSurface);
      if (surface) {
        KvGeParamInterval range;
        p->getInterval(range);
        const KvGePoint3d at[2] = {surface->evalPoint(p->evalPoint(range.lowerBound)),
                                   surface->evalPoint(p->evalPoint(range.upperBound))};
        TableRecord* ends[2] = {link(edge, field::kEdgeStart), link(edge, field::kEdgeEnd)};
        for (int k = 0; k < 2; ++k) {
          TableRecord* vertex = ends[k];
          if (!vertex) continue;
          const double gap = at[k].distanceTo(vertexPosition(vertex));
          if (gap <= ACIS::vertexTolerance(*vertex)) continue;
          if (!vertex->isA(RecordClass::Tvertex)) throw KvError(eInvalidInput);
          vertex->field(field::kTvertexTolerances).numbers[0] = gap;
        }
      }
    }
  } else {
    coedge = ACIS::makeCoedge(*document_, &edge, !forward);
  }
  if (faceSurface) {
    if (p)
      makeCoedgePCurve(*coedge, false, faceSurface, *p);
    else if (Surface::geKind(*faceSurface) == kNurbSurface)
      throw KvError(eInvalidInput);
  }
  return coedge;
}

// ---------------------------------------------------------------------------------------------
// Coedge order at non-manifold edges.

namespace {

struct FaceSide {
  std::unique_ptr<KvGeSurface> surface;
  int32_t kind = 0;
  bool reversed = false;
};

TableRecord* faceOf(TableRecord& coedge) {
  TableRecord* loop = link(coedge, field::kCoedgeOwner);
  if (!loop || !loop->isA(RecordClass::Loop)) return nullptr;
  return link(*loop, field::kLoopFace);
}

bool faceSide(TableRecord& coedge, FaceSide& side) {
  TableRecord* face = faceOf(coedge);
  if (!face) return false;
  TableRecord* surface = link(*face, field::kFaceSurface);
  if (!surface) return false;
  side.surface = surfaceOfRecord(*surface);
  if (!side.surface) return false;
  side.kind = Surface::geKind(*surface);
  side.reversed = isReversed(*face, kFaceSense);
  return true;
}

// The unit direction from the edge into the face at P, the surface parameter there.
bool faceDirection(TableRecord& coedge, const FaceSide& side, const KvGePoint3d& point,
                   const KvGeVector3d& tangent, KvGePoint2d& uv, KvGeVector3d& direction) {
  uv = side.surface->paramOf(point);
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d normal;
  side.surface->evalPoint(uv, 1, derivatives, normal);
  if (normal.length() < kParameterTolerance) return false;
  normal = unitOf(normal);
  if (side.reversed) normal = -normal;
  const KvGeVector3d along = isReversed(coedge, field::kCoedgeSense) ? -tangent : tangent;
  direction = normal.cross(along);
  return direction.length() > kParameterTolerance;
}

// The normal curvature of the face across the edge, signed by the face's and coedge's sense.
bool curvatureAcross(TableRecord& coedge, const FaceSide& side, const KvGePoint2d& uv,
                     const KvGeVector3d& tangent, double tolerance, double& curvature) {
  curvature = 0;
  KvArray<KvGeVector3d> d;
  KvGeVector3d normal;
  side.surface->evalPoint(uv, 2, d, normal);
  if (d.length() < 5) return false;
  const KvGeVector3d su = d[0], suu = d[1], sv = d[2], svv = d[3], suv = d[4];
  const double lu = su.length(), lv = sv.length();
  if (lu * lv < tolerance * tolerance || su.cross(sv).length() / (lu * lv) < tolerance)
    return false;
  const KvGeVector3d n = unitOf(su.cross(sv));
  const double E = su.dotProduct(su), F = su.dotProduct(sv), G = sv.dotProduct(sv);
  const double L = suu.dotProduct(n), M = suv.dotProduct(n), N = svv.dotProduct(n);
  // The direction across the edge in the tangent plane, and its normal curvature.
  const KvGeVector3d across = n.cross(tangent);
  // Its coordinates in (su, sv) from the first fundamental form.
  const double a = across.dotProduct(su), b = across.dotProduct(sv), det = E * G - F * F;
  const double du = (G * a - F * b) / det, dv = (E * b - F * a) / det;
  const double first = E * du * du + 2 * F * du * dv + G * dv * dv;
  if (first < tolerance * tolerance) return false;
  curvature = (L * du * du + 2 * M * du * dv + N * dv * dv) / first;
  if (isReversed(coedge, field::kCoedgeSense) != side.reversed) curvature = -curvature;
  return true;
}

bool isPlanarKind(int32_t kind) { return kind == kPlane; }

}  // namespace

double AcisBuildContext::coedgeAngle(TableRecord& reference, TableRecord& coedge, double& curvature,
                                     KvResult& status) {
  status = eOk;
  curvature = 0;
  TableRecord* edge = link(reference, field::kCoedgeEdge);
  if (!edge) return status = eInvalidInput, 0.0;
  const std::unique_ptr<KvGeCurve3d> curve = makeEdgeGeCurve(*edge, 1);
  if (!curve) return status = eInvalidInput, 0.0;
  KvGeParamInterval range;
  curve->getInterval(range);
  const double t = (range.lowerBound + range.upperBound) / 2;
  KvGeVector3d derivative[1];
  const KvGePoint3d point = curve->evaluate(t, 1, derivative);
  if (derivative[0].length() < kParameterTolerance) return status = eInvalidInput, 0.0;
  const KvGeVector3d tangent = unitOf(derivative[0]);
  FaceSide r, c;
  if (!faceSide(reference, r) || !faceSide(coedge, c)) return status = eInvalidInput, 0.0;
  KvGePoint2d uvR, uvC;
  KvGeVector3d dr, dc;
  if (!faceDirection(reference, r, point, tangent, uvR, dr) ||
      !faceDirection(coedge, c, point, tangent, uvC, dc))
    return status = eInvalidInput, 0.0;
  double angle = std::atan2(dr.cross(dc).dotProduct(tangent), dr.dotProduct(dc));
  if (angle < -kParameterTolerance) angle += kTwoPi;
  if (std::fabs(angle - kTwoPi) < kParameterTolerance || angle < 0) angle = 0;
  if (!curvatureAcross(coedge, c, uvC, tangent, tolerances_[0], curvature))
    return status = eInvalidInput, 0.0;
  return angle;
}

bool AcisBuildContext::sortEdgeCoedges(TableRecord& edge) {
  try {
    std::vector<TableRecord*> ring;
    TableRecord* first = link(edge, field::kEdgeCoedge);
    // A ring never holds more coedges than the document has records.
    for (TableRecord* c = first; c && int32_t(ring.size()) <= document_->recordCount();) {
      ring.push_back(c);
      c = link(*c, field::kCoedgePartner);
      if (c == first) break;
    }
    const size_t n = ring.size();
    if (n <= 2) return true;
    struct Entry {
      TableRecord* coedge;
      int32_t kind;
      double angle, curvature;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < n; ++i) {
      KvResult status = eOk;
      double curvature = 0;
      const double angle = coedgeAngle(*ring[0], *ring[i], curvature, status);
      if (status != eOk) return false;
      FaceSide side;
      if (!faceSide(*ring[i], side)) return false;
      entries.push_back({ring[i], side.kind, i == 0 ? 0.0 : angle, curvature});
    }
    const double tol = tolerances_[0];
    auto sameAngle = [tol](double a, double b) {
      const double d = std::fabs(a - b);
      return d < tol || std::fabs(d - kTwoPi) < tol;
    };
    auto exchange = [&](const Entry& a, const Entry& b) {
      if (!(isPlanarKind(a.kind) && isPlanarKind(b.kind)) && sameAngle(a.angle, b.angle)) {
        if (std::fabs(a.curvature - b.curvature) >= 1e-10) return b.curvature < a.curvature;
        return isReversed(*a.coedge, field::kCoedgeSense) &&
               !isReversed(*b.coedge, field::kCoedgeSense);
      }
      return b.angle < a.angle;
    };
    // Cocktail-shaker passes; each pass that exchanges something moves at least one entry to
    // its place, so n passes each way suffice.
    for (size_t pass = 0; pass < 2 * n + 2; ++pass) {
      bool swapped = false;
      if (pass % 2 == 0) {
        for (size_t i = 0; i + 1 < n; ++i)
          if (exchange(entries[i], entries[i + 1]))
            std::swap(entries[i], entries[i + 1]), swapped = true;
      } else {
        for (size_t i = n - 1; i > 0; --i)
          if (exchange(entries[i - 1], entries[i]))
            std::swap(entries[i - 1], entries[i]), swapped = true;
      }
      if (!swapped) break;
    }
    setEdgeCoedge(edge, entries[0].coedge);
    for (size_t i = 0; i < n; ++i)
      setCoedgePartner(*entries[i].coedge, entries[(i + 1) % n].coedge);
    return true;
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Non-manifold vertices.

namespace {

bool startsAt(TableRecord& coedge, const ENTITY* vertex) {
  TableRecord* edge = link(coedge, field::kCoedgeEdge);
  if (!edge) return false;
  const bool reversed = isReversed(coedge, field::kCoedgeSense);
  return edge->link(reversed ? field::kEdgeEnd : field::kEdgeStart) == vertex;
}

bool endsAt(TableRecord& coedge, const ENTITY* vertex) {
  TableRecord* edge = link(coedge, field::kCoedgeEdge);
  if (!edge) return false;
  const bool reversed = isReversed(coedge, field::kCoedgeSense);
  return edge->link(reversed ? field::kEdgeStart : field::kEdgeEnd) == vertex;
}

std::vector<TableRecord*> partnerRing(TableRecord& coedge, size_t bound) {
  std::vector<TableRecord*> ring;
  for (TableRecord* c = &coedge; c && ring.size() <= bound;) {
    ring.push_back(c);
    c = link(*c, field::kCoedgePartner);
    if (c == &coedge) break;
  }
  return ring;
}

}  // namespace

void AcisBuildContext::markNonManifoldVertices() {
  const size_t bound = size_t(document_->recordCount());
  for (TableRecord* v : vertices_) {
    const auto found = records_.find(v);
    if (found == records_.end() || found->second.size() < 2) continue;
    const std::vector<TableRecord*>& edges = found->second;
    std::vector<std::vector<TableRecord*>> groups;
    std::unordered_set<const TableRecord*> grouped;
    bool broken = false;
    while (!broken && grouped.size() < edges.size()) {
      TableRecord* seed = nullptr;
      for (TableRecord* e : edges)
        if (!grouped.count(e)) {
          seed = e;
          break;
        }
      if (!seed) break;
      std::vector<TableRecord*> group;
      std::unordered_set<const TableRecord*> inGroup, reached;
      std::deque<TableRecord*> queue;
      auto reach = [&](TableRecord& coedge) {
        for (TableRecord* c : partnerRing(coedge, bound))
          if (reached.insert(c).second) queue.push_back(c);
      };
      TableRecord* seedCoedge = link(*seed, field::kEdgeCoedge);
      if (!seedCoedge) {
        group.push_back(seed);
        grouped.insert(seed);
        groups.push_back(group);
        continue;
      }
      reach(*seedCoedge);
      while (!queue.empty() && !broken) {
        TableRecord* h = queue.front();
        queue.pop_front();
        TableRecord* edge = link(*h, field::kCoedgeEdge);
        if (edge && inGroup.insert(edge).second) {
          group.push_back(edge);
          grouped.insert(edge);
        }
        std::vector<TableRecord*> visit;
        if (startsAt(*h, v)) visit.push_back(link(*h, field::kCoedgePrevious));
        if (endsAt(*h, v)) visit.push_back(link(*h, field::kCoedgeNext));
        for (TableRecord* n : visit) {
          if (!n) continue;
          if (!startsAt(*n, v) && !endsAt(*n, v)) {
            broken = true;
            break;
          }
          TableRecord* nEdge = link(*n, field::kCoedgeEdge);
          if (inGroup.count(nEdge)) continue;
          reach(*n);
        }
      }
      groups.push_back(std::move(group));
      if (groups.size() == 1 && groups[0].size() == edges.size()) break;
    }
    if (broken || groups.size() < 2) continue;

    TableRecord* attribute = makeRecord(*document_, "vertedge-sys-attrib");
    setVertexEdge(*v, nullptr);
    vertedgeAddEdge(*attribute, groups[0][0]);
    for (size_t g = 1; g < groups.size(); ++g) {
      // The edges of every loop of the faces at the previous group's first edge.
      std::unordered_set<const ENTITY*> near;
      TableRecord* first = link(*groups[g - 1][0], field::kEdgeCoedge);
      if (first)
        for (TableRecord* c : partnerRing(*first, bound)) {
          TableRecord* loop = link(*c, field::kCoedgeOwner);
          if (!loop || !loop->isA(RecordClass::Loop))
            throw KvError(eGeneralModelingFailure, "pLoop is null");
          TableRecord* face = link(*loop, field::kLoopFace);
          for (TableRecord* l = face ? link(*face, field::kFaceLoop) : loop;
               l && near.size() <= bound; l = link(*l, field::kLoopNext)) {
            TableRecord* start = link(*l, field::kLoopCoedge);
            size_t steps = 0;
            for (TableRecord* k = start; k && steps++ <= bound;) {
              near.insert(k->link(field::kCoedgeEdge));
              k = link(*k, field::kCoedgeNext);
              if (k == start) break;
            }
            if (!face) break;
          }
        }
      TableRecord* representative = groups[g][0];
      for (TableRecord* e : groups[g])
        if (!near.count(e)) {
          representative = e;
          break;
        }
      vertedgeAddEdge(*attribute, representative);
    }
    v->appendAttrib(attribute);
  }
}

}  // namespace ACIS
