#include "KvGeExactCurveNurbs.h"

#include <cmath>
#include <memory>

#include "KvGeArc2dImpl.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipImpl.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbsByInterpolation.h"
#include "KvGePolyline3dImpl.h"

namespace {

constexpr double kKnotTolerance = 1e-9;

KvGeKnotSequence knotSequence(const KvArray<double>& values) {
  return KvGeKnotSequence(values, kKnotTolerance);
}

}  // namespace

bool kvgeLineSegmentToNurbs(const KvGePoint3d& p0, const KvGePoint3d& p1, KvGeNurbCurve3d*& out,
                            double t0, double t1) {
  KvArray<double> knots{t0, t0, t1, t1};
  KvArray<KvGePoint3d> points{p0, p1};
  out = new KvGeNurbCurve3d(1, knotSequence(knots), points, KvArray<double>(), false);
  return true;
}

bool kvgeLineSegment2dToNurbs(const KvGePoint2d& p0, const KvGePoint2d& p1, KvGeNurbCurve2d*& out,
                              double t0, double t1) {
  KvArray<double> knots{t0, t0, t1, t1};
  KvArray<KvGePoint2d> points{p0, p1};
  out = new KvGeNurbCurve2d(1, knotSequence(knots), points, false);
  return true;
}

KvGePoint3d& kvgeArcMiddleControlPoint(KvGePoint3d& out, const KvGePoint3d& p0,
                                       const KvGePoint3d& p2, const KvGeVector3d& t0,
                                       const KvGeVector3d& t2, const KvGeTolerance& tol) {
  const KvGeVector3d chord = p2 - p0;
  const double length = chord.length();
  if (length > tol.equalVector) {
    const KvGeVector3d d = chord * (1.0 / length);
    // The triangle p0, p2 and the tangents' meeting point, by the law of sines.
    const double s0 = t0.cross(d).length();
    const double s2 = d.cross(t2).length();
    const double den = t2.dotProduct(d) * s0 + s2 * d.dotProduct(t0);
    if (std::fabs(den) > 1e-10) {
      out = p0 + t0 * (s2 * length / den);
      return out;
    }
  }
  out = p0 + chord * 0.5;
  return out;
}

bool kvgeRationalArcDefinition(const KvGePoint3d& center, const KvGeVector3d& x,
                               const KvGeVector3d& y, double a0, double a1, int32_t& degree,
                               KvArray<double>& knots, KvArray<KvGePoint3d>& points,
                               KvArray<double>& weights, bool& closed, const KvGeTolerance& tol,
                               int32_t minPieces) {
  if (a1 < a0) return false;
  const double span = a1 - a0;
  int32_t pieces = span <= 1.5707963267948966  ? 1
                   : span <= 3.141592653589793 ? 2
                   : span <= 4.71238898038469  ? 3
                                               : 4;
  if (minPieces > pieces) pieces = minPieces;
  const double step = span / pieces;
  const double w = std::cos(step / 2.0);
  KvArray<double> k = KvArray<double>::constructWithCapacity(2 * pieces + 4);
  KvArray<KvGePoint3d> p = KvArray<KvGePoint3d>::constructWithCapacity(2 * pieces + 1);
  KvArray<double> ws = KvArray<double>::constructWithCapacity(2 * pieces + 1);
  p.pushBack(center + x * std::cos(a0) + y * std::sin(a0));
  ws.pushBack(1.0);
  KvGeVector3d t0 = x * -std::sin(a0) + y * std::cos(a0);
  double angle = a0;
  for (int32_t i = 1; i <= pieces; ++i) {
    angle += step;
    const KvGePoint3d end = center + x * std::cos(angle) + y * std::sin(angle);
    const KvGeVector3d t2 = x * -std::sin(angle) + y * std::cos(angle);
    KvGePoint3d middle;
    kvgeArcMiddleControlPoint(middle, p[p.length() - 1], end, t0, t2, tol);
    p.pushBack(middle);
    ws.pushBack(w);
    p.pushBack(end);
    ws.pushBack(1.0);
    t0 = t2;
  }
  closed = 2.0 * 3.141592653589793 - tol.equalVector < span;
  // A whole turn ends where it starts; the cosine and sine of the end angle put the last point a
  // rounding away from the first, which on a large circle is farther than the point tolerance
  // and would make the closed curve a seam short of closing.
  if (closed) p.writableAt(p.length() - 1) = p[0];
  for (int c = 0; c < 3; ++c)
    k.pushBack(a0);
  double knot = a0;
  for (int32_t i = 1; i < pieces; ++i) {
    knot += step;
    k.pushBack(knot);
    k.pushBack(knot);
  }
  for (int c = 0; c < 3; ++c)
    k.pushBack(a1);
  degree = 2;
  knots = k;
  points = p;
  weights = ws;
  return true;
}

