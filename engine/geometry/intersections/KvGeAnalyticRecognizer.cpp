#include "KvGeAnalyticRecognizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeDenseLinearAlgebra.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeRuled.h"
#include "KvGeSampling.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kKnotGap = 1e-12;
// Spans of the knot list are sampled at degree + 2 values each; a knot vector longer than this
// (far beyond any real drawing) is sampled at its distinct knots only.
constexpr int32_t kMaxNurbsSamples = 1 << 20;

// False for a vector too short to have a direction, or one that is not finite.
bool makeUnit(KvGeVector3d& v) {
  const double length = v.normalizeGetLength(1e-300);
  return length > 0.0 && std::isfinite(length);
}

// The values at which a NURBS is sampled in one direction: the list [lower, inner knots more than
// 1e-12 apart, upper], and per span of it degree + 2 values from its start to its end. Steps 1 to
// d + 2 of a (d + 1)th of the span would skip the lower bound and put the last sample a step past
// the upper one, outside the box or interval being tested.
KvArray<double> nurbsSamples(const KvGeKnotSequence& knots, int32_t degree, double lower,
                             double upper) {
  KvArray<double> list;
  list.append(lower);
  for (int32_t i = 0; i < knots.length(); ++i) {
    const double k = knots[i];
    if (k > list.last() + kKnotGap && k < upper - kKnotGap) list.append(k);
  }
  list.append(upper);
  const int32_t steps = std::max(degree, 0) + 1;
  KvArray<double> samples;
  const bool dense = int64_t(list.length()) * (steps + 1) <= kMaxNurbsSamples;
  for (int32_t s = 0; s + 1 < list.length(); ++s) {
    const double t0 = list[s];
    const double t1 = list[s + 1];
    if (!dense) {
      samples.append(t0);
      continue;
    }
    for (int32_t j = 0; j <= steps; ++j) samples.append(t0 + j * (t1 - t0) / steps);
  }
  if (!dense) samples.append(upper);
  return samples;
}

// The centre and the normal of the circle through a, b and c, oriented so that a, b, c follow
// each other counter-clockwise about it; false for points on one line.
bool circleThrough(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                   KvGePoint3d& center, KvGeVector3d& normal) {
  const KvGeVector3d u = b - a;
  const KvGeVector3d v = c - a;
  const KvGeVector3d n = u.cross(v);
  const double nn = n.dotProduct(n);
  const double uu = u.dotProduct(u);
  const double vv = v.dotProduct(v);
  if (!(nn > 1e-24 * uu * vv) || !std::isfinite(nn)) return false;
  center = a + (v.cross(n) * uu + n.cross(u) * vv) * (1.0 / (2.0 * nn));
  normal = n;
  return makeUnit(normal);
}

