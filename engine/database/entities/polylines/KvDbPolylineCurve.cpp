// The curve interface of the lightweight polyline, its transform and its explode.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvDbArc.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbPolylineImpl.h"
#include "KvDbSubentPath.h"
#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"
#include "KvGiDrawObjectForExplode.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kParamSlack = 1e-10;

// The circular arc from a to b whose bulge is the tangent of a quarter of the signed sweep.
struct BulgeArc {
  KvGePoint2d center;
  double radius = 0.0;
  double startAngle = 0.0;  // direction from the centre to a
  double sweep = 0.0;       // signed: positive counter-clockwise

  BulgeArc(const KvGePoint2d& a, const KvGePoint2d& b, double bulge) {
    const KvGeVector2d chord = b - a;
    const double length = chord.length();
    sweep = 4.0 * std::atan(bulge);
    radius = length * (1.0 + bulge * bulge) / (4.0 * std::fabs(bulge));
    // The centre lies on the chord's perpendicular bisector, left of a to b for a small
    // counter-clockwise arc.
    const KvGeVector2d left(-chord.y, chord.x);
    center = KvGePoint2d(0.5 * (a.x + b.x), 0.5 * (a.y + b.y)) +
             left * ((1.0 - bulge * bulge) / (4.0 * bulge));
    startAngle = std::atan2(a.y - center.y, a.x - center.x);
  }
  bool clockwise() const { return sweep < 0.0; }
  double length() const { return std::fabs(sweep) * radius; }
  KvGeVector2d radial(double fraction) const {
    const double angle = startAngle + sweep * fraction;
    return KvGeVector2d(std::cos(angle), std::sin(angle)) * radius;
  }
  KvGePoint2d pointAt(double fraction) const { return center + radial(fraction); }
  // The fraction of the sweep at the point's direction, when the point lies on the arc within
  // the tolerance.
  bool fractionOf(const KvGePoint2d& p, double tolerance, double& fraction) const {
    const KvGeVector2d v = p - center;
    if (std::fabs(v.length() - radius) > tolerance) return false;
    double turn = std::atan2(v.y, v.x) - startAngle;
    if (clockwise()) turn = -turn;
    turn = std::fmod(turn, kTwoPi);
    if (turn < 0.0) turn += kTwoPi;
    const double span = std::fabs(sweep);
    // An angle just before the start counts as the start, one just past the end as the end.
    const double slack = radius > 0.0 ? tolerance / radius : 0.0;
    if (turn > span + slack) {
      if (kTwoPi - turn > slack) return false;
      turn = 0.0;
    }
    fraction = span > 0.0 ? std::min(turn / span, 1.0) : 0.0;
    return true;
  }
};

KvDbPolylineImpl* polylineOf(const KvDbPolyline* polyline) {
  return KvDbPolylineImpl::of(polyline);
}

// The end vertex of segment i: i + 1, or 0 for the closing segment.
int32_t endVertex(const KvDbPolylineImpl* impl, int32_t i) {
  return i + 1 == impl->vertexCount() ? 0 : i + 1;
}

KvGePoint3d toWorld(const KvDbPolylineImpl* impl, const KvGePoint2d& p) {
  return kvdbOcsToWcs(KvGePoint3d(p.x, p.y, impl->elevation_), impl->normal_);
}

KvGeVector3d toWorld(const KvDbPolylineImpl* impl, const KvGeVector2d& v) {
  const KvGeVector3d ocs(v.x, v.y, 0.0);
  if (kvdbIsWorldNormal(impl->normal_)) return ocs;
  return KvGeMatrix3d::transformVector(KvGeMatrix3d::ocsToWcsMatrix(impl->normal_), ocs);
}

