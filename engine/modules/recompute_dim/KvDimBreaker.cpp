#include "KvDimBreaker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvAngularRecomputorEngine.h"
#include "KvDb2dPolyline.h"
#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBreakData.h"
#include "KvDbCircle.h"
#include "KvDbDimension.h"
#include "KvDbEllipse.h"
#include "KvDbLeader.h"
#include "KvDbLine.h"
#include "KvDbMLeader.h"
#include "KvDbMText.h"
#include "KvDbObjectIterator.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvDbText.h"
#include "KvDbXline.h"
#include "KvDimRecomputeUtils.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Blocks nested deeper than this break nothing: a drawing's references could loop.
constexpr int kMaxBlockDepth = 16;

KvGePoint3d flat(const KvGePoint3d& p) { return KvGePoint3d(p.x, p.y, 0.0); }

KvGePoint3d carried(const KvGePoint3d& p, const KvGeMatrix3d& m) {
  KvGePoint3d q = p;
  return q.applyMatrix(m);
}

double reduce(double a) {
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}

bool onSegment(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b, double tol) {
  return std::fabs(a.distanceTo(p) + p.distanceTo(b) - a.distanceTo(b)) <= std::max(tol, 1e-9);
}

// How far the breaking line through a and b reaches: the segment, the ray from a through b, or
// the whole line.
enum Reach { kSegment = 0, kRay = 1, kWholeLine = 2 };

// The crossing of the breaking line through a and b (as far as it reaches) with the segment c-d.
int lineSegmentCrossing(const KvGePoint3d& a, const KvGePoint3d& b, int reach,
                        const KvGePoint3d& c, const KvGePoint3d& d, KvGePoint3d& at) {
  const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
  const double den = rx * sy - ry * sx;
  const double lr = std::hypot(rx, ry), ls = std::hypot(sx, sy);
  if (lr <= 1e-12 || ls <= 1e-12 || std::fabs(den) <= 1e-12 * lr * ls) return 0;
  const double qx = c.x - a.x, qy = c.y - a.y;
  const double t = (qx * sy - qy * sx) / den, u = (qx * ry - qy * rx) / den;
  const double tt = 1e-10 / lr, tu = 1e-10 / ls;
  if (u < -tu || u > 1.0 + tu) return 0;
  if (reach != kWholeLine && t < -tt) return 0;
  if (reach == kSegment && t > 1.0 + tt) return 0;
  at = KvGePoint3d(a.x + rx * t, a.y + ry * t, 0.0);
  return 1;
}

// The crossings of two circles (arcs by their sweeps).
void circleCrossings(const KvDimPlaneArc& p, bool pWhole, const KvDimPlaneArc& q, bool qWhole,
                     std::vector<KvGePoint3d>& out) {
  const double dx = q.centre.x - p.centre.x, dy = q.centre.y - p.centre.y;
  const double d = std::hypot(dx, dy);
  if (d <= 1e-12 || d > p.radius + q.radius + 1e-10 || d < std::fabs(p.radius - q.radius) - 1e-10)
    return;
  const double a = (p.radius * p.radius - q.radius * q.radius + d * d) / (2.0 * d);
  const double h = std::sqrt(std::max(0.0, p.radius * p.radius - a * a));
  const double mx = p.centre.x + a * dx / d, my = p.centre.y + a * dy / d;
  const KvGePoint3d candidates[2] = {KvGePoint3d(mx + h * dy / d, my - h * dx / d, 0.0),
                                     KvGePoint3d(mx - h * dy / d, my + h * dx / d, 0.0)};
  const int count = h <= 1e-12 ? 1 : 2;
  for (int i = 0; i < count; ++i) {
    const KvGePoint3d& c = candidates[i];
    const double ap = kvDirectionAngle(c - p.centre), aq = kvDirectionAngle(c - q.centre);
    if ((pWhole || kvAngleInSweep(ap, p.start, p.end)) &&
        (qWhole || kvAngleInSweep(aq, q.start, q.end)))
      out.push_back(c);
  }
}

}  // namespace

double kvHalfGapAngle(double h, double radius) {
  if (std::fabs(radius) <= 1e-10) return kPi;
  double c = 1.0 - h * h / (2.0 * radius * radius);
  c = std::clamp(c, -0.9999999999, 0.9999999999);
  return std::acos(c);
}

KvDimBreaker::KvDimBreaker(double breakSize) : halfBreakSize(breakSize / 2.0) {}

void KvDimBreaker::setUp(KvDbEntityArray& blockEntities, const KvGeMatrix3d& blockTransform) {
  entities = &blockEntities;
  transform = blockTransform;
  toBlock_ = blockTransform.inverted();
  tolerance = 1e-8;
}