bool kvgeEllipticArcToNurbs(const KvGePoint3d& center, const KvGeVector3d& x, const KvGeVector3d& y,
                            double a0, double a1, KvGeNurbCurve3d*& out, const KvGeTolerance& tol,
                            bool sameParametrization, int32_t minPieces) {
  if (sameParametrization) {
    const double rx = x.length(), ry = y.length();
    const KvGeEllipArc3d arc(center, x.unitCopy(), y.unitCopy(), rx, ry, a0, a1);
    KvGeParamInterval range;
    range.set(a0, a1);
    range.tolerance = 1e-12;
    out = kvgeCurveToNurbsByInterpolation(&arc, range, tol);
    return true;
  }
  int32_t degree = 0;
  KvArray<double> knots, weights;
  KvArray<KvGePoint3d> points;
  bool closed = false;
  if (!kvgeRationalArcDefinition(center, x, y, a0, a1, degree, knots, points, weights, closed, tol,
                                 minPieces))
    return false;
  out = new KvGeNurbCurve3d(degree, knotSequence(knots), points, weights, closed);
  return true;
}

KvGeNurbCurve3d* kvgeExactCurveToNurbs(const KvGeCurve3d& curve, double l, double u,
                                       const KvGeTolerance& tol) {
  if (!(l < u)) return nullptr;
  KvGeNurbCurve3d* out = nullptr;
  switch (curve.kind()) {
    case kLineSeg3d:
      kvgeLineSegmentToNurbs(curve.evalPoint(l), curve.evalPoint(u), out, l, u);
      return out;
    case kPolyline3d: {
      const auto* polyline = curve.implOfKind<KvGePolyline3dImpl>(kPolyline3d);
      const KvArray<double>& own = polyline->knots().asArray();
      if (own.length() < 2) return nullptr;
      KvArray<double> params{l};
      for (double k : own)
        if (k > l && k < u) params.pushBack(k);
      params.pushBack(u);
      KvArray<KvGePoint3d> points = KvArray<KvGePoint3d>::constructWithCapacity(params.length());
      for (double t : params)
        points.pushBack(curve.evalPoint(t));
      // One knot per point with the ends doubled: the clamped degree-1 form of the list.
      KvArray<double> knots{l};
      knots.insertRange(knots.length(), params.data(), params.data() + params.length());
      knots.pushBack(u);
      return new KvGeNurbCurve3d(1, knotSequence(knots), points, KvArray<double>(), false);
    }
    case kCircArc3d:
    case kEllipArc3d: {
      const EllipImpl* arc = EllipImpl::arcOf(curve);
      KvGeVector3d x, y;
      if (curve.kind() == kCircArc3d) {
        const double r = arc->minorRadius();
        const KvGeVector3d reference = arc->majorAxis().unitCopy();
        x = reference * r;
        y = arc->normal().cross(reference).unitCopy() * r;
      } else {
        x = arc->majorAxis().unitCopy() * arc->majorRadius();
        y = arc->minorAxis().unitCopy() * arc->minorRadius();
      }
      const double shift = arc->paramToAngle();
      if (!kvgeEllipticArcToNurbs(arc->center(), x, y, l + shift, u + shift, out, tol, false))
        return nullptr;
      return out;
    }
    default:
      return nullptr;
  }
}

KvGeNurbCurve2d* kvgeNurbCurve3dTo2d(const KvGeNurbCurve3d* curve) {
  if (curve == nullptr) return nullptr;
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  curve->getDefinition(degree, rational, periodic, knots, points, weights);
  KvArray<KvGePoint2d> flat = KvArray<KvGePoint2d>::constructWithCapacity(points.length());
  for (const KvGePoint3d& p : points)
    flat.pushBack(KvGePoint2d(p.x, p.y));
  return new KvGeNurbCurve2d(degree, knots, flat, rational ? weights : KvArray<double>(), periodic);
}

KvGeNurbCurve2d* kvgeExactCurve2dToNurbs(const KvGeCurve2d& curve, double l, double u,
                                         const KvGeTolerance& tol) {
  if (!(l < u)) return nullptr;
  std::unique_ptr<KvGeNurbCurve3d> space;
  KvGeNurbCurve3d* out = nullptr;
  switch (curve.kind()) {
    case kLineSeg2d: {
      const KvGePoint2d a = curve.evalPoint(l), b = curve.evalPoint(u);
      kvgeLineSegmentToNurbs(KvGePoint3d(a.x, a.y, 0), KvGePoint3d(b.x, b.y, 0), out, l, u);
      break;
    }
    case kCircArc2d:
    case kEllipArc2d: {
      const KvGeArc2dImpl* arc = KvGeArc2dImpl::arcOf(curve);
      const KvGeVector2d major = arc->majorAxis(), minor = arc->minorAxis();
      const double rx = curve.kind() == kCircArc2d ? arc->minorRadius() : arc->majorRadius();
      const KvGeVector3d x = KvGeVector3d(major.x, major.y, 0).unitCopy() * rx;
      const KvGeVector3d y = KvGeVector3d(minor.x, minor.y, 0).unitCopy() * arc->minorRadius();
      const KvGePoint2d c = arc->center();
      const double shift = arc->paramToAngle();
      if (!kvgeEllipticArcToNurbs(KvGePoint3d(c.x, c.y, 0), x, y, l + shift, u + shift, out, tol,
                                  false))
        return nullptr;
      break;
    }
    default:
      return nullptr;
  }
  space.reset(out);
  return kvgeNurbCurve3dTo2d(space.get());
}