double segmentLength(const KvDbPolyline* self, const KvDbPolylineImpl* impl, int32_t i) {
  switch (self->segmentKindAt(uint32_t(i))) {
    case KvDbPolyline::lineSegment:
      return impl->points_[i].distanceTo(impl->points_[endVertex(impl, i)]);
    case KvDbPolyline::arcSegment:
      return BulgeArc(impl->points_[i], impl->points_[endVertex(impl, i)], impl->bulgeAt(i))
          .length();
    default:
      return 0.0;
  }
}

int32_t segmentCount(const KvDbPolylineImpl* impl) {
  const int32_t count = impl->vertexCount();
  if (count == 0) return 0;
  return impl->closed_ ? count : count - 1;
}

// The common start of the parameter operations: the parameter within the curve (with 1e-10 of
// slack), split into the segment index and the fraction.
KvResult splitParam(const KvDbPolyline* self, double param, double& end, int32_t& index,
                    double& fraction) {
  if (!(param >= -kParamSlack)) return eInvalidInput;
  const KvResult r = self->paramOfEnd(end);
  if (r != eOk) return r;
  if (!(param <= end + kParamSlack)) return eInvalidInput;
  const double clamped = param < 0.0 ? 0.0 : param;
  index = int32_t(uint32_t(clamped));
  fraction = clamped - double(index);
  return eOk;
}

}  // namespace

double kvdbBulgeSegmentArea(const KvGePoint2d& a, const KvGePoint2d& b, double bulge) {
  if (bulge == 0.0) return 0.0;
  if (a.isEqualTo(b)) return 0.0;
  const BulgeArc arc(a, b, bulge);
  const double theta = std::fabs(arc.sweep);
  const double area = 0.5 * arc.radius * arc.radius * (theta - std::sin(theta));
  return arc.clockwise() ? -area : area;
}

KvResult KvDbPolyline::curveIsClosed(bool& closed) const {
  requireOpenForRead();
  closed = polylineOf(this)->closed_;
  return eOk;
}

KvResult KvDbPolyline::curveIsPeriodic(bool& periodic) const {
  requireOpenForRead();
  periodic = polylineOf(this)->closed_;
  return eOk;
}

KvResult KvDbPolyline::paramOfStart(double& param) const {
  requireOpenForRead();
  param = 0.0;
  return eOk;
}

KvResult KvDbPolyline::paramOfEnd(double& param) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  param = 0.0;
  if (impl->vertexCount() == 0) return eDegenerateGeometry;
  param = double(segmentCount(impl));
  return eOk;
}

KvResult KvDbPolyline::pointOfStart(KvGePoint3d& point) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  if (impl->vertexCount() == 0) return eDegenerateGeometry;
  point = toWorld(impl, impl->points_[0]);
  return eOk;
}

KvResult KvDbPolyline::pointOfEnd(KvGePoint3d& point) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  const int32_t count = impl->vertexCount();
  if (count == 0) return eDegenerateGeometry;
  point = toWorld(impl, impl->points_[impl->closed_ ? 0 : count - 1]);
  return eOk;
}

KvResult KvDbPolyline::pointFromParam(double param, KvGePoint3d& point) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  double end = 0.0, f = 0.0;
  int32_t i = 0;
  const KvResult r = splitParam(this, param, end, i, f);
  if (r != eOk) return r;
  if (impl->closed_ && std::fabs(param - end) <= kParamSlack) i = 0, f = 0.0;
  switch (segmentKindAt(uint32_t(i))) {
    case lineSegment: {
      const KvGePoint2d& a = impl->points_[i];
      const KvGePoint2d& b = impl->points_[endVertex(impl, i)];
      point = toWorld(impl, a + (b - a) * f);
      return eOk;
    }
    case arcSegment:
      point = toWorld(
          impl, BulgeArc(impl->points_[i], impl->points_[endVertex(impl, i)], impl->bulgeAt(i))
                    .pointAt(f));
      return eOk;
    default:
      point = toWorld(impl, impl->points_[i < impl->vertexCount() ? i : 0]);
      return eOk;
  }
}