void KvDimBreaker::applyBreaks(const KvDbBreakData& breakData, const KvDbObjectId& selfId) {
  result.clear();
  if (!entities) return;
  self_ = selfId;
  const std::vector<KvDbBreakPointRefPtr>& refs = breakData.fetchPointRefs();
  // Far from the origin the crossings are less exact.
  KvGeExtents3d extents;
  bool any = false;
  for (const auto& e : *entities) {
    if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(e.get())) {
      extents.include(line->fetchStartPoint());
      extents.include(line->fetchEndPoint());
      any = true;
    } else if (const auto arc = KvSmartPtr<KvDbArc>::queryFrom(e.get())) {
      extents.include(arc->fetchCenter());
      KvGePoint3d end;
      if (arc->pointOfStart(end) == eOk) extents.include(end);
      if (arc->pointOfEnd(end) == eOk) extents.include(end);
      any = true;
    }
  }
  if (any) {
    const KvGePoint3d middle = extents.minPoint + (extents.maxPoint - extents.minPoint) * 0.5;
    if (middle.distanceTo(KvGePoint3d()) > 1000000.0) tolerance = 1e-5;
  }
  for (const auto& e : *entities) {
    const bool cuttable = KvSmartPtr<KvDbLine>::queryFrom(e.get()) ||
                          KvSmartPtr<KvDbArc>::queryFrom(e.get());
    if (cuttable) {
      clearGaps();
      currentEntity = e;
      visited_.clear();
      computeBreaks(refs);
      if (applyGaps()) continue;
    }
    result.push_back(e);
  }
  currentEntity = nullptr;
}

void KvDimBreaker::computeBreaks(const std::vector<KvDbBreakPointRefPtr>& refs) {
  const int16_t index = KvDimRecomputor::readIndexTag(currentEntity.get());
  for (const KvDbBreakPointRefPtr& ref : refs) {
    const int32_t type = ref->fetchRefType();
    if (type == 1) continue;
    if (type == 2) {
      if (index == ref->fetchLineIndex())
        addStaticBreak(ref->fetchBreakPoint1(), ref->fetchBreakPoint2());
      continue;
    }
    const KvDbBreakSubentPath path = ref->fetchSubentPath();
    // The owner's own entities would break it everywhere it is drawn: a reference to the owner
    // is left out.
    if (path.ids.empty() || path.ids.front() == self_) continue;
    const KvDbObjectPtr first = path.ids.front().open();
    const auto firstEntity = KvSmartPtr<KvDbEntity>::queryFrom(first.get());
    if (!firstEntity) continue;
    if (path.ids.size() > 1) {
      if (const auto reference = KvSmartPtr<KvDbBlockReference>::queryFrom(first.get())) {
        const auto nested = KvSmartPtr<KvDbEntity>::queryFrom(path.ids[1].open().get());
        if (nested) addEntityGaps(nested.get(), reference->insertTransform(), 1);
        continue;
      }
    }
    addEntityGaps(firstEntity.get(), KvGeMatrix3d(), 0);
  }
}

void KvDimBreaker::addEntityGaps(const KvDbEntity* breaking, const KvGeMatrix3d& placement,
                                 int depth) {
  // Everything is worked in block coordinates.
  const KvGeMatrix3d m = toBlock_ * placement;
  if (KvSmartPtr<KvDbLine>::queryFrom(breaking) || KvSmartPtr<KvDbXline>::queryFrom(breaking) ||
      KvSmartPtr<KvDbRay>::queryFrom(breaking)) {
    addLineGaps(*breaking, m);
  } else if (const auto ellipse = KvSmartPtr<KvDbEllipse>::queryFrom(breaking)) {
    addEllipseGaps(*ellipse, m);
  } else if (const auto spline = KvSmartPtr<KvDbSpline>::queryFrom(breaking)) {
    addSplineGaps(*spline, m);
  } else if (const auto leader = KvSmartPtr<KvDbLeader>::queryFrom(breaking)) {
    addLeaderGaps(*leader, m);
  } else if (const auto polyline2d = KvSmartPtr<KvDb2dPolyline>::queryFrom(breaking)) {
    add2dPolylineGaps(*polyline2d, placement, depth);
  } else if (const auto mleader = KvSmartPtr<KvDbMLeader>::queryFrom(breaking)) {
    addMLeaderGaps(*mleader, m);
  } else if (KvSmartPtr<KvDbArc>::queryFrom(breaking) ||
             KvSmartPtr<KvDbCircle>::queryFrom(breaking)) {
    addArcGaps(*breaking, m);
  } else if (KvSmartPtr<KvDbMText>::queryFrom(breaking) ||
             KvSmartPtr<KvDbText>::queryFrom(breaking)) {
    addTextGaps(*breaking, m);
  } else if (const auto polyline = KvSmartPtr<KvDbPolyline>::queryFrom(breaking)) {
    addPolylineGaps(*polyline, m);
  } else if (const auto dimension = KvSmartPtr<KvDbDimension>::queryFrom(breaking)) {
    addDimensionGaps(*dimension, placement, depth);
  } else if (const auto reference = KvSmartPtr<KvDbBlockReference>::queryFrom(breaking)) {
    addBlockReferenceGaps(*reference, placement, depth);
  }
}

