// The 2D polyline as a curve that has an inside and a direction: its area, its reversal and its
// explode into lines and arcs. Positions are object coordinates in the plane of the normal at
// the elevation; spline frame vertices are not on the curve.
#include <cmath>
#include <memory>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbArc.h"
#include "KvDbLine.h"
#include "KvDbPolylineImpl.h"
#include "KvDbSubentPath.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvGeTolerance.h"
#include "KvRaise.h"

namespace {

constexpr double kBulgeTolerance = 1e-10;
// Below this a segment is drawn straight when the polyline is exploded.
constexpr double kExplodeBulge = 1e-6;

struct CurveVertex {
  KvGePoint2d position;
  double bulge;
};

// The vertices the curve runs through, in sequence order.
std::vector<CurveVertex> curveVertices(const KvDb2dPolyline& polyline) {
  std::vector<CurveVertex> vertices;
  for (KvDbObjectIteratorPtr it = polyline.vertexIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDb2dVertex> vertex = KvDb2dVertex::cast(it->entity().get());
    if (!vertex)
      kvrxThrowNotThatKindOfClass(it->entity()->dynamicClass(), KvDb2dVertex::staticClass());
    if (vertex->fetchVertexType() == KvDb::k2dSplineCtlVertex) continue;
    const KvGePoint3d p = vertex->fetchPosition();
    vertices.push_back({KvGePoint2d(p.x, p.y), vertex->fetchBulge()});
  }
  return vertices;
}

// The arc over the chord from a to b with the bulge: centre, radius and the directions of its
// ends from the centre.
struct ChordArc {
  KvGePoint2d center;
  double radius;
  double angleA;
  double angleB;