KvResult KvDbPolyline::paramFromPoint(const KvGePoint3d& point, double& param) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  if (impl->vertexCount() == 0) return eDegenerateGeometry;
  const double tolerance = std::max(kvgeDefaultTolerance.equalPoint, 1e-6);
  const int32_t segments = segmentCount(impl);
  if (segments == 0) return eInvalidInput;
  // Lengths and angles agree in both systems: the point is judged in the OCS, where it must lie
  // at the elevation.
  const KvGePoint3d ocs = kvdbWcsToOcs(point, impl->normal_);
  if (std::fabs(ocs.z - impl->elevation_) > tolerance) return eInvalidInput;
  const KvGePoint2d p(ocs.x, ocs.y);
  for (int32_t i = 0; i < segments; ++i) {
    const KvGePoint2d& a = impl->points_[i];
    const KvGePoint2d& b = impl->points_[endVertex(impl, i)];
    switch (segmentKindAt(uint32_t(i))) {
      case lineSegment: {
        const KvGeVector2d d = b - a;
        const double length = d.length();
        const double along = d.dotProduct(p - a) / length;
        if (along < -tolerance || along > length + tolerance) break;
        if (std::fabs(d.crossProduct(p - a)) / length > tolerance) break;
        param = i + std::min(p.distanceTo(a) / length, 1.0);
        return eOk;
      }
      case arcSegment: {
        double f = 0.0;
        if (!BulgeArc(a, b, impl->bulgeAt(i)).fractionOf(p, tolerance, f)) break;
        param = i + f;
        return eOk;
      }
      default:
        break;
    }
  }
  return eInvalidInput;
}

KvResult KvDbPolyline::distFromParam(double param, double& dist) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  dist = 0.0;
  double end = 0.0, f = 0.0;
  int32_t i = 0;
  const KvResult r = splitParam(this, param, end, i, f);
  if (r != eOk) return r;
  if (!impl->closed_ && i == impl->vertexCount() - 1) {
    if (impl->vertexCount() == 1) return eOk;
    --i;
    f = 1.0;
  } else if (impl->closed_ && i == impl->vertexCount()) {
    --i;
    f = 1.0;
  }
  for (int32_t j = 0; j < i; ++j)
    dist += segmentLength(this, impl, j);
  dist += segmentLength(this, impl, i) * f;
  return eOk;
}

KvResult KvDbPolyline::paramFromDist(double dist, double& param) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  if (dist < -kParamSlack) return eInvalidInput;
  param = 0.0;
  const int32_t segments = segmentCount(impl);
  for (int32_t i = 0; i < segments; ++i) {
    const double length = segmentLength(this, impl, i);
    if (length > dist + kParamSlack) {
      param += std::max(dist, 0.0) / length;
      return eOk;
    }
    dist -= length;
    param += 1.0;
  }
  return std::fabs(dist) <= kParamSlack ? eOk : eInvalidInput;
}

KvResult KvDbPolyline::firstDerivAtParam(double param, KvGeVector3d& deriv) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  double end = 0.0, f = 0.0;
  int32_t i = 0;
  const KvResult r = splitParam(this, param, end, i, f);
  if (r != eOk) return r;
  if (impl->vertexCount() == 1) return eInvalidInput;
  if (double(i) == end) --i, f = 1.0;
  const KvGePoint2d& a = impl->points_[i];
  const KvGePoint2d& b = impl->points_[endVertex(impl, i)];
  switch (segmentKindAt(uint32_t(i))) {
    case lineSegment:
      deriv = toWorld(impl, b - a);
      return eOk;
    case arcSegment: {
      const BulgeArc arc(a, b, impl->bulgeAt(i));
      deriv = toWorld(impl, arc.radial(f).turnBy(arc.clockwise() ? -0.5 * std::numbers::pi
                                                                 : 0.5 * std::numbers::pi));
      return eOk;
    }
    default:
      return eNotApplicable;
  }
}

