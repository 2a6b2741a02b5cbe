#include "KvGiDgCurveOps.h"

#include <cmath>
#include <numbers>

#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePolyline3d.h"
#include "KvRaise.h"

namespace {
constexpr double kDgTol = 1e-10;
// Windows of a sampled chord search: enough for any bounded curve at a useful chord, and a stop
// for chords that are tiny against the curve.
constexpr int kDgMaxChordWindows = 100000;

bool dgSamePoint(const KvGePoint3d& a, const KvGePoint3d& b) { return a.isEqualTo(b); }

KvGeVector3d dgUnitOrZero(const KvGeVector3d& v) {
  const double len = v.length();
  return len > kDgTol ? v * (1.0 / len) : KvGeVector3d();
}

KvArray<KvGePoint3d> dgPolylineVertices(const KvGeCurve3d& curve) {
  KvArray<KvGePoint3d> out;
  const auto& pl = static_cast<const KvGePolyline3d&>(curve);
  const int32_t n = pl.numFitPoints();
  out.reserve(n);
  for (int32_t i = 0; i < n; ++i)
    out.append(pl.vertexAtIndex(i));
  return out;
}

// The chord walk shared by polylines and sampled curves: from the sphere's centre over the
// points, the last segment extended. Gives the index of the hit segment and its root.
bool dgChordWalk(const KvGePoint3d& centre, double chord, const KvGePoint3d* pts, int32_t count,
                 bool extendLast, int32_t& hitSegment, double& root) {
  const double r2 = chord * chord;
  for (int32_t i = 0; i + 1 < count; ++i) {
    const bool last = extendLast && i + 2 == count;
    const KvGePoint3d& a = pts[i];
    const KvGePoint3d& b = pts[i + 1];
    if (!last && (a - centre).lengthSqrd() < r2 - 1e-20 && (b - centre).lengthSqrd() < r2 - 1e-20)
      continue;
    KvGeVector3d d;
    double t1 = 0.0, t2 = 0.0;
    if (!kvgiDgSphereLineRoots(centre, chord, a, b, d, t1, t2)) continue;
    const double lo = std::fmin(t1, t2), hi = std::fmax(t1, t2);
    double t = -1.0;
    if (lo >= -kDgTol)
      t = lo;
    else if (hi >= -kDgTol)
      t = hi;
    else
      continue;
    // A chord whose square passes the numbers gives roots that are no numbers: no hit.
    if ((!last && t > 1.0000000001) || !std::isfinite(t)) continue;
    hitSegment = i;
    root = t;
    return true;
  }
  return false;
}

double dgPolylineChord(const KvGeCurve3d& curve, double u0, double chord) {
  const KvArray<KvGePoint3d> v = dgPolylineVertices(curve);
  const int32_t n = v.length();
  if (n < 2) return u0;
  // A last segment of no length (a doubled end point) gives no direction to extend the polyline
  // in, and the polyline cannot be evaluated past its end: every answer stays at the end, also
  // for a search that starts past it.
  KvGeParamInterval iv;
  curve.getInterval(iv);
  const bool endsAtEnd = (v[n - 1] - v[n - 2]).length() <= kDgTol;
  if (endsAtEnd && u0 > iv.upperBound + kDgTol) return iv.upperBound;
  KvGeVector3d d0[2];
  KvGePoint3d centre;
  int32_t seg = 0;
  if (u0 < 0.0) {
    // Before its start the polyline goes on along its first segment (the derivative there has
    // unit length, the parameter being the arc length). The running parameter starts at u0, so
    // the centre is the point at u0 on that line; one a whole chord back would put every answer
    // a chord further on than the point found.
    const KvGePoint3d p = curve.evaluate(0.0, 1, d0);
    centre = p + d0[0] * u0;
  } else {
    centre = curve.evalPoint(u0);
    double acc = 0.0;
    while (seg + 2 < n) {
      const double len = (v[seg + 1] - v[seg]).length();
      if (acc + len > u0) break;
      acc += len;
      ++seg;
    }
  }
  KvArray<KvGePoint3d> walk;
  walk.append(centre);
  for (int32_t i = seg + 1; i < n; ++i)
    walk.append(v[i]);
  int32_t hit = -1;
  double root = 0.0;
  double running = u0;
  if (dgChordWalk(centre, chord, walk.begin(), walk.length(), true, hit, root)) {
    for (int32_t i = 0; i < hit; ++i)
      running += (walk[i + 1] - walk[i]).length();
    running += root * (walk[hit + 1] - walk[hit]).length();
  } else {
    for (int32_t i = 0; i + 1 < walk.length(); ++i)
      running += (walk[i + 1] - walk[i]).length();
  }
  // Also where a root a hair above 1 on the segment before would pass the end.
  if (endsAtEnd && running > iv.upperBound) running = iv.upperBound;
  return running;
}

double dgSampledChord(const KvGeCurve3d& curve, double u0, double chord, double lengthTol) {
  KvGeParamInterval iv;
  curve.getInterval(iv);
  const KvGePoint3d centre = curve.evalPoint(u0);
  const double eps = lengthTol > 0.0 ? lengthTol : 1e-6;
  double u = u0;
  for (int w = 0; w < kDgMaxChordWindows; ++w) {
    double hiParam = u + chord;
    bool lastWindow = false;
    if (iv.boundedAbove && hiParam > iv.upperBound + kDgTol) {
      hiParam = iv.upperBound;
      lastWindow = true;
    }
    if (!(hiParam > u)) return iv.boundedAbove ? iv.upperBound : u + chord;
    KvArray<KvGePoint3d> pts;
    KvArray<double> params;
    curve.getSamplePoints(u, hiParam, eps, pts, &params);
    for (int32_t i = 0; i + 1 < pts.length() && i + 1 < params.length(); ++i) {
      const bool last = lastWindow && i + 2 == pts.length();
      KvGeVector3d d;
      double t1 = 0.0, t2 = 0.0;
      if (!last && (pts[i] - centre).lengthSqrd() < chord * chord - 1e-20 &&
          (pts[i + 1] - centre).lengthSqrd() < chord * chord - 1e-20)
        continue;
      if (!kvgiDgSphereLineRoots(centre, chord, pts[i], pts[i + 1], d, t1, t2)) continue;
      const double lo = std::fmin(t1, t2), hi = std::fmax(t1, t2);
      for (double t : {lo, hi}) {
        if (t < -kDgTol || (!last && t > 1.0000000001) || !std::isfinite(t)) continue;
        const double len = d.length();
        const double p = len > kDgTol ? params[i] + t * (params[i + 1] - params[i]) : params[i + 1];
        if (std::fabs(p - u0) <= kDgTol) continue;
        return p;
      }
    }
    if (!iv.boundedAbove) return hiParam + chord;
    if (lastWindow) return iv.upperBound;
    u = hiParam;
  }
  return iv.boundedAbove ? iv.upperBound : u;
}
}  // namespace