// The circular arc that a curve traces between lower and upper, when every sample lies within
// tol of it. The candidate circle passes through the curve's points at a third and two thirds of
// the interval and its start: three points that stay apart on any arc up to a whole circle, and
// whose order gives the sense of travel. The arc starts at the curve's start (angle 0) and ends at
// its end, a whole turn when the two meet. A curve that does not go round monotonically but keeps
// to the arc is the arc all the same: its points are the arc's.
std::unique_ptr<KvGeCurve3d> arcThroughSamples(const KvGeCurve3d& curve, double lower, double upper,
                                               const KvGePoint3d& p0, const KvGePoint3d& p1,
                                               const KvArray<KvGePoint3d>& samples, double tol) {
  const double span = upper - lower;
  const KvGePoint3d pa = curve.evalPoint(lower + span / 3.0);
  const KvGePoint3d pb = curve.evalPoint(lower + 2.0 * span / 3.0);
  KvGePoint3d center;
  KvGeVector3d normal;
  if (!circleThrough(p0, pa, pb, center, normal)) return nullptr;
  KvGeVector3d reference = p0 - center;
  const double radius = reference.length();
  if (!(radius > tol) || !std::isfinite(radius)) return nullptr;
  reference = reference * (1.0 / radius);
  const KvGeVector3d side = normal.cross(reference);
  // The angle of a point about the normal from the start, in [0, 2 pi).
  const auto angleOf = [&](const KvGePoint3d& p) {
    const KvGeVector3d w = p - center;
    const double a = std::atan2(w.dotProduct(side), w.dotProduct(reference));
    return a < 0.0 ? a + 2.0 * kPi : a;
  };
  const bool closed = p0.distanceTo(p1) <= tol;
  const double sweep = closed ? 2.0 * kPi : angleOf(p1);
  if (!(sweep > 0.0)) return nullptr;
  const KvGePoint3d end =
      closed ? p0 : center + (reference * std::cos(sweep) + side * std::sin(sweep)) * radius;
  // Angles within this of an end are at that end: the distance test then decides.
  const double slack = tol / radius;
  for (const KvGePoint3d& p : samples) {
    const KvGeVector3d w = p - center;
    const double height = w.dotProduct(normal);
    const KvGeVector3d inPlane = w - normal * height;
    const double a = angleOf(p);
    double distance = 0.0;
    if (a <= sweep + slack || a >= 2.0 * kPi - slack) {
      distance = std::hypot(height, inPlane.length() - radius);
    } else {
      distance = std::min(p.distanceTo(p0), p.distanceTo(end));
    }
    if (!(distance <= tol)) return nullptr;
  }
  return std::make_unique<KvGeCircArc3d>(center, normal, reference, radius, 0.0, sweep);
}

// The box with each missing side from the envelope, else at -1000 / 1000.
KvGeUvBox filledBox(const KvGeSurface& surface, const KvGeUvBox* requested) {
  KvGeUvBox own;
  surface.getEnvelope(own);
  const KvGeUvBox asked = requested ? *requested : own;
  KvGeUvBox box;
  const KvGeParamInterval* parts[2][2] = {{&asked.u, &own.u}, {&asked.v, &own.v}};
  KvGeParamInterval* out[2] = {&box.u, &box.v};
  for (int d = 0; d < 2; ++d) {
    const KvGeParamInterval& a = *parts[d][0];
    const KvGeParamInterval& o = *parts[d][1];
    const double lower = a.boundedBelow ? a.lowerBound : (o.boundedBelow ? o.lowerBound : -1000.0);
    const double upper = a.boundedAbove ? a.upperBound : (o.boundedAbove ? o.upperBound : 1000.0);
    out[d]->set(lower, upper);
  }
  return box;
}

// The uv points at which a surface is checked.
KvArray<KvGePoint2d> surfaceSamples(const KvGeSurface& surface, const KvGeUvBox& box,
                                    int32_t count) {
  if (surface.kind() == kNurbSurface) {
    const auto& nurbs = static_cast<const KvGeNurbSurface&>(surface);
    KvGeKnotSequence knotsU(1e-12), knotsV(1e-12);
    nurbs.getKnotsInU(knotsU);
    nurbs.getKnotsInV(knotsV);
    const KvArray<double> us =
        nurbsSamples(knotsU, nurbs.degreeInU(), box.u.lowerBound, box.u.upperBound);
    const KvArray<double> vs =
        nurbsSamples(knotsV, nurbs.degreeInV(), box.v.lowerBound, box.v.upperBound);
    KvArray<KvGePoint2d> uvs;
    uvs.reserve(us.length() * vs.length());
    for (const double u : us)
      for (const double v : vs) uvs.append(KvGePoint2d(u, v));
    return uvs;
  }
  // At least the corners, whatever the sample count asks.
  const int32_t n = std::max(count, 2);
  return kvgeSampleUvGrid(box, box, n, n);
}