  ChordArc(const KvGePoint2d& a, const KvGePoint2d& b, double bulge) {
    const KvGeVector2d chord = b - a;
    radius = chord.length() * (1.0 + bulge * bulge) / (4.0 * std::fabs(bulge));
    const KvGeVector2d left(-chord.y, chord.x);
    center = KvGePoint2d(0.5 * (a.x + b.x), 0.5 * (a.y + b.y)) +
             left * ((1.0 - bulge * bulge) / (4.0 * bulge));
    angleA = std::atan2(a.y - center.y, a.x - center.x);
    angleB = std::atan2(b.y - center.y, b.x - center.x);
  }
};

// The vertex kinds reversed among themselves: plain and curve-fit vertices, spline frame
// vertices, spline-fit vertices.
int reversalClassOf(KvDb::Vertex2dType kind) {
  switch (kind) {
    case KvDb::k2dSplineCtlVertex:
      return 1;
    case KvDb::k2dSplineFitVertex:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

KvResult KvDb2dPolyline::areaOf(double& area) const {
  requireOpenForRead();
  area = 0.0;
  const std::vector<CurveVertex> v = curveVertices(*this);
  if (v.empty()) return eOk;
  double sum = 0.0;
  const KvGePoint2d& p0 = v[0].position;
  for (size_t i = 1; i < v.size(); ++i) {
    if (std::fabs(v[i - 1].bulge) > kBulgeTolerance)
      sum += kvdbBulgeSegmentArea(v[i - 1].position, v[i].position, v[i - 1].bulge);
    if (i >= 2) sum += 0.5 * (v[i - 1].position - p0).crossProduct(v[i].position - p0);
  }
  if (kvdbPolylineIsClosed(*this) && std::fabs(v.back().bulge) > kBulgeTolerance)
    sum += kvdbBulgeSegmentArea(v.back().position, p0, v.back().bulge);
  area = std::fabs(sum);
  return eOk;
}

KvResult KvDb2dPolyline::reverseDirection() {
  requireOpenForWrite();
  std::vector<KvSmartPtr<KvDb2dVertex>> classes[3];
  for (KvDbObjectIteratorPtr it = vertexIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDb2dVertex> vertex =
        KvDb2dVertex::cast(it->entity(KvDb::openForWriting).get());
    if (!vertex)
      kvrxThrowNotThatKindOfClass(it->entity()->dynamicClass(), KvDb2dVertex::staticClass());
    classes[reversalClassOf(vertex->fetchVertexType())].push_back(vertex);
  }
  for (const std::vector<KvSmartPtr<KvDb2dVertex>>& list : classes) {
    const size_t n = list.size();
    if (n < 2) continue;
    // Each segment keeps its bulge and widths, run the other way: the one that started at
    // vertex k now starts at the vertex that ended it. The closing segment stays the last.
    std::vector<KvGePoint3d> positions(n);
    std::vector<double> bulges(n), starts(n), ends(n);
    for (size_t k = 0; k < n; ++k) {
      positions[k] = list[k]->fetchPosition();
      bulges[k] = list[k]->fetchBulge();
      starts[k] = list[k]->fetchStartWidth();
      ends[k] = list[k]->fetchEndWidth();
    }
    for (size_t k = 0; k < n; ++k) {
      const size_t from = k + 1 < n ? n - 2 - k : n - 1;
      list[k]->putPosition(positions[n - 1 - k]);
      list[k]->putBulge(-bulges[from]);
      list[k]->putStartWidth(ends[from]);
      list[k]->putEndWidth(starts[from]);
    }
  }
  return eOk;
}

namespace {

// The LINE or ARC of the segment from a to b with the bulge, placed at the elevation in world
// coordinates, with the polyline's properties, normal and thickness. A bulge whose magnitude is
// below straightBelow, or ends that coincide, make a line.
KvSmartPtr<KvDbEntity> segmentPiece(const KvDb2dPolyline& polyline, const KvGePoint2d& a,
                                    const KvGePoint2d& b, double bulge, double straightBelow) {
  const KvGeMatrix3d ecs = polyline.fetchEcs();
  const KvGeVector3d normal = polyline.fetchNormal();
  const double elevation = polyline.fetchElevation();
  const double thickness = polyline.fetchThickness();
  const auto place = [&](const KvGePoint2d& p) {
    KvGePoint3d world(p.x, p.y, elevation);
    world.applyMatrix(ecs);
    return world;
  };
  KvSmartPtr<KvDbEntity> made;
  if (std::fabs(bulge) < straightBelow || a.isEqualTo(b)) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putNormal(normal);
    line->putStartPoint(place(a));
    line->putEndPoint(place(b));
    line->putThickness(thickness);
    made = KvSmartPtr<KvDbEntity>(line.get());
  } else {
    const ChordArc chord(a, b, bulge);
    const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
    arc->putNormal(normal);
    arc->putCenter(place(chord.center));
    arc->putRadius(chord.radius);
    // The arc entity runs counter-clockwise: a clockwise segment runs from its end.
    arc->putStartAngle(bulge < 0.0 ? chord.angleB : chord.angleA);
    arc->putEndAngle(bulge < 0.0 ? chord.angleA : chord.angleB);
    arc->putThickness(thickness);
    made = KvSmartPtr<KvDbEntity>(arc.get());
  }
  made->copyPropertiesFrom(&polyline, true);
  return made;
}

}  // namespace

KvResult KvDb2dPolyline::explode(KvArray<KvSmartPtr<KvDbEntity>>& entities) const {
  requireOpenForRead();
  const std::vector<CurveVertex> v = curveVertices(*this);
  if (v.empty()) return eDegenerateGeometry;
  // A closed polyline, and one of a single vertex, ends where it starts.
  const bool backToFirst = kvdbPolylineIsClosed(*this) || v.size() == 1;
  const size_t segments = backToFirst ? v.size() : v.size() - 1;
  for (size_t k = 0; k < segments; ++k)
    entities.pushBack(segmentPiece(*this, v[k].position, v[k + 1 < v.size() ? k + 1 : 0].position,
                                   v[k].bulge, kExplodeBulge));
  return eOk;
}

KvResult KvDb2dPolyline::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  KvArray<KvSmartPtr<KvDbEntity>> entities;
  const KvResult result = explode(entities);
  if (result != eOk) return result;
  for (int32_t i = 0; i < entities.length(); ++i) pieces.pushBack(KvDbObjectPtr(entities[i].get()));
  return eOk;
}

KvResult KvDb2dPolyline::toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const {
  requireOpenForRead();
  const std::vector<CurveVertex> v = curveVertices(*this);
  const KvDb2dPolylineImpl* impl = polylineImpl();
  const KvGeMatrix3d ecs = fetchEcs();
  const KvGeVector3d normal = impl->normal_.unitCopy();
  const auto place = [&](const KvGePoint2d& p) {
    KvGePoint3d world(p.x, p.y, impl->elevation_);
    world.applyMatrix(ecs);
    return world;
  };
  KvGeCurve3dList segments;
  const auto segment = [&](const CurveVertex& from, const KvGePoint2d& to) {
    if (std::fabs(from.bulge) <= kBulgeTolerance) {
      segments.push_back(std::make_shared<KvGeLineSeg3d>(place(from.position), place(to)));
      return;
    }
    const ChordArc chord(from.position, to, from.bulge);
    // Angles about the turned-over normal run the other way from the same reference axis.
    const bool clockwise = from.bulge < 0.0;
    const double sign = clockwise ? -1.0 : 1.0;
    segments.push_back(std::make_shared<KvGeCircArc3d>(
        place(chord.center), clockwise ? -normal : normal, ecs.axisX(), chord.radius,
        sign * chord.angleA, sign * chord.angleB));
  };
  // A vertex where the previous one is adds nothing, but its bulge goes on.
  CurveVertex previous{};
  bool started = false;
  for (const CurveVertex& vertex : v) {
    if (started && !vertex.position.isEqualTo(previous.position))
      segment(previous, vertex.position);
    previous = vertex;
    started = true;
  }
  if (started && kvdbPolylineIsClosed(*this) && !previous.position.isEqualTo(v.front().position))
    segment(previous, v.front().position);
  if (segments.empty()) return eNullExtents;
  curve = std::make_unique<KvGeCompositeCurve3d>(segments);
  return eOk;
}

namespace {

bool codirectional(const KvGeVector3d& a, const KvGeVector3d& b) {
  const double la = a.length(), lb = b.length();
  return la > 0.0 && lb > 0.0 && a.dotProduct(b) >= la * lb * (1.0 - 1e-10);
}

}  // namespace

KvResult KvDb2dPolyline::fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d*,
                                     const KvGeTolerance&) {
  requireOpenForWrite();
  KvGePlane plane;
  if (!curve.liesInPlane(plane)) return eNonPlanarEntity;
  KvDb2dPolylineImpl* impl = polylineImpl();
  // The old vertices leave the list; those of a drawing are not erased.
  if (impl->holdsIds()) {
    for (const KvDbObjectId& id : impl->ownedIds())
      if (!id.isNull()) impl->removeEntityId(id);
  } else {
    impl->releaseHeldObjects();
  }
  impl->flags_ &= uint16_t(~(KvDbPolylineFlags::kCurveFit | KvDbPolylineFlags::kSplineFit));
  if (curve.kind() == kPolyline3d) return eNotImplementedYet;
  if (curve.kind() != kCompositeCrv3d) return eWrongObjectType;

  const KvGeVector3d up(0.0, 0.0, 1.0);
  const KvGeVector3d planeNormal = plane.unitNormal();
  // Whether the plane is taken the other way round, set by the first curve that tells.
  int reversed = -1;
  struct Point {
    KvGePoint3d at;
    double bulge;
  };
  std::vector<Point> points;
  const KvGeCurve3dList& parts = static_cast<const KvGeCompositeCurve3d&>(curve).curveList();
  for (size_t c = 0; c < parts.size(); ++c) {
    const KvGeCurve3d* part = parts[c].get();
    if (!part) return eIllegalEntityType;
    switch (part->kind()) {
      case kLineSeg3d: {
        const auto& segment = static_cast<const KvGeLineSeg3d&>(*part);
        if (reversed < 0) reversed = codirectional(planeNormal, up) ? 0 : 1;
        if (c == 0) points.push_back({segment.startPoint(), 0.0});
        points.push_back({segment.endPoint(), 0.0});
        break;
      }
      case kCircArc3d: {
        const auto& arc = static_cast<const KvGeCircArc3d&>(*part);
        if (reversed < 0) reversed = codirectional(arc.normal(), up) ? 0 : 1;
        const bool along = codirectional(arc.normal(), planeNormal);
        double bulge = std::tan((arc.endAng() - arc.startAng()) / 4.0);
        if ((reversed == 1 && along) || (reversed == 0 && !along)) bulge = -bulge;
        KvGePoint3d start, end;
        arc.pointAtStart(start);
        arc.pointAtEnd(end);
        if (c == 0)
          points.push_back({start, bulge});
        else if (!points.empty())
          points.back().bulge = bulge;
        points.push_back({end, c + 1 == parts.size() ? bulge : 0.0});
        break;
      }
      case kPolyline3d: {
        const auto& polyline = static_cast<const KvGePolyline3d&>(*part);
        if (reversed < 0) reversed = codirectional(planeNormal, up) ? 0 : 1;
        for (int32_t i = c > 0 ? 1 : 0; i < polyline.numFitPoints(); ++i)
          points.push_back({polyline.vertexAtIndex(i), 0.0});
        break;
      }
      default:
        return eIllegalEntityType;
    }
  }
  const bool flip = reversed == 1;
  const double length = planeNormal.length();
  if (!(length > 0.0)) throw KvError(eInvalidInput);
  const KvGeVector3d unit = planeNormal * (1.0 / length);
  const KvGeMatrix3d toOcs = KvGeMatrix3d::wcsToOcsMatrix(unit);
  double elevation = 0.0;
  for (size_t i = 0; i < points.size(); ++i) {
    KvGePoint3d p = toOcs * plane.closestPointTo(points[i].at);
    if (i == 0) elevation = p.z;
    p.z = 0.0;
    if (flip) p.x = -p.x;
    const KvSmartPtr<KvDb2dVertex> vertex = KvDb2dVertex::createInstance();
    vertex->putPosition(p);
    vertex->putBulge(points[i].bulge);
    // Inserted after the one before, as a vertex made for this polyline: with its properties.
    impl->adoptVertex(*vertex);
    appendVertex(vertex.get());
  }
  putNormal(flip ? -unit : unit);
  putElevation(flip ? -elevation : elevation);
  return eOk;
}