KvGeVector3d kvgiDgSidePerpendicular(const KvGePoint3d& p0, const KvGePoint3d& p1,
                                     const KvGeVector3d& n) {
  // A segment without a finite direction (corners not finite, or so far apart that the length
  // overflows) has no side of its own: it takes the one a zero segment takes.
  const KvGeVector3d d = p1 - p0;
  const double length = d.length();
  if (!(length > kvgeDefaultTolerance.equalVector) || !std::isfinite(length))
    return n.anyPerpendicular();
  KvGeVector3d turned = d * (1.0 / length);
  turned.turnBy(std::numbers::pi / 2.0, n);
  if (turned.dotProduct(n) > 0.99) return n.anyPerpendicular().cross(n);
  const double turnedLength = turned.length();
  if (!(turnedLength > kvgeDefaultTolerance.equalVector) || !std::isfinite(turnedLength))
    return n.anyPerpendicular();
  return turned * (1.0 / turnedLength);
}

KvGeVector3d kvgiDgMiterVector(const KvGeVector3d& u1, const KvGeVector3d& u2,
                               const KvGeVector3d& n, const KvGeVector3d& d) {
  KvGeVector3d s = u1 + u2;
  if (s.isNotLongerThan(kvgeDefaultTolerance.equalVector)) s = n.cross(u2);
  s.makeUnit();
  if (d.isNotLongerThan(kvgeDefaultTolerance.equalVector)) return KvGeVector3d();
  const double g = s.cross(d.unitCopy()).length();
  if (g < 0.05) return KvGeVector3d();
  return std::fabs(g) <= kDgTol ? s : s * (1.0 / g);
}