void KvDimBreaker::addLineGaps(const KvDbEntity& breaking, const KvGeMatrix3d& m) {
  if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(&breaking)) {
    addCrossingGaps(flat(carried(line->fetchStartPoint(), m)),
                    flat(carried(line->fetchEndPoint(), m)), kSegment);
  } else if (const auto xline = KvSmartPtr<KvDbXline>::queryFrom(&breaking)) {
    const KvGePoint3d base = xline->fetchBasePoint();
    addCrossingGaps(flat(carried(base, m)), flat(carried(base + xline->fetchDirection(), m)),
                    kWholeLine);
  } else if (const auto ray = KvSmartPtr<KvDbRay>::queryFrom(&breaking)) {
    const KvGePoint3d base = ray->fetchBasePoint();
    addCrossingGaps(flat(carried(base, m)), flat(carried(base + ray->fetchDirection(), m)), kRay);
  }
}

void KvDimBreaker::addArcGaps(const KvDbEntity& breaking, const KvGeMatrix3d& m) {
  if (const auto arc = KvSmartPtr<KvDbArc>::queryFrom(&breaking)) {
    const KvGePoint3d centre = arc->fetchCenter();
    const double r = arc->fetchRadius();
    const double a0 = arc->fetchStartAngle(), a1 = arc->fetchEndAngle();
    const KvGePoint3d c = flat(carried(centre, m));
    const KvGePoint3d s =
        flat(carried(centre + KvGeVector3d(r * std::cos(a0), r * std::sin(a0), 0), m));
    const KvGePoint3d e =
        flat(carried(centre + KvGeVector3d(r * std::cos(a1), r * std::sin(a1), 0), m));
    addCircleGaps(c, c.distanceTo(s), kvDirectionAngle(s - c), kvDirectionAngle(e - c), false);
  } else if (const auto circle = KvSmartPtr<KvDbCircle>::queryFrom(&breaking)) {
    const KvGePoint3d c = flat(carried(circle->fetchCenter(), m));
    const KvGePoint3d onIt =
        flat(carried(circle->fetchCenter() + KvGeVector3d(circle->fetchRadius(), 0.0, 0.0), m));
    addCircleGaps(c, c.distanceTo(onIt), 0.0, kTwoPi, true);
  }
}

void KvDimBreaker::addTextGaps(const KvDbEntity& breaking, const KvGeMatrix3d& m) {
  KvArray<KvGePoint3d> b;
  if (const auto mtext = KvSmartPtr<KvDbMText>::queryFrom(&breaking))
    mtext->fetchBoxCorners(b);
  else if (const auto text = KvSmartPtr<KvDbText>::queryFrom(&breaking))
    text->fetchBoundingPoints(b);
  if (b.length() != 4) return;
  // Top left, top right, bottom left, bottom right: walked round the box.
  const KvGePoint3d corners[4] = {flat(carried(b[0], m)), flat(carried(b[1], m)),
                                  flat(carried(b[3], m)), flat(carried(b[2], m))};
  addBoxGaps(corners);
}

void KvDimBreaker::addSplineGaps(const KvDbSpline& spline, const KvGeMatrix3d& m) {
  std::unique_ptr<KvGeNurbCurve3d> curve;
  if (spline.toGeCurve(curve) != eOk || !curve) return;
  KvGeExtents3d box;
  if (spline.geometricExtents(box) != eOk) {
    // The extents of a dense sampling serve for the tolerance.
    KvArray<KvGePoint3d> points;
    curve->getSamplePoints(64, points);
    box = KvGeExtents3d();
    for (const KvGePoint3d& p : points) box.include(p);
  }
  addSampledCurveGaps(*curve, m, 0.001 * box.minPoint.distanceTo(box.maxPoint));
}

void KvDimBreaker::add2dPolylineGaps(const KvDb2dPolyline& polyline, const KvGeMatrix3d& placement,
                                     int depth) {
  // Simple and curve-fit polylines break as their lightweight twin; spline-fit ones do not.
  const KvDb::Poly2dType kind = polyline.fetchPolyType();
  if (kind != KvDb::k2dSimplePoly && kind != KvDb::k2dFitCurvePoly) return;
  const KvSmartPtr<KvDbPolyline> twin = KvDbPolyline::createInstance();
  if (twin->fillFromPolyline2d(&polyline, true) != eOk) return;
  addEntityGaps(twin.get(), placement, depth);
}