KvResult KvDbPolyline::secondDerivAtParam(double param, KvGeVector3d& deriv) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  double end = 0.0, f = 0.0;
  int32_t i = 0;
  const KvResult r = splitParam(this, param, end, i, f);
  if (r != eOk) return r;
  if (impl->vertexCount() == 1) return eInvalidInput;
  if (double(i) == end) --i, f = 1.0;
  switch (segmentKindAt(uint32_t(i))) {
    case lineSegment:
      deriv = KvGeVector3d(0.0, 0.0, 0.0);
      return eOk;
    case arcSegment: {
      const BulgeArc arc(impl->points_[i], impl->points_[endVertex(impl, i)], impl->bulgeAt(i));
      deriv = toWorld(impl, -arc.radial(f));
      return eOk;
    }
    default:
      return eNotApplicable;
  }
}

KvResult KvDbPolyline::areaOf(double& area) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  const int32_t count = impl->vertexCount();
  area = 0.0;
  if (count < 2) return eOk;
  // The area is taken as of the closed outline, whatever the closed flag says.
  auto kindOf = [&](int32_t j) {
    const int32_t n = j + 1 == count ? 0 : j + 1;
    if (impl->points_[j].isEqualTo(impl->points_[n])) return coincidentVertices;
    return std::fabs(impl->bulgeAt(j)) > 1e-10 ? arcSegment : lineSegment;
  };
  int32_t k = 0;
  while (k < count && kindOf(k) == coincidentVertices)
    ++k;
  if (k == count) return eOk;
  const KvGePoint2d& pk = impl->points_[k];
  double sum = 0.0;
  if (kindOf(k) == arcSegment)
    sum += kvdbBulgeSegmentArea(pk, impl->points_[endVertex(impl, k)], impl->bulgeAt(k));
  for (int32_t j = k + 1; j < count; ++j) {
    const SegmentKind kind = kindOf(j);
    if (kind != lineSegment && kind != arcSegment) continue;
    const KvGePoint2d& pj = impl->points_[j];
    const KvGePoint2d& pn = impl->points_[j + 1 == count ? 0 : j + 1];
    if (kind == arcSegment) sum += kvdbBulgeSegmentArea(pj, pn, impl->bulgeAt(j));
    sum += 0.5 * (pj - pk).crossProduct(pn - pk);
  }
  area = std::fabs(sum);
  return eOk;
}

KvResult KvDbPolyline::reverseDirection() {
  requireOpenForWrite();
  KvDbPolylineImpl* impl = polylineOf(this);
  const int32_t count = impl->vertexCount();
  if (count == 0) return eOk;
  // Side arrays in use are first brought to full length, so that entries move with their
  // segments.
  if (!impl->bulges_.isEmpty()) impl->bulges_.resize(count, 0.0);
  if (!impl->widths_.isEmpty())
    impl->widths_.resize(count, {impl->constantWidth_, impl->constantWidth_});
  if (!impl->ids_.isEmpty()) impl->ids_.resize(count, 0);
  const int32_t last = count - 1;
  if (!impl->bulges_.isEmpty()) {
    double* b = impl->bulges_.writableData();
    std::reverse(b, b + last);
    for (int32_t i = 0; i < last; ++i)
      b[i] = -b[i];
    if (impl->closed_) b[last] = -b[last];
  }
  if (!impl->widths_.isEmpty()) {
    KvDbPolylineWidths* w = impl->widths_.writableData();
    std::reverse(w, w + last);
    for (int32_t i = 0; i < last; ++i)
      std::swap(w[i].start, w[i].end);
    if (impl->closed_) std::swap(w[last].start, w[last].end);
  }
  KvGePoint2d* p = impl->points_.writableData();
  std::reverse(p, p + count);
  if (!impl->ids_.isEmpty()) {
    int32_t* ids = impl->ids_.writableData();
    std::reverse(ids, ids + count);
  }
  return eOk;
}