KvGeVector3d kvgiDgUnitDirection(const KvGeVector3d& direction, const KvGeVector3d& fallback,
                                 const KvGeVector3d& n) {
  // A direction that is not finite (ends not finite, or so far apart that the length overflows)
  // cannot be made a unit any more than a zero one: it takes the fallback too.
  const double length = direction.length();
  if (!(length > kvgeDefaultTolerance.equalVector) || !std::isfinite(length))
    return n.cross(fallback);
  return direction * (1.0 / length);
}

bool kvgiDgBisector(const KvGeVector3d& u, const KvGeVector3d& v, KvGeVector3d& out) {
  const bool uz = u.isNotLongerThan(kDgTol), vz = v.isNotLongerThan(kDgTol);
  if (uz && vz) return false;
  if (uz)
    out = v.unitCopy();
  else if (vz)
    out = u.unitCopy();
  else
    out = dgUnitOrZero(u.unitCopy() + v.unitCopy());
  return true;
}

bool kvgiDgVertexBisector(const KvGeCurve3d& curve, KvGeVector3d& out, const KvGePoint3d& point,
                          double param) {
  const KvArray<KvGePoint3d> v = dgPolylineVertices(curve);
  const int32_t count = v.length();
  if (count < 2) return false;
  int32_t k = 0;
  double acc = 0.0;
  while (k + 2 < count) {
    const double len = (v[k + 1] - v[k]).length();
    if (acc + len > param) break;
    acc += len;
    ++k;
  }
  const KvGeVector3d in = point - v[k];
  KvGeVector3d outDir;
  if (k + 2 < count)
    outDir = v[k + 2] - point;
  else if (curve.isClosed() && k >= count - 2 && k + 3 - count < count)
    outDir = v[k + 3 - count] - point;
  return kvgiDgBisector(in, outDir, out);
}

KvGeVector3d kvgiDgScaledDirection(const KvGeVector3d& direction, double length) {
  const double len = direction.length();
  if (len < kvgeDefaultTolerance.equalVector) return KvGeVector3d();
  return direction * (length / len);
}

bool kvgiDgSphereLineRoots(const KvGePoint3d& c, double r, const KvGePoint3d& p0,
                           const KvGePoint3d& p1, KvGeVector3d& d, double& t1, double& t2) {
  d = p1 - p0;
  const KvGeVector3d w = p0 - c;
  const double g = d.dotProduct(d), e = d.dotProduct(w), h = w.dotProduct(w) - r * r;
  if (std::fabs(g) > kDgTol) {
    double disc = e * e - g * h;
    if (disc < -kDgTol) return false;
    if (disc < 0.0) disc = 0.0;
    t1 = (std::sqrt(disc) - e) / g;
    t2 = (-std::sqrt(disc) - e) / g;
    return true;
  }
  if (std::fabs(e) > kDgTol) {
    t1 = t2 = -h / (2.0 * e);
    return true;
  }
  return false;
}

bool kvgiDgSphereSegmentHit(const KvGePoint3d& c, double r, const KvGePoint3d& p0,
                            const KvGePoint3d& p1, KvGePoint3d& point, double& distance) {
  KvGeVector3d d;
  double t1 = 0.0, t2 = 0.0;
  if (!kvgiDgSphereLineRoots(c, r, p0, p1, d, t1, t2)) return false;
  const double lo = std::fmin(t1, t2), hi = std::fmax(t1, t2);
  double t = lo;
  if (lo < -kDgTol) {
    if (hi < -kDgTol) return false;
    t = hi;
  }
  if (t > 1.0000000001) return false;
  point = p0 + d * t;
  distance = d.length() * t;
  return true;
}

double kvgiDgParamAtChord(const KvGeCurve3d& curve, double u0, double chord, double lengthTol) {
  // A start that is no number (lengths along the walk that passed the numbers) has no point to
  // measure from; the walk ends there.
  if (!std::isfinite(u0)) return u0;
  switch (curve.kind()) {
    case kPolyline3d:
      return dgPolylineChord(curve, u0, chord);
    case kLineSeg3d:
      return curve.paramAtLength(u0, chord, true);
    case kExternalCurve3d: {
      KvGeCurve3d* native = nullptr;
      if (static_cast<const KvGeExternalCurve3d&>(curve).getNativeCurve(native) && native) {
        std::unique_ptr<KvGeEntity3d> owned(native);
        return kvgiDgParamAtChord(*native, u0, chord, lengthTol);
      }
      break;
    }
    case kCircArc3d: {
      const double r = static_cast<const KvGeCircArc3d&>(curve).radius();
      // A chord longer than the diameter is never reached on the circle: half a turn is as far
      // as the chord grows.
      const double ratio = r > kDgTol ? chord / (2.0 * r) : 1.0;
      return u0 + 2.0 * std::asin(std::fmin(1.0, std::fmax(-1.0, ratio)));
    }
    case kEllipArc3d: {
      const auto& e = static_cast<const KvGeEllipArc3d&>(curve);
      if (std::fabs(e.majorRadius() - e.minorRadius()) <= kDgTol) {
        const KvGeCircArc3d circle(e.center(), e.normal(), e.majorAxis(), e.majorRadius(),
                                   e.startAng(), e.endAng());
        return kvgiDgParamAtChord(circle, u0, chord, lengthTol);
      }
      break;
    }
    default:
      break;
  }
  return dgSampledChord(curve, u0, chord, lengthTol);
}