void KvDimBreaker::addPolylineGaps(const KvDbPolyline& polyline, const KvGeMatrix3d& m) {
  const uint32_t n = polyline.vertexCount();
  bool closed = false;
  polyline.curveIsClosed(closed);
  const uint32_t segments = closed ? n : (n > 0 ? n - 1 : 0);
  for (uint32_t i = 0; i < segments; ++i) {
    const KvGePoint3d a = flat(carried(polyline.fetchPoint3dAt(i), m));
    const KvGePoint3d b = flat(carried(polyline.fetchPoint3dAt((i + 1) % n), m));
    const double bulge = polyline.fetchBulgeAt(i);
    if (std::fabs(bulge) <= 1e-10) {
      addCrossingGaps(a, b, kSegment);
      continue;
    }
    // The arc of the bulge: its sweep is 4 atan(bulge), counter-clockwise for a positive one.
    const double chord = a.distanceTo(b);
    if (chord <= 1e-12) continue;
    const double sweep = 4.0 * std::atan(bulge);
    const double r = chord / (2.0 * std::sin(std::fabs(sweep) / 2.0));
    const KvGeVector3d u = kvUnit(b - a);
    const double toCentre = r * std::cos(std::fabs(sweep) / 2.0);
    const KvGePoint3d mid = a + (b - a) * 0.5;
    const KvGePoint3d c = mid + kvPerp(u) * (bulge > 0 ? toCentre : -toCentre);
    const double sa = kvDirectionAngle(a - c), sb = kvDirectionAngle(b - c);
    addCircleGaps(c, r, bulge > 0 ? sa : sb, bulge > 0 ? sb : sa, false);
  }
}

void KvDimBreaker::addDimensionGaps(const KvDbDimension& dimension, const KvGeMatrix3d& placement,
                                    int depth) {
  if (dimension.id() == self_) return;
  for (const KvDbObjectId& seen : visited_)
    if (seen == dimension.id()) return;
  visited_.push_back(dimension.id());
  KvDbObjectId blockId = dimension.fetchDimBlockId();
  // A dimension without a block gets one first, unless it is being rebuilt already (open for
  // write higher up): then it breaks nothing.
  if ((blockId.isNull() || blockId.objectErased()) && !dimension.id().isNull() &&
      !dimension.isOpenForWrite()) {
    const KvSmartPtr<KvDbDimension> writable =
        KvDbDimension::cast(dimension.id().open(KvDb::openForWriting).get());
    if (writable) {
      writable->recomputeDimBlock(true);
      blockId = writable->fetchDimBlockId();
    }
  }
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(blockId.open().get());
  if (!block) return;
  const KvGeMatrix3d inner = placement * dimension.fetchBlockTransform();
  for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
       id = block->nextEntityId(id)) {
    const auto e = KvSmartPtr<KvDbEntity>::queryFrom(id.open().get());
    if (e && (KvSmartPtr<KvDbLine>::queryFrom(e.get()) || KvSmartPtr<KvDbArc>::queryFrom(e.get()) ||
              KvSmartPtr<KvDbMText>::queryFrom(e.get())))
      addEntityGaps(e.get(), inner, depth + 1);
  }
}

void KvDimBreaker::addBlockReferenceGaps(const KvDbBlockReference& reference,
                                         const KvGeMatrix3d& placement, int depth) {
  if (depth >= kMaxBlockDepth) return;
  const KvDbBlockTableRecordPtr block =
      KvDbBlockTableRecord::query(reference.blockRecordId().open().get());
  if (!block) return;
  const KvGeMatrix3d inner = placement * reference.insertTransform();
  for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
       id = block->nextEntityId(id)) {
    const auto e = KvSmartPtr<KvDbEntity>::queryFrom(id.open().get());
    if (e) addEntityGaps(e.get(), inner, depth + 1);
  }
  for (KvDbObjectIteratorPtr it = reference.attributeIterator(); it && !it->done(); it->step()) {
    const auto attribute = KvSmartPtr<KvDbText>::queryFrom(it->entity().get());
    if (attribute) addEntityGaps(attribute.get(), placement, depth + 1);
  }
}