// Every sample of the surface within tol of the candidate. A point that is not finite lies on
// nothing.
bool samplesLieOn(const KvArray<KvGePoint3d>& points, const KvGeSurface& candidate, double tol) {
  if (candidate.kind() == kPlane) {
    const auto& plane = static_cast<const KvGePlane&>(candidate);
    const KvGePoint3d origin = plane.originPoint();
    const KvGeVector3d normal = plane.unitNormal();
    for (const KvGePoint3d& p : points) {
      if (!(std::fabs((p - origin).dotProduct(normal)) <= tol)) return false;
    }
    return true;
  }
  for (const KvGePoint3d& p : points) {
    // The candidate's own closest-point query stands for the kernel's point inversion.
    if (!(p.distanceTo(candidate.closestPointTo(p)) <= tol)) return false;
  }
  return true;
}

class SurfaceRecognition {
 public:
  SurfaceRecognition(const KvGeSurface& surface, const KvGeUvBox& box, const KvGeAnalyticRecognizer& r)
      : surface_(surface), box_(box), tol_(r.tolerance.equalPoint), count_(r.sampleCount) {}

  std::unique_ptr<KvGeSurface> revolved() const;
  std::unique_ptr<KvGeSurface> ruled() const;
  std::unique_ptr<KvGeSurface> sampleTest() const;

 private:
  const KvArray<KvGePoint3d>& points() const {
    if (!sampled_) {
      points_ = kvgeEvalSurfacePoints(&surface_, surfaceSamples(surface_, box_, count_));
      sampled_ = true;
    }
    return points_;
  }
  std::unique_ptr<KvGeSurface> checked(std::unique_ptr<KvGeSurface> candidate) const {
    if (candidate && samplesLieOn(points(), *candidate, tol_)) return candidate;
    return nullptr;
  }
  std::unique_ptr<KvGeSurface> revolvedArc(const KvGeCircArc3d& arc, const KvGePoint3d& origin,
                                           const KvGeVector3d& axis,
                                           const KvGeVector3d& ref) const;
  std::unique_ptr<KvGeSurface> revolvedLine(const KvGeCurve3d& line, const KvGePoint3d& origin,
                                            const KvGeVector3d& axis,
                                            const KvGeVector3d& ref) const;

  const KvGeSurface& surface_;
  const KvGeUvBox box_;
  const double tol_;
  const int32_t count_;
  mutable KvArray<KvGePoint3d> points_;
  mutable bool sampled_ = false;
};

std::unique_ptr<KvGeSurface> SurfaceRecognition::revolvedArc(const KvGeCircArc3d& arc,
                                                             const KvGePoint3d& origin,
                                                             const KvGeVector3d& axis,
                                                             const KvGeVector3d& ref) const {
  // A meridian lies in the profile plane y = 0: the arc's normal is the y axis.
  const KvGeVector3d n = arc.normal();
  if (!(std::fabs(n.x) <= 1e-10 && std::fabs(n.z) <= 1e-10)) return nullptr;
  const KvGePoint3d c = arc.center();
  const double r = arc.radius();
  // The tube (or latitude) angle runs from the radial x towards the axial z, which is about -y.
  const double sense = n.y < 0.0 ? 1.0 : -1.0;
  // The angles come from where the arc starts, not from the profile's own parameter range: that
  // range is the latitude only for an arc that starts on the equator and turns towards +z.
  const KvGePoint3d start = arc.evalPoint(box_.u.lowerBound);
  const double a0 = std::atan2(start.z - c.z, start.x - c.x);
  const double a1 = a0 + sense * (box_.u.upperBound - box_.u.lowerBound);
  double lo = std::min(a0, a1);
  double hi = std::max(a0, a1);
  const KvGePoint3d centre = origin + axis * c.z;
  if (std::fabs(c.x) < tol_) {
    // Latitudes: the arc must stay on the axis' positive side, else it covers points twice.
    if (lo < -kPi / 2 - 1e-9 || hi > kPi / 2 + 1e-9) return nullptr;
    lo = std::max(lo, -kPi / 2);
    hi = std::min(hi, kPi / 2);
    return checked(std::make_unique<KvGeSphere>(r, centre, axis, ref, lo, hi, box_.v.lowerBound,
                                                box_.v.upperBound));
  }
  if (c.x < 0.0 || hi - lo > 2 * kPi + 1e-9) return nullptr;
  return checked(std::make_unique<KvGeTorus>(c.x, r, centre, axis, ref, lo, hi,
                                             box_.v.lowerBound, box_.v.upperBound));
}