void kvgiDgOffsetPolylineVertices(const KvArray<KvGePoint3d>& V, KvArray<KvGePoint3d>& out,
                                  const KvGeVector3d& n, double x) {
  const int32_t count = V.length();
  out.clear();
  if (count == 0) return;
  out.resize(count, V[0]);
  if (count == 1) return;
  int32_t i = 1;
  while (i < count && dgSamePoint(V[i], V[0]))
    ++i;
  if (i == count) return;
  KvGeVector3d p = kvgiDgSidePerpendicular(V[0], V[i], n);
  for (int32_t j = 0; j < i; ++j)
    out.writableAt(j) = V[0] + p * x;
  if (i == count - 1) {
    out.writableAt(i) = V[i] + p * x;
    return;
  }
  KvGePoint3d previous = V[0];
  while (i < count - 1) {
    int32_t k = i + 1;
    while (k < count && dgSamePoint(V[k], V[i]))
      ++k;
    if (k == count) {
      for (int32_t j = i; j < count; ++j)
        out.writableAt(j) = V[i] + p * x;
      return;
    }
    const KvGeVector3d q = kvgiDgSidePerpendicular(V[i], V[k], n);
    const KvGeVector3d m = kvgiDgMiterVector(p, q, n, V[i] - previous);
    for (int32_t j = i; j < k; ++j)
      out.writableAt(j) = V[i] + m * x;
    previous = V[i];
    p = q;
    i = k;
  }
  out.writableAt(count - 1) = V[count - 1] + p * x;
}

void kvgiDgOffsetPolylineVertices(const KvGeCurve3d& polyline, KvArray<KvGePoint3d>& out,
                                  const KvGeVector3d& n, double distance) {
  kvgiDgOffsetPolylineVertices(dgPolylineVertices(polyline), out, n, distance);
}

bool kvgiDgOffsetArc(const KvGeCurve3d& arc, std::shared_ptr<KvGeCurve3d>& out,
                     const KvGeVector3d& n, double x) {
  const int32_t kind = arc.kind();
  if (kind != kCircArc3d && kind != kEllipArc3d) return false;
  KvGeParamInterval iv;
  arc.getInterval(iv);
  KvGeVector3d t[1];
  const KvGePoint3d start = arc.evaluate(iv.lowerBound, 1, t);
  const KvGeVector3d s = t[0].cross(n);
  if (kind == kCircArc3d) {
    auto copy = std::make_shared<KvGeCircArc3d>(static_cast<const KvGeCircArc3d&>(arc));
    const double sign = (copy->center() - start).dotProduct(s) < 0.0 ? -1.0 : 1.0;
    copy->setRadius(copy->radius() + x * sign);
    out = copy;
  } else {
    auto copy = std::make_shared<KvGeEllipArc3d>(static_cast<const KvGeEllipArc3d&>(arc));
    const double sign = (copy->center() - start).dotProduct(s) < 0.0 ? -1.0 : 1.0;
    copy->setMajorRadius(copy->majorRadius() + x * sign);
    copy->setMinorRadius(copy->minorRadius() + x * sign);
    out = copy;
  }
  return true;
}