void KvDimBreaker::addEllipseGaps(const KvDbEllipse& ellipse, const KvGeMatrix3d& m) {
  double p0 = 0.0, p1 = 0.0;
  bool closed = false;
  if (ellipse.paramOfStart(p0) != eOk || ellipse.paramOfEnd(p1) != eOk) return;
  ellipse.curveIsClosed(closed);
  const auto line = KvSmartPtr<KvDbLine>::queryFrom(currentEntity.get());
  if (!line) {
    // Against an arc the ellipse breaks as its chords, within a hundredth of its major radius.
    std::unique_ptr<KvGeCurve3d> curve;
    if (ellipse.toGeCurve(curve) != eOk || !curve) return;
    addSampledCurveGaps(*curve, m, 0.01 * ellipse.fetchMajorAxis().length());
    return;
  }
  // The ellipse in block coordinates is c + A cos t + B sin t with the carried axes, whatever
  // the placement does to them; the line's crossings solve a quadratic in its own parameter.
  const KvGePoint3d centre = ellipse.fetchCenter();
  const KvGePoint3d c = flat(carried(centre, m));
  const KvGeVector3d A = flat(carried(centre + ellipse.fetchMajorAxis(), m)) - c;
  const KvGeVector3d B = flat(carried(centre + ellipse.fetchMinorAxis(), m)) - c;
  const double det = A.x * B.y - A.y * B.x;
  if (std::fabs(det) <= 1e-20) return;
  auto inAxes = [&](const KvGeVector3d& v, double& alpha, double& beta) {
    alpha = (v.x * B.y - v.y * B.x) / det;
    beta = (A.x * v.y - A.y * v.x) / det;
  };
  const KvGePoint3d s = flat(line->fetchStartPoint()), e = flat(line->fetchEndPoint());
  double a0 = 0, b0 = 0, ad = 0, bd = 0;
  inAxes(s - c, a0, b0);
  inAxes(e - s, ad, bd);
  const double qa = ad * ad + bd * bd, qb = 2.0 * (a0 * ad + b0 * bd), qc = a0 * a0 + b0 * b0 - 1.0;
  if (qa <= 1e-24) return;
  const double disc = qb * qb - 4.0 * qa * qc;
  if (disc < 0.0) return;
  const double root = std::sqrt(disc);
  const double roots[2] = {(-qb - root) / (2.0 * qa), (-qb + root) / (2.0 * qa)};
  const int count = root <= 1e-12 ? 1 : 2;
  const double slack = tolerance / std::max(s.distanceTo(e), 1e-12);
  for (int i = 0; i < count; ++i) {
    const double u = roots[i];
    if (u < -slack || u > 1.0 + slack) continue;
    const double t = std::atan2(b0 + u * bd, a0 + u * ad);
    if (!closed && !kvAngleInSweep(reduce(t), reduce(p0), reduce(p1))) continue;
    KvDimBreakGap gap;
    gap.point1 = carried(s + (e - s) * u, transform);
    addGap(gap);
  }
}

void KvDimBreaker::addSampledCurveGaps(const KvGeCurve3d& curve, const KvGeMatrix3d& m,
                                       double chordTolerance) {
  if (!(chordTolerance > 0.0)) chordTolerance = 1e-6;
  KvGeParamInterval interval;
  curve.getInterval(interval);
  if (!interval.boundedBelow || !interval.boundedAbove) return;
  KvArray<KvGePoint3d> samples;
  curve.getSamplePoints(interval.lowerBound, interval.upperBound, chordTolerance, samples);
  std::vector<KvGePoint3d> points;
  for (const KvGePoint3d& p : samples) points.push_back(flat(carried(p, m)));
  addPathGaps(points);
}

void KvDimBreaker::addPathGaps(const std::vector<KvGePoint3d>& points) {
  for (size_t i = 1; i < points.size(); ++i)
    if (!points[i - 1].isEqualTo(points[i])) addCrossingGaps(points[i - 1], points[i], kSegment);
}

void KvDimBreaker::addLeaderGaps(const KvDbLeader& leader, const KvGeMatrix3d& m) {
  const int32_t n = leader.vertexCount();
  std::vector<KvGePoint3d> vertices;
  for (int32_t i = 0; i < n; ++i) vertices.push_back(leader.fetchVertexAt(i));
  if (vertices.size() < 2) return;
  std::vector<KvGePoint3d> path;
  KvGeNurbCurve3d spline;
  if (leader.isSplined() && kvdbLeaderSpline(leader, vertices, spline)) {
    // The fit curve as three points per vertex.
    const int32_t samples = 3 * n;
    const double from = spline.startParam(), to = spline.endParam();
    for (int32_t k = 0; k < samples; ++k)
      path.push_back(flat(carried(spline.evalPoint(from + (to - from) * k / (samples - 1)), m)));
  } else {
    for (const KvGePoint3d& v : vertices) path.push_back(flat(carried(v, m)));
  }
  addPathGaps(path);
  // The hook line of a text annotation, from the last vertex along the annotation's direction
  // for the arrowhead size (as the leader draws it).
  if (leader.annotationTypeCode() != KvDbLeader::kMText || !leader.hasHookLine()) return;
  double scale = leader.dimscale();
  if (std::fabs(scale) <= 1e-12) scale = 1.0;
  const double size = leader.dimasz() * scale;
  const KvGePoint3d last = vertices.back();
  const KvGeVector3d along =
      leader.fetchAnnotationXDirection() * (leader.hookLineOnXDirection() ? size : -size);
  const std::vector<KvGePoint3d> hook = {flat(carried(last, m)), flat(carried(last + along, m))};
  addPathGaps(hook);
}