bool KvDbPolyline::onSegmentAt(uint32_t index, const KvGePoint2d& point, double& param) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  const uint32_t count = uint32_t(impl->vertexCount());
  if (index >= (impl->closed_ ? count + 1 : count)) return false;
  param = 0.0;
  const double tolerance = kvgeDefaultTolerance.equalPoint;
  const int32_t i = int32_t(index);
  switch (segmentKindAt(index)) {
    case lineSegment: {
      const KvGePoint2d& a = impl->points_[i];
      const KvGePoint2d& b = impl->points_[endVertex(impl, i)];
      const KvGeVector2d d = b - a;
      const double length = d.length();
      const double along = d.dotProduct(point - a) / length;
      if (along < -tolerance || along > length + tolerance) return false;
      if (std::fabs(d.crossProduct(point - a)) / length > tolerance) return false;
      param = i + std::clamp(along / length, 0.0, 1.0);
      return true;
    }
    case arcSegment: {
      double f = 0.0;
      if (!BulgeArc(impl->points_[i], impl->points_[endVertex(impl, i)], impl->bulgeAt(i))
               .fractionOf(point, tolerance, f))
        return false;
      param = i + f;
      return true;
    }
    default:
      return false;
  }
}

KvResult KvDbPolyline::transformBy(const KvGeMatrix3d& matrix) {
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  requireOpenForWrite();
  KvDbPolylineImpl* impl = polylineOf(this);
  const KvGeVector3d oldNormal = impl->normal_;
  impl->KvDb2dEntityImpl::transformPlanarPart(matrix);
  const KvGeMatrix3d t = KvGeMatrix3d::wcsToOcsMatrix(impl->normal_) * matrix *
                         KvGeMatrix3d::ocsToWcsMatrix(oldNormal);
  double elevation = 0.0;
  const int32_t count = impl->vertexCount();
  if (count > 0) {
    KvGePoint2d* points = impl->points_.writableData();
    for (int32_t i = 0; i < count; ++i) {
      const KvGePoint3d moved = t * KvGePoint3d(points[i].x, points[i].y, impl->elevation_);
      points[i] = KvGePoint2d(moved.x, moved.y);
      elevation = moved.z;
    }
  }
  impl->elevation_ = elevation;
  const double scale = matrix.largestAxisScale();
  impl->constantWidth_ *= scale;
  for (int32_t i = 0; i < impl->widths_.length(); ++i) {
    KvDbPolylineWidths& w = impl->widths_.writableAt(i);
    w.start *= scale;
    w.end *= scale;
  }
  const KvGeVector3d x = KvGeMatrix3d::transformVector(t, KvGeVector3d(1.0, 0.0, 0.0));
  const KvGeVector3d y = KvGeMatrix3d::transformVector(t, KvGeVector3d(0.0, 1.0, 0.0));
  if (x.x * y.y - x.y * y.x < 0.0)
    for (int32_t i = 0; i < impl->bulges_.length(); ++i)
      impl->bulges_.writableAt(i) = -impl->bulges_[i];
  transformXData(matrix);
  return eOk;
}

KvResult KvDbPolyline::planeOf(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  planarity = 1;
  KvGePoint3d origin;
  if (pointOfStart(origin) != eOk)
    origin = kvdbOcsToWcs(KvGePoint3d(0.0, 0.0, impl->elevation_), impl->normal_);
  plane.set(origin, impl->normal_);
  return eOk;
}