std::unique_ptr<KvGeSurface> SurfaceRecognition::revolvedLine(const KvGeCurve3d& line,
                                                              const KvGePoint3d& origin,
                                                              const KvGeVector3d& axis,
                                                              const KvGeVector3d& ref) const {
  // The profile is evaluated at the ends of the box, never at parameter 0: a line through the
  // axis there has no radius to divide by.
  const KvGePoint3d p0 = line.evalPoint(box_.u.lowerBound);
  const KvGePoint3d p1 = line.evalPoint(box_.u.upperBound);
  KvGeVector3d d = p1 - p0;
  if (!makeUnit(d)) return nullptr;
  // A profile on the negative side of the axis sweeps the same points as its mirror image with
  // the reference direction reversed; one crossing the axis sweeps two nappes, no one cone.
  double sign = 1.0;
  if (p0.x < -tol_ || p1.x < -tol_) {
    if (p0.x > tol_ || p1.x > tol_) return nullptr;
    sign = -1.0;
  }
  const KvGeVector3d radial = ref * sign;
  const double x0 = sign * p0.x;
  const double x1 = sign * p1.x;
  const double dx = sign * d.x;
  if (std::fabs(dx) <= tol_ && std::fabs(d.y) <= tol_) {
    const double radius = (x0 + x1) / 2;
    if (!(radius > tol_)) return nullptr;
    const KvGeParamInterval height(std::min(p0.z, p1.z), std::max(p0.z, p1.z));
    return checked(std::make_unique<KvGeCylinder>(radius, origin, axis, radial, height,
                                                  box_.v.lowerBound, box_.v.upperBound));
  }
  // The base circle at the end farther from the axis, the generator pointing up the axis.
  const bool firstIsBase = x0 >= x1;
  const double baseRadius = firstIsBase ? x0 : x1;
  const double baseZ = firstIsBase ? p0.z : p1.z;
  if (!(baseRadius > tol_)) return nullptr;
  double c = d.z;
  double s = dx;
  if (c < 0.0) {
    c = -c;
    s = -s;
  }
  // A radial line sweeps a flat ring, which the sample test takes as a plane.
  if (!(c > tol_)) return nullptr;
  const double h0 = p0.z - baseZ;
  const double h1 = p1.z - baseZ;
  const KvGeParamInterval height(std::min(h0, h1), std::max(h0, h1));
  return checked(std::make_unique<KvGeCone>(c, s, origin + axis * baseZ, baseRadius, axis,
                                            radial, height, box_.v.lowerBound,
                                            box_.v.upperBound));
}

std::unique_ptr<KvGeSurface> SurfaceRecognition::revolved() const {
  const auto& surface = static_cast<const KvGeRevolvedSurface&>(surface_);
  const KvGeCurve3d* profile = surface.profile();
  if (!profile) return nullptr;
  KvGeVector3d axis = surface.axis();
  if (!makeUnit(axis)) return nullptr;
  KvGeVector3d ref = surface.ref();
  ref = ref - axis * ref.dotProduct(axis);
  if (!makeUnit(ref)) return nullptr;
  const KvGePoint3d origin = surface.base();
  switch (profile->kind()) {
    case kCircArc3d:
      return revolvedArc(static_cast<const KvGeCircArc3d&>(*profile), origin, axis, ref);
    case kLine3d:
    case kLineSeg3d:
      return revolvedLine(*profile, origin, axis, ref);
    default:
      return nullptr;
  }
}

// A rail that is a circle: its centre, normal, start point and angular span per unit of the
// ruled surface's u.
struct CircularRail {
  KvGePoint3d centre;
  KvGeVector3d normal;
  KvGePoint3d start;
  double span = 0.0;
};