void KvDimBreaker::addMLeaderGaps(const KvDbMLeader& mleader, const KvGeMatrix3d& m) {
  // What the multileader draws of itself: its leader lines up to the dogleg, the doglegs and the
  // text of a text content.
  KvArray<int32_t> roots;
  mleader.leaderRootIndexes(roots);
  for (const int32_t r : roots) {
    KvArray<int32_t> lines;
    mleader.leaderLineIndexesOf(r, lines);
    KvGeVector3d direction;
    mleader.rootDoglegDirection(r, direction);
    for (const int32_t l : lines) {
      int32_t n = 0;
      if (mleader.leaderLineVertexCount(l, n) != eOk || n <= 0) continue;
      std::vector<KvGePoint3d> path;
      KvGePoint3d p;
      for (int32_t i = 0; i < n; ++i) {
        mleader.leaderLineVertexAt(l, i, p);
        path.push_back(flat(carried(p, m)));
      }
      KvGePoint3d content;
      if (mleader.contentPointFacing(-direction, content) == eOk)
        path.push_back(flat(carried(content, m)));
      addPathGaps(path);
    }
  }
  if (const KvSmartPtr<KvDbMText> text = mleader.fetchMText()) {
    KvArray<KvGePoint3d> b;
    text->fetchBoxCorners(b);
    if (b.length() == 4) {
      const KvGePoint3d corners[4] = {flat(carried(b[0], m)), flat(carried(b[1], m)),
                                      flat(carried(b[3], m)), flat(carried(b[2], m))};
      addBoxGaps(corners);
    }
  }
}

void KvDimBreaker::addCrossingGaps(const KvGePoint3d& a, const KvGePoint3d& b, int reach) {
  if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(currentEntity.get())) {
    KvGePoint3d at;
    if (lineSegmentCrossing(a, b, reach, flat(line->fetchStartPoint()),
                            flat(line->fetchEndPoint()), at)) {
      KvDimBreakGap gap;
      gap.point1 = carried(at, transform);
      addGap(gap);
    }
    return;
  }
  if (const auto arc = KvSmartPtr<KvDbArc>::queryFrom(currentEntity.get())) {
    const KvDimPlaneArc c{flat(arc->fetchCenter()), arc->fetchRadius(), arc->fetchStartAngle(),
                          arc->fetchEndAngle()};
    std::vector<KvGePoint3d> points;
    KvGePoint3d from = a, to = b;
    if (reach != kSegment) {
      // A ray or a whole line as a segment long enough to pass the whole circle.
      const KvGeVector3d u = kvUnit(b - a);
      if (u.length() == 0.0) return;
      const double reachLength = a.distanceTo(c.centre) + c.radius + 1.0;
      if (reach == kWholeLine) from = a - u * reachLength;
      to = a + u * reachLength;
    }
    kvSegmentArcCrossings(from, to, c, points);
    for (size_t i = 0; i < points.size() && i < 2; ++i) {
      KvDimBreakGap gap;
      gap.point1 = carried(points[i], transform);
      addGap(gap);
    }
  }
}

void KvDimBreaker::addCircleGaps(const KvGePoint3d& centre, double radius, double start,
                                 double end, bool whole) {
  if (radius <= 1e-12) return;
  const KvDimPlaneArc breaking{centre, radius, start, end};
  std::vector<KvGePoint3d> points;
  if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(currentEntity.get())) {
    const KvGePoint3d s = flat(line->fetchStartPoint()), e = flat(line->fetchEndPoint());
    kvSegmentArcCrossings(s, e, whole ? KvDimPlaneArc{centre, radius, 0.0, kTwoPi - 1e-9} : breaking,
                          points);
    // A whole circle as a sweep just short of a turn, which takes every angle.
  } else if (const auto arc = KvSmartPtr<KvDbArc>::queryFrom(currentEntity.get())) {
    const KvDimPlaneArc own{flat(arc->fetchCenter()), arc->fetchRadius(), arc->fetchStartAngle(),
                            arc->fetchEndAngle()};
    circleCrossings(own, false, breaking, whole, points);
  }
  for (size_t i = 0; i < points.size() && i < 2; ++i) {
    KvDimBreakGap gap;
    gap.point1 = carried(points[i], transform);
    addGap(gap);
  }
}

int kvTextBoxLineCrossings(const KvGePoint3d& start, const KvGePoint3d& end,
                           const KvGePoint3d (&corners)[4], KvGePoint3d& p1, KvGePoint3d& p2) {
  std::vector<KvGePoint3d> points;
  for (int i = 0; i < 4; ++i) {
    KvGePoint3d at;
    if (lineSegmentCrossing(start, end, kSegment, corners[i], corners[(i + 1) % 4], at))
      points.push_back(at);
  }
  if (points.size() == 2) {
    p1 = points[0];
    p2 = points[1];
  } else if (points.size() == 4) {
    // Through two corners, each met on both of its edges.
    p1 = points[0];
    p2 = points[0].distanceTo(points[1]) <= 1e-10 ? points[2] : points[1];
  } else if (!points.empty()) {
    p1 = points[0];
  }
  return int(points.size());
}