KvResult KvDbPolyline::explode(KvArray<KvSmartPtr<KvDbEntity>>& entities) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  const int32_t count = impl->vertexCount();
  if (count == 0) return eDegenerateGeometry;
  auto finish = [&](KvDbEntity* made) {
    made->copyPropertiesFrom(this, true);
    entities.pushBack(KvSmartPtr<KvDbEntity>(made));
  };
  for (int32_t i = 0;; ++i) {
    int32_t j = i + 1;
    if (j == count) {
      if (impl->closed_ && count > 1)
        j = 0;
      else if (count == 1)
        j = 0;
      else
        break;
    }
    const KvGePoint2d& a = impl->points_[i];
    const KvGePoint2d& b = impl->points_[j];
    const double bulge = impl->bulgeAt(i);
    if (std::fabs(bulge) < 1e-6 || 0.5 * a.distanceTo(b) <= kvgeDefaultTolerance.equalPoint) {
      const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
      line->putNormal(impl->normal_);
      line->putStartPoint(toWorld(impl, a));
      line->putEndPoint(toWorld(impl, b));
      line->putThickness(impl->thickness_);
      finish(line.get());
    } else {
      const BulgeArc arc(a, b, bulge);
      const KvSmartPtr<KvDbArc> made = KvDbArc::createInstance();
      made->putNormal(impl->normal_);
      made->putCenter(toWorld(impl, arc.center));
      made->putRadius(arc.radius);
      const double angleA = std::atan2(a.y - arc.center.y, a.x - arc.center.x);
      const double angleB = std::atan2(b.y - arc.center.y, b.x - arc.center.x);
      // The arc entity runs counter-clockwise: a clockwise segment runs from its end.
      made->putStartAngle(arc.clockwise() ? angleB : angleA);
      made->putEndAngle(arc.clockwise() ? angleA : angleB);
      made->putThickness(impl->thickness_);
      finish(made.get());
    }
    if (j == 0) break;
  }
  return eOk;
}

KvResult KvDbPolyline::explodeThroughGraphics(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  KvGiDrawObjectForExplodePolylineGeometry engine;
  return engine.collectEntities(this, pieces);
}

KvResult KvDbPolyline::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  KvArray<KvSmartPtr<KvDbEntity>> entities;
  const KvResult result = explode(entities);
  if (result != eOk) return result;
  for (int32_t i = 0; i < entities.length(); ++i)
    pieces.pushBack(KvDbObjectPtr(entities[i].get()));
  return eOk;
}

// --- geometry curves ----------------------------------------------------------------------------

KvResult KvDbPolyline::toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  const int32_t count = impl->vertexCount();
  const bool toWorldNeeded = !kvdbIsWorldNormal(impl->normal_);
  const KvGeMatrix3d ecs =
      toWorldNeeded ? KvGeMatrix3d::ocsToWcsMatrix(impl->normal_) : KvGeMatrix3d::kIdentity;
  KvGeCurve3dList segments;
  const double z = impl->elevation_;
  auto add = [&](int32_t from, const KvGePoint2d& a, const KvGePoint2d& b) {
    const double bulge = impl->bulgeAt(from);
    std::shared_ptr<KvGeCurve3d> made;
    if (std::fabs(bulge) > 1e-10) {
      const KvGeCircArc2d flat(a, b, bulge);
      const KvGePoint2d c = flat.center();
      const KvGeVector2d r = flat.refVec();
      // Angles about -Z run clockwise in the plane, so the reference direction's angle is
      // measured that way for a clockwise arc.
      double angle = std::atan2(bulge > 0.0 ? r.y : -r.y, r.x);
      if (angle < 0.0) angle += kTwoPi;
      made = std::make_shared<KvGeCircArc3d>(
          KvGePoint3d(c.x, c.y, z), KvGeVector3d(0.0, 0.0, bulge > 0.0 ? 1.0 : -1.0),
          KvGeVector3d(1.0, 0.0, 0.0), flat.radius(), angle + flat.startAngle(),
          angle + flat.endAngle());
    } else {
      made = std::make_shared<KvGeLineSeg3d>(KvGePoint3d(a.x, a.y, z), KvGePoint3d(b.x, b.y, z));
    }
    if (toWorldNeeded) made->transformBy(ecs);
    segments.push_back(std::move(made));
  };
  const int32_t steps = impl->closed_ ? count + 1 : count;
  for (int32_t k = 1; k < steps; ++k) {
    const KvGePoint2d& previous = impl->points_[k - 1];
    const KvGePoint2d& here = impl->points_[k == count ? 0 : k];
    if (!here.isEqualTo(previous)) add(k - 1, previous, here);
  }
  if (segments.empty()) return eDegenerateGeometry;
  curve = std::make_unique<KvGeCompositeCurve3d>(segments);
  return eOk;
}