// 1 circular, 0 another kind, -1 an elliptical arc that is no circle (no recognition at all).
int32_t circularRail(const KvGeCurve3d& rail, double tol, CircularRail& out) {
  KvGeParamInterval interval;
  rail.getInterval(interval);
  if (!interval.isBounded()) return 0;
  if (rail.kind() == kCircArc3d) {
    const auto& arc = static_cast<const KvGeCircArc3d&>(rail);
    out = {arc.center(), arc.normal(), rail.evalPoint(interval.lowerBound),
           interval.upperBound - interval.lowerBound};
    return 1;
  }
  if (rail.kind() == kEllipArc3d) {
    const auto& arc = static_cast<const KvGeEllipArc3d&>(rail);
    if (!(std::fabs(arc.minorRadius() - arc.majorRadius()) < tol)) return -1;
    out = {arc.center(), arc.normal(), rail.evalPoint(interval.lowerBound),
           interval.upperBound - interval.lowerBound};
    return 1;
  }
  return 0;
}

std::unique_ptr<KvGeSurface> SurfaceRecognition::ruled() const {
  const auto& surface = static_cast<const KvGeRuled&>(surface_);
  const KvGeCurve3d* rails[2] = {nullptr, nullptr};
  if (surface.getCurve(0, rails[0]) != eOk || surface.getCurve(1, rails[1]) != eOk || !rails[0] ||
      !rails[1])
    return sampleTest();
  CircularRail circles[2];
  const int32_t kinds[2] = {circularRail(*rails[0], tol_, circles[0]),
                            circularRail(*rails[1], tol_, circles[1])};
  if (kinds[0] < 0 || kinds[1] < 0) return nullptr;
  if (kinds[0] == 1 && kinds[1] == 1) {
    // Rails run along u over [0, 1] of their intervals; v runs from rail 0 to rail 1. The start
    // points are not tested by D . (P0 - C0), which is positive on every cone that widens from
    // rail 0 to rail 1: the samples of the candidate decide instead.
    const CircularRail& c0 = circles[0];
    const CircularRail& c1 = circles[1];
    KvGeVector3d e = c1.centre - c0.centre;
    const double distance = e.length();
    KvGeVector3d x = c0.start - c0.centre;
    const double r0 = x.length();
    const double r1 = c1.start.distanceTo(c1.centre);
    KvGeVector3d d = c1.start - c0.start;
    if (makeUnit(e) && makeUnit(x) && makeUnit(d) && r0 > tol_) {
      const double turn = c0.normal.dotProduct(e) >= 0.0 ? 1.0 : -1.0;
      const double a0 = turn * box_.u.lowerBound * c0.span;
      const double a1 = turn * box_.u.upperBound * c0.span;
      const KvGeParamInterval height(box_.v.lowerBound * distance, box_.v.upperBound * distance);
      KvGe::ErrorCondition status = KvGe::kOk;
      std::unique_ptr<KvGeSurface> candidate;
      if (e.parallelWithin(d, kvgeDefaultTolerance, status)) {
        candidate = std::make_unique<KvGeCylinder>(r0, c0.centre, e, x, height, std::min(a0, a1),
                                                   std::max(a0, a1));
      } else {
        const double cosine = e.dotProduct(d);
        const double sine = std::sqrt(std::max(0.0, 1.0 - cosine * cosine)) * (r1 < r0 ? -1 : 1);
        if (cosine > tol_)
          candidate = std::make_unique<KvGeCone>(cosine, sine, c0.centre, r0, e, x, height,
                                                 std::min(a0, a1), std::max(a0, a1));
      }
      if (auto found = checked(std::move(candidate))) return found;
    }
  }
  // The plane through three corners, when the fourth and every sample lie on it.
  const KvGePoint3d q00 = surface_.evalPoint(KvGePoint2d(box_.u.lowerBound, box_.v.lowerBound));
  const KvGePoint3d q10 = surface_.evalPoint(KvGePoint2d(box_.u.upperBound, box_.v.lowerBound));
  const KvGePoint3d q01 = surface_.evalPoint(KvGePoint2d(box_.u.lowerBound, box_.v.upperBound));
  KvGeVector3d normal = (q10 - q00).cross(q01 - q00);
  if (makeUnit(normal)) {
    if (auto found = checked(std::make_unique<KvGePlane>(q00, normal))) return found;
  }
  return sampleTest();
}