int kvTextBoxCurveCrossings(const KvDimPlaneArc& arc, const KvGePoint3d (&corners)[4],
                            KvGePoint3d& p1, KvGePoint3d& p2) {
  std::vector<KvGePoint3d> points;
  for (int i = 0; i < 4; ++i) kvSegmentArcCrossings(corners[i], corners[(i + 1) % 4], arc, points);
  if (!points.empty()) p1 = points[0];
  if (points.size() > 1) p2 = points[1];
  return int(points.size());
}

void KvDimBreaker::addBoxGaps(const KvGePoint3d (&corners)[4]) {
  const auto line = KvSmartPtr<KvDbLine>::queryFrom(currentEntity.get());
  const auto arc = KvSmartPtr<KvDbArc>::queryFrom(currentEntity.get());
  KvGePoint3d p1, p2;
  if (line) {
    const KvGePoint3d s = flat(line->fetchStartPoint());
    const int count = kvTextBoxLineCrossings(s, flat(line->fetchEndPoint()), corners, p1, p2);
    if (count != 2 && count != 4) return;
    // In the line's order.
    if (p1.distanceTo(s) > p2.distanceTo(s)) std::swap(p1, p2);
  } else if (arc) {
    const KvDimPlaneArc c{flat(arc->fetchCenter()), arc->fetchRadius(), arc->fetchStartAngle(),
                          arc->fetchEndAngle()};
    if (kvTextBoxCurveCrossings(c, corners, p1, p2) < 2) return;
  } else {
    return;
  }
  // A curve that only touches the box at a corner meets both of the corner's edges there: one
  // point, no gap (widened on both sides it would cut the curve where no text is).
  if (p1.distanceTo(p2) <= 1e-10) return;
  KvDimBreakGap gap;
  gap.kind = 2;
  gap.point1 = carried(p1, transform);
  gap.point2 = carried(p2, transform);
  addGap(gap);
}

void KvDimBreaker::addStaticBreak(const KvGePoint3d& point1, const KvGePoint3d& point2) {
  const KvGePoint3d p1 = flat(carried(point1, toBlock_)), p2 = flat(carried(point2, toBlock_));
  KvDimBreakGap gap;
  gap.kind = 3;
  if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(currentEntity.get())) {
    const KvGePoint3d s = flat(line->fetchStartPoint()), e = flat(line->fetchEndPoint());
    const KvGeVector3d d = e - s;
    const double l2 = d.dotProduct(d);
    if (l2 <= 1e-20) return;
    double t1 = (p1 - s).dotProduct(d) / l2, t2 = (p2 - s).dotProduct(d) / l2;
    if (t1 > t2) std::swap(t1, t2);
    const bool out1 = t1 < 0.0 || t1 > 1.0, out2 = t2 < 0.0 || t2 > 1.0;
    // Points past both ends, on one side or on either, break nothing: the line stays whole.
    if (out1 && out2) return;
    t1 = std::clamp(t1, 0.0, 1.0);
    t2 = std::clamp(t2, 0.0, 1.0);
    gap.point1 = carried(s + d * t1, transform);
    gap.point2 = carried(s + d * t2, transform);
    addGap(gap);
    return;
  }
  if (const auto arc = KvSmartPtr<KvDbArc>::queryFrom(currentEntity.get())) {
    const KvGePoint3d c = flat(arc->fetchCenter());
    const double r = arc->fetchRadius();
    const KvGeVector3d u1 = kvUnit(p1 - c), u2 = kvUnit(p2 - c);
    if (u1.length() == 0.0 || u2.length() == 0.0) return;
    const double a1 = kvDirectionAngle(u1), a2 = kvDirectionAngle(u2);
    const double s = arc->fetchStartAngle(), e = arc->fetchEndAngle();
    if (!kvAngleInSweep(a1, s, e) || !kvAngleInSweep(a2, s, e)) return;
    gap.point1 = carried(c + u1 * r, transform);
    gap.point2 = carried(c + u2 * r, transform);
    addGap(gap);
  }
}