KvResult KvDbPolyline::fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d*,
                                   const KvGeTolerance& tol) {
  requireOpenForWrite();
  KvGePlane plane;
  if (!curve.liesInPlane(plane, tol)) return eNonPlanarEntity;
  clearVertices(false, 0);
  if (curve.kind() == kPolyline3d) return eNotImplementedYet;
  if (curve.kind() != kCompositeCrv3d) return eWrongObjectType;
  const KvGeVector3d planeNormal = plane.unitNormal();
  const KvGeCurve3dList& parts = static_cast<const KvGeCompositeCurve3d&>(curve).curveList();

  const KvGeVector3d up(0.0, 0.0, 1.0);
  auto sameWay = [](const KvGeVector3d& a, const KvGeVector3d& b) {
    KvGe::ErrorCondition status = KvGe::kOk;
    return a.sameDirectionWithin(b, kvgeDefaultTolerance, status);
  };
  // Whether the curve is taken the other way round, decided by its first component.
  bool reversed = false;
  if (!parts.empty() && parts[0]) {
    const KvGeCurve3d* first = parts[0].get();
    KvGeVector3d decides = planeNormal;
    if (first->kind() == kCircArc3d) {
      decides = static_cast<const KvGeCircArc3d*>(first)->normal();
    } else if (first->kind() == kPolyline3d) {
      KvGePlane own;
      if (first->liesInPlane(own, tol)) decides = own.unitNormal();
    }
    reversed = !sameWay(decides, up);
  }

  struct Collected {
    KvGePoint3d at;
    double bulge;
  };
  std::vector<Collected> points;
  for (size_t c = 0; c < parts.size(); ++c) {
    const KvGeCurve3d* part = parts[c].get();
    if (!part) return eIllegalEntityType;
    switch (part->kind()) {
      case kPolyline3d: {
        const auto& polyline = static_cast<const KvGePolyline3d&>(*part);
        for (int32_t i = c > 0 ? 1 : 0; i < polyline.numFitPoints(); ++i)
          points.push_back({polyline.vertexAtIndex(i), 0.0});
        break;
      }
      case kLineSeg3d: {
        const auto& segment = static_cast<const KvGeLineSeg3d&>(*part);
        if (c == 0) points.push_back({segment.startPoint(), 0.0});
        points.push_back({segment.endPoint(), 0.0});
        break;
      }
      case kCircArc3d: {
        const auto& arc = static_cast<const KvGeCircArc3d&>(*part);
        double bulge = std::tan((arc.endAng() - arc.startAng()) / 4.0);
        const bool along = sameWay(arc.normal(), planeNormal);
        if (reversed == along) bulge = -bulge;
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
      default:
        return eIllegalEntityType;
    }
  }
  const double length = planeNormal.length();
  if (!(length > kvgeDefaultTolerance.equalPoint)) throw KvError(eInvalidInput);
  const KvGeVector3d unit = planeNormal * (1.0 / length);
  const KvGeMatrix3d toOcs = KvGeMatrix3d::wcsToOcsMatrix(unit);
  KvDbPolylineImpl* impl = polylineOf(this);
  double elevation = 0.0;
  for (size_t i = 0; i < points.size(); ++i) {
    const KvGePoint3d p = toOcs * plane.closestPointTo(points[i].at);
    if (i == 0) elevation = p.z;
    impl->addVertexAt(impl->vertexCount(), KvGePoint2d(reversed ? -p.x : p.x, p.y),
                      points[i].bulge, -1.0, -1.0, 0);
  }
  impl->setNormalChecked(reversed ? -unit : unit);
  impl->elevation_ = reversed ? -elevation : elevation;
  return eOk;
}

KvResult KvDbPolyline::copyTransformed(const KvGeMatrix3d& matrix,
                                       KvSmartPtr<KvDbEntity>& copy) const {
  if (!matrix.isUniformOrthogonal()) {
    copy = KvSmartPtr<KvDbEntity>();
    return eExplodeBeforeTransform;
  }
  return KvDbCurve::copyTransformed(matrix, copy);
}

// --- subentities --------------------------------------------------------------------------------

namespace {

constexpr int32_t kEdgeKind = 2;
constexpr int32_t kVertexKind = 3;

bool namesVertex(const KvDbPolylineImpl* impl, int32_t type, intptr_t index) {
  if (type != kEdgeKind && type != kVertexKind) return false;
  return index >= 1 && index <= intptr_t(impl->vertexCount());
}

}  // namespace

KvResult KvDbPolyline::subentPathsAtMarkerDefault(int32_t type, intptr_t marker,
                                                  const KvGePoint3d&, const KvGeMatrix3d&,
                                                  KvArray<KvDbFullSubentPath>& paths,
                                                  const KvArray<KvDbObjectId>*) const {
  requireOpenForRead();
  if (!namesVertex(polylineOf(this), type, marker)) return eInvalidInput;
  KvDbFullSubentPath path;
  path.objectIds.pushBack(id());
  path.subentId.type = type;
  path.subentId.index = marker;
  paths.pushBack(path);
  return eOk;
}

KvResult KvDbPolyline::markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                                  KvArray<intptr_t>& markers) const {
  requireOpenForRead();
  if (!namesVertex(polylineOf(this), path.subentId.type, path.subentId.index))
    return eInvalidInput;
  markers.pushBack(path.subentId.index);
  return eOk;
}