std::unique_ptr<KvGeSurface> SurfaceRecognition::sampleTest() const {
  const double u0 = box_.u.lowerBound, u1 = box_.u.upperBound;
  const double v0 = box_.v.lowerBound, v1 = box_.v.upperBound;
  const KvGePoint3d p00 = surface_.evalPoint(KvGePoint2d(u0, v0));
  const KvGePoint3d p01 = surface_.evalPoint(KvGePoint2d(u0, v1));
  const KvGePoint3d p10 = surface_.evalPoint(KvGePoint2d(u1, v0));
  const KvGePoint3d p11 = surface_.evalPoint(KvGePoint2d(u1, v1));
  const double edges[4] = {p00.distanceTo(p01), p10.distanceTo(p11), p00.distanceTo(p10),
                           p01.distanceTo(p11)};
  // A side collapsed to a point (a pole): the surface is not taken for a plane.
  for (const double edge : edges) {
    if (!(edge > tol_)) return nullptr;
  }
  std::unique_ptr<KvGeSurface> candidate;
  if (std::fabs(edges[0] - edges[1]) <= tol_ && std::fabs(edges[2] - edges[3]) <= tol_) {
    KvGeVector3d vAxis = p01 - p00;
    KvGeVector3d uAxis = p10 - p00;
    if (makeUnit(vAxis) && makeUnit(uAxis) &&
        std::fabs(vAxis.dotProduct(uAxis)) <= kvgeDefaultTolerance.equalVector) {
      candidate = std::make_unique<KvGePlane>(p00 - uAxis * u0 - vAxis * v0, vAxis, uAxis);
    }
  }
  if (!candidate) {
    KvGePoint3d origin;
    KvGeVector3d normal;
    if (!kvgeFitPlaneToPoints(points(), origin, normal)) return nullptr;
    candidate = std::make_unique<KvGePlane>(origin, normal);
  }
  return checked(std::move(candidate));
}

}  // namespace

std::unique_ptr<KvGeSurface> KvGeAnalyticRecognizer::recognizeSurface(const KvGeSurface* surface,
                                                                      const KvGeUvBox* uvBox) {
  keepsParameterisation = false;
  if (!surface) return nullptr;
  const int32_t kind = surface->kind();
  if (kvgeIsAnalyticKind(kind)) return nullptr;
  const KvGeUvBox box = filledBox(*surface, uvBox);
  const SurfaceRecognition recognition(*surface, box, *this);
  if (kind == 83) {
    if (auto found = recognition.revolved()) return found;
  } else if (kind == 84) {
    return recognition.ruled();
  }
  return recognition.sampleTest();
}