void KvDimBreaker::addGap(KvDimBreakGap gap) {
  gap.point1 = flat(carried(gap.point1, toBlock_));
  gap.point2 = flat(carried(gap.point2, toBlock_));
  const double h = halfBreakSize;
  if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(currentEntity.get())) {
    const KvGePoint3d s = flat(line->fetchStartPoint()), e = flat(line->fetchEndPoint());
    const KvGeVector3d u = kvUnit(e - s);
    if (gap.kind == 2) {
      gap.point1 = gap.point1 - u * h;
      gap.point2 = gap.point2 + u * h;
    } else if (gap.kind == 1) {
      gap.point2 = gap.point1 + u * h;
      gap.point1 = gap.point1 - u * h;
    }
    if (gap.kind != 3) {
      if (!onSegment(gap.point1, s, e, tolerance)) gap.point1 = s;
      if (!onSegment(gap.point2, s, e, tolerance)) gap.point2 = e;
    }
    gap.distance = gap.point1.distanceTo(s);
    auto at = std::find_if(gaps.begin(), gaps.end(),
                           [&](const KvDimBreakGap& g) { return g.distance > gap.distance; });
    gaps.insert(at, gap);
    return;
  }
  if (const auto arc = KvSmartPtr<KvDbArc>::queryFrom(currentEntity.get())) {
    const KvGePoint3d c = flat(arc->fetchCenter());
    const double a0 = arc->fetchStartAngle();
    double a1 = arc->fetchEndAngle();
    if (a1 < a0) a1 += kTwoPi;
    // Angles on the arc's own run from a0.
    auto onArc = [&](const KvGePoint3d& p) { return a0 + reduce(kvDirectionAngle(p - c) - a0); };
    if (gap.kind == 1) {
      const double theta = onArc(gap.point1);
      const double alpha = kvHalfGapAngle(h, arc->fetchRadius());
      gap.startParam = std::max(theta - alpha, a0);
      gap.endParam = std::min(theta + alpha, a1);
    } else {
      const double t1 = onArc(gap.point1), t2 = onArc(gap.point2);
      gap.startParam = std::min(t1, t2);
      gap.endParam = std::max(t1, t2);
    }
    auto at = std::find_if(gaps.begin(), gaps.end(),
                           [&](const KvDimBreakGap& g) { return g.startParam > gap.startParam; });
    gaps.insert(at, gap);
  }
}

bool KvDimBreaker::applyGaps() {
  if (gaps.empty()) return false;
  if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(currentEntity.get())) {
    auto piece = KvDbLine::createInstance();
    piece->assignFrom(line.get());
    for (const KvDimBreakGap& gap : gaps) {
      const KvGePoint3d s = piece->fetchStartPoint(), e = piece->fetchEndPoint();
      const bool has1 = onSegment(gap.point1, flat(s), flat(e), tolerance);
      const bool has2 = onSegment(gap.point2, flat(s), flat(e), tolerance);
      if (has1 && has2) {
        piece->putEndPoint(KvGePoint3d(gap.point1.x, gap.point1.y, e.z));
        const auto next = KvDbLine::createInstance();
        next->assignFrom(line.get());
        next->putStartPoint(KvGePoint3d(gap.point2.x, gap.point2.y, s.z));
        next->putEndPoint(e);
        if (piece->fetchStartPoint().distanceTo(piece->fetchEndPoint()) > tolerance)
          result.push_back(KvSmartPtr<KvDbEntity>(piece.get()));
        piece = next;
      } else if (has1) {
        piece->putEndPoint(KvGePoint3d(gap.point1.x, gap.point1.y, e.z));
      } else if (has2) {
        piece->putStartPoint(KvGePoint3d(gap.point2.x, gap.point2.y, s.z));
      }
    }
    if (piece->fetchStartPoint().distanceTo(piece->fetchEndPoint()) > tolerance)
      result.push_back(KvSmartPtr<KvDbEntity>(piece.get()));
    return true;
  }
  const auto arc = KvSmartPtr<KvDbArc>::queryFrom(currentEntity.get());
  if (!arc) return false;
  auto piece = KvDbArc::createInstance();
  piece->assignFrom(arc.get());
  for (KvDimBreakGap gap : gaps) {
    const double s = piece->fetchStartAngle();
    double e = piece->fetchEndAngle();
    if (e < s)
      e += kTwoPi;
    else if (gap.startParam > kTwoPi) {
      gap.startParam -= kTwoPi;
      gap.endParam -= kTwoPi;
    }
    const bool before = s < gap.startParam, after = e > gap.endParam;
    if (before && after) {
      piece->putEndAngle(reduce(gap.startParam));
      const auto next = KvDbArc::createInstance();
      next->assignFrom(arc.get());
      next->putStartAngle(reduce(gap.endParam));
      next->putEndAngle(reduce(e));
      result.push_back(KvSmartPtr<KvDbEntity>(piece.get()));
      piece = next;
    } else if (before) {
      piece->putEndAngle(reduce(gap.startParam));
    } else if (after) {
      piece->putStartAngle(reduce(gap.endParam));
    }
  }
  result.push_back(KvSmartPtr<KvDbEntity>(piece.get()));
  return true;
}