KvSmartPtr<KvDbEntity> KvDbPolyline::subentObjectDefault(const KvDbFullSubentPath& path) const {
  requireOpenForRead();
  const KvDbPolylineImpl* impl = polylineOf(this);
  const intptr_t m = path.subentId.index;
  if (path.subentId.type != kEdgeKind || m > intptr_t(impl->vertexCount())) return nullptr;
  if (m < 1) throw KvError_InvalidIndex();
  const uint32_t segment = uint32_t(m - 1);
  KvSmartPtr<KvDbEntity> made;
  if (int32_t(segment) < impl->bulges_.length() &&
      std::fabs(impl->bulges_[int32_t(segment)]) > 1e-10) {
    KvGeCircArc3d arc;
    fetchArcSegment3dAt(segment, arc);
    const KvSmartPtr<KvDbArc> piece = KvDbArc::createInstance();
    piece->copyPropertiesFrom(this, true);
    // The arc entity measures its angles in the OCS of its normal, counter-clockwise about it,
    // which is the 3D arc's sense.
    const KvGeVector3d normal = arc.normal();
    KvGePoint3d start, end;
    arc.pointAtStart(start);
    arc.pointAtEnd(end);
    const KvGePoint3d centre = kvdbWcsToOcs(arc.center(), normal);
    const KvGePoint3d a = kvdbWcsToOcs(start, normal), b = kvdbWcsToOcs(end, normal);
    piece->putNormal(normal);
    piece->putCenter(arc.center());
    piece->putRadius(arc.radius());
    piece->putStartAngle(std::atan2(a.y - centre.y, a.x - centre.x));
    piece->putEndAngle(std::atan2(b.y - centre.y, b.x - centre.x));
    made = piece;
  } else {
    KvGeLineSeg3d line;
    fetchLineSegment3dAt(segment, line);
    const KvSmartPtr<KvDbLine> piece = KvDbLine::createInstance();
    piece->copyPropertiesFrom(this, true);
    piece->putNormal(impl->normal_);
    piece->putStartPoint(line.startPoint());
    piece->putEndPoint(line.endPoint());
    made = piece;
  }
  return made;
}