bool kvgiDgTrimToPending(const double*& startClip, double& fromParam, double& toParam,
                         const KvGeCurve3d& curve, const double*& endClip) {
  const double before[2] = {fromParam, toParam};
  const double* const clipsBefore[2] = {startClip, endClip};
  bool toBecomesEnd = false;
  bool changed = false;
  if (endClip) {
    const double from = startClip ? *startClip : fromParam;
    const double visible = curve.length(from, *endClip);
    if (visible < kDgTol) return false;
    const double span = *endClip - from;
    const double beyond = span != 0.0 ? visible / span * (toParam - *endClip) : 0.0;
    if (beyond < kDgTol) toBecomesEnd = true;
  }
  if (startClip) {
    if (*startClip > toParam) return false;
    if (*startClip < fromParam) {
      fromParam = *startClip;
      startClip = nullptr;
      changed = true;
    } else {
      const double to = endClip ? *endClip : toParam;
      const double visible = curve.length(*startClip, to);
      if (visible < kDgTol) return false;
      const double span = to - *startClip;
      const double ahead = span != 0.0 ? visible / span * (*startClip - fromParam) : 0.0;
      if (ahead < kDgTol) {
        fromParam = *startClip;
        startClip = nullptr;
        changed = true;
      }
    }
  }
  if (toBecomesEnd) {
    toParam = *endClip;
    endClip = nullptr;
    changed = true;
  }
  if (changed && toParam < fromParam) {
    fromParam = before[0];
    toParam = before[1];
    startClip = clipsBefore[0];
    endClip = clipsBefore[1];
  }
  return true;
}

void kvgiDgExtendDashEnds(bool rigid, KvArray<KvGeVector3d>& endTangent,
                          KvArray<KvGeVector3d>& startTangent, const double* endClip,
                          const double* startClip, double fromParam, double toParam,
                          const KvGeCurve3d& curve, KvArray<KvGePoint3d>& points,
                          KvArray<double>& params, KvGePoint3d* endPoint, KvGePoint3d* startPoint) {
  if (points.isEmpty() || params.length() != points.length()) kvrxThrowInvalidIndex();
  if (endClip) {
    const double span = params.last() - params.first();
    const double from = startClip ? *startClip : fromParam;
    const double denominator = *endClip - from;
    const double length = denominator != 0.0 ? span / denominator * (toParam - *endClip) : 0.0;
    const KvGePoint3d at = curve.evaluate(*endClip, 1, endTangent);
    const KvGeVector3d t = endTangent.length() > 0 ? endTangent[0] : KvGeVector3d();
    points.append(at + kvgiDgScaledDirection(t, length));
    params.append(params.last() + length);
    if (rigid && points.length() >= 2) {
      points.removeAt(points.length() - 2);
      params.removeAt(params.length() - 2);
    }
    if (endPoint) *endPoint = at;
  }
  if (startClip) {
    const double span = params.last() - params.first();
    const double denominator = toParam - *startClip;
    const double length = denominator != 0.0 ? span / denominator * (*startClip - fromParam) : 0.0;
    const KvGePoint3d at = curve.evaluate(*startClip, 1, startTangent);
    const KvGeVector3d t = startTangent.length() > 0 ? startTangent[0] : KvGeVector3d();
    points.insertAtIndex(0, at - kvgiDgScaledDirection(t, length));
    params.insertAtIndex(0, params.first() - length);
    if (rigid && points.length() >= 2) {
      points.removeAt(1);
      params.removeAt(1);
    }
    if (startPoint) *startPoint = at;
  }
}

void kvgiDgRemoveDuplicatePoints(KvArray<KvGePoint3d>& points, KvArray<double>& params) {
  if (points.length() < 2) return;
  KvArray<KvGePoint3d> keptPoints;
  KvArray<double> keptParams;
  const bool withParams = params.length() == points.length();
  keptPoints.append(points[0]);
  if (withParams) keptParams.append(params[0]);
  for (int32_t i = 1; i < points.length(); ++i) {
    if (dgSamePoint(points[i], points[i - 1])) continue;
    keptPoints.append(points[i]);
    if (withParams) keptParams.append(params[i]);
  }
  points = keptPoints;
  if (withParams) params = keptParams;
}

void kvgiDgChordParameters(int32_t curveKind, const KvArray<KvGePoint3d>& points,
                           KvArray<double>& params) {
  if (curveKind == kPolyline3d) return;
  const int32_t n = std::min(points.length(), params.length());
  if (n < 2) return;
  double total = 0.0;
  for (int32_t i = 1; i < n; ++i)
    total += (points[i] - points[i - 1]).length();
  const double first = params[0], span = params[n - 1] - first;
  if (std::fabs(total - span) <= kDgTol || span == 0.0) return;
  for (int32_t i = 0; i < n; ++i)
    params.writableAt(i) = total / span * (params[i] - first);
}