std::unique_ptr<KvGeCurve3d> KvGeAnalyticRecognizer::recognizeCurve(
    const KvGeCurve3d* curve, const KvGeParamInterval* interval) {
  keepsParameterisation = false;
  if (!curve) return nullptr;
  const int32_t kind = curve->kind();
  if (kvgeIsAnalyticKind(kind)) return nullptr;
  const double tol = tolerance.equalPoint;
  if (kind == kEllipArc3d) {
    const auto& arc = static_cast<const KvGeEllipArc3d&>(*curve);
    if (!(std::fabs(arc.minorRadius() - arc.majorRadius()) <= tol)) return nullptr;
    if (!(std::fabs(arc.majorAxis().dotProduct(arc.minorAxis())) <=
          kvgeDefaultTolerance.equalVector * arc.majorAxis().length() * arc.minorAxis().length()))
      return nullptr;
    keepsParameterisation = true;
    return std::make_unique<KvGeCircArc3d>(arc.center(), arc.normal(), arc.majorAxis(),
                                           (arc.majorRadius() + arc.minorRadius()) / 2,
                                           arc.startAng(), arc.endAng());
  }
  KvGeParamInterval own;
  curve->getInterval(own);
  KvGeParamInterval range = own;
  if (interval && !interval->clipTo(own, range)) return nullptr;
  if (!range.isBounded() || !(range.upperBound > range.lowerBound)) return nullptr;
  const double lower = range.lowerBound;
  const double upper = range.upperBound;
  const KvGePoint3d p0 = curve->evalPoint(lower);
  const KvGePoint3d p1 = curve->evalPoint(upper);
  const KvGeVector3d chord = p1 - p0;
  const double length = chord.length();
  if (!std::isfinite(length)) return nullptr;
  KvArray<double> params;
  if (kind == kNurbCurve3d) {
    const auto& nurbs = static_cast<const KvGeNurbCurve3d&>(*curve);
    params = nurbsSamples(nurbs.knots(), nurbs.degree(), lower, upper);
  } else {
    params = kvgeSampleParams(range, range, std::max(sampleCount, 2));
  }
  KvArray<KvGePoint3d> samples;
  samples.reserve(params.length());
  for (const double t : params) samples.append(curve->evalPoint(t));
  // The arc test needs more: on a span of degree d, w^2 |P - C|^2 - w^2 r^2 is a polynomial of
  // degree 2d, so 2d + 1 points of the span on the circle put the whole span on it (and d + 1
  // in its plane put it in the plane). Fewer could all lie on a circle the span leaves: the
  // four symmetric samples of a quarter parabola do.
  KvArray<KvGePoint3d> arcSamples;
  if (kind == kNurbCurve3d) {
    const auto& nurbs = static_cast<const KvGeNurbCurve3d&>(*curve);
    const KvArray<double> dense =
        nurbsSamples(nurbs.knots(), 2 * std::max(nurbs.degree(), 1) + 2, lower, upper);
    arcSamples.reserve(dense.length());
    for (const double t : dense) arcSamples.append(curve->evalPoint(t));
  } else {
    arcSamples = samples;
  }
  // A curve whose ends meet is no segment but may still be a whole circle.
  if (length > tol) {
    // The distance of each sample from the segment P0 P1, through the unit chord so that a
    // segment of huge coordinates does not overflow.
    const KvGeVector3d along = chord * (1.0 / length);
    bool straight = true;
    for (const KvGePoint3d& p : samples) {
      const KvGeVector3d w = p - p0;
      const double s = std::clamp(w.dotProduct(along), 0.0, length);
      if (!((w - along * s).length() <= tol)) {
        straight = false;
        break;
      }
    }
    if (straight) {
      // The segment that gives P0 at lower and P1 at upper.
      const KvGeVector3d step = chord * (1.0 / (upper - lower));
      auto segment = std::make_unique<KvGeLineSeg3d>(p0 - step * lower, step);
      segment->setInterval(KvGeParamInterval(lower, upper));
      return segment;
    }
  }
  // Beyond the straight test: a curve that traces a circle (a rational NURBS arc) comes back as
  // that arc, so that the intersectors take their closed-form circle paths for it too.
  return arcThroughSamples(*curve, lower, upper, p0, p1, arcSamples, tol);
}

bool kvgeFitPlaneToPoints(const KvArray<KvGePoint3d>& points, KvGePoint3d& origin,
                          KvGeVector3d& normal) {
  KvGePoint3d centroid;
  double covariance[9];
  if (!kvgeCovariance3d(points.data(), points.length(), centroid, covariance)) return false;
  for (const double value : covariance)
    if (!std::isfinite(value)) return false;
  // Largest first: the plane's normal is the direction of least spread.
  double values[3];
  kvgeEigenvaluesSym3x3(covariance, values);
  const double e0 = values[0], e1 = values[1], e2 = values[2];
  const double bound = (e0 + 1.0) * kvgeDefaultTolerance.equalVector;
  if (!(e2 <= bound && e0 > bound && e1 > bound)) return false;
  KvGeVector3d n = kvgeEigenvectorSym3x3(covariance, values, 2);
  if (!makeUnit(n)) return false;
  origin = centroid;
  normal = n;
  return true;
}