namespace {

constexpr int32_t kEdgeKind = 2;
constexpr int32_t kVertexKind = 3;

bool namesCurveVertex(const KvDb2dPolyline& polyline, int32_t type, intptr_t index) {
  if ((type != kEdgeKind && type != kVertexKind) || index < 1) return false;
  return size_t(index) <= curveVertices(polyline).size();
}

}  // namespace

KvResult KvDb2dPolyline::subentPathsAtMarkerDefault(int32_t type, intptr_t marker,
                                                    const KvGePoint3d&, const KvGeMatrix3d&,
                                                    KvArray<KvDbFullSubentPath>& paths,
                                                    const KvArray<KvDbObjectId>*) const {
  requireOpenForRead();
  if (!namesCurveVertex(*this, type, marker)) return eInvalidInput;
  KvDbFullSubentPath path;
  path.objectIds.pushBack(id());
  path.subentId.type = type;
  path.subentId.index = marker;
  paths.pushBack(path);
  return eOk;
}

KvResult KvDb2dPolyline::markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                                    KvArray<intptr_t>& markers) const {
  requireOpenForRead();
  if (!namesCurveVertex(*this, path.subentId.type, path.subentId.index)) return eInvalidInput;
  markers.pushBack(path.subentId.index);
  return eOk;
}

KvSmartPtr<KvDbEntity> KvDb2dPolyline::subentObjectDefault(const KvDbFullSubentPath& path) const {
  requireOpenForRead();
  if (path.subentId.type != kEdgeKind || path.subentId.index < 1) return nullptr;
  const std::vector<CurveVertex> v = curveVertices(*this);
  const size_t k = size_t(path.subentId.index - 1);
  if (k >= v.size()) return nullptr;
  // The edge of the last vertex exists only as the closing segment.
  const bool last = k + 1 == v.size();
  if (last && !kvdbPolylineIsClosed(*this)) return nullptr;
  // Unlike the explode, any bulge beyond the tolerance names an arc here.
  return segmentPiece(*this, v[k].position, v[last ? 0 : k + 1].position, v[k].bulge,
                      std::nextafter(kBulgeTolerance, 1.0));
}
