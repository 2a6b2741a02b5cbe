// The shared edge sampling of the surface adapters: an edge's 3D curve is sampled once into the
// shared edge cache and every face maps the same samples into its own parameters.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "wrEdgeChecks.h"
#include "wrParamDomain.h"
#include "wrSharedEdgeCache.h"
#include "wrSurface.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int32_t kFewestSamples = 6;
// Bisections of one edge's seam crossings: far more than any real edge takes.
constexpr int32_t kMostSeamInsertions = 4096;

bool isValid(const KvGePoint2d& p) { return p.x != -std::numeric_limits<double>::infinity(); }

void moveBoth(double& a, double& b, double periods, double period) {
  a += periods * period;
  b += periods * period;
}

// Both arc parameters moved by whole turns into the curve's interval.
void wrShiftArcParamsIntoRange(const KvGeCurve3d& curve, double& p0, double& p1) {
  KvGeParamInterval range;
  curve.getInterval(range);
  if (range.boundedBelow) {
    moveBoth(p0, p1, wrPeriodsUpTo(p0, range.lowerBound, kTwoPi), kTwoPi);
    moveBoth(p0, p1, wrPeriodsUpTo(p1, range.lowerBound, kTwoPi), kTwoPi);
  }
  if (range.boundedAbove) {
    moveBoth(p0, p1, -wrPeriodsDownTo(p0, range.upperBound, kTwoPi), kTwoPi);
    moveBoth(p0, p1, -wrPeriodsDownTo(p1, range.upperBound, kTwoPi), kTwoPi);
  }
}

// Samples between the parameters; fewer than six are replaced by equal steps of a fifth of the
// range, the last sample at to itself (the half step limit keeps an arc at exactly six).
void sampleInto(const KvGeCurve3d& curve, double from, double to, double tolerance,
                wrCachedEdge& entry, double lastStepShare) {
  KvArray<KvGePoint3d> points;
  KvArray<double> parameters;
  curve.getSamplePoints(from, to, tolerance, points, &parameters);
  if (points.length() < kFewestSamples || parameters.length() != points.length()) {
    points.clear();
    parameters.clear();
    const double step = (to - from) / 5;
    for (int k = 0; k < 5; ++k) {
      const double t = from + k * step;
      if (!(t < to - lastStepShare * step)) break;
      points.pushBack(curve.evalPoint(t));
      parameters.pushBack(t);
    }
    points.pushBack(curve.evalPoint(to));
    parameters.pushBack(to);
  }
  entry.points = points;
  entry.parameters = parameters;
}

void reverseFrom(KvArray<KvGePoint2d>& out, int32_t first) {
  if (out.length() - first > 1) std::reverse(out.beginWritable() + first, out.endWritable());
}

}  // namespace

void wrSurfaceImpl::sampleEdge(const KvGePoint3d& start, const KvGePoint3d& end, bool edgeSameSense,
                               bool coedgeSameSense, const KvGeCurve3d* curve,
                               const KvGeCurve2d* parameterCurve, KvArray<KvGePoint2d>* out) {
  if (!curve) return;
  double period = 0.0;
  curvePeriod(*curve, &period);
  const KvGeTolerance onCurve{1e-8, 1e-8};
  KvGeParamInterval range;
  curve->getInterval(range);
  double p0 = 0.0, p1 = 0.0;
  KvGePoint2d startParam, endParam;
  if (start.isEqualTo(end, onCurve)) {
    p0 = curve->parameterOf(start, onCurve);
    p1 = p0 + period;
    if (period > 0.0) {
      if (range.boundedBelow) moveBoth(p0, p1, wrPeriodsUpTo(p0, range.lowerBound, period), period);
      if (range.boundedAbove)
        moveBoth(p0, p1, -wrPeriodsDownTo(p1, range.upperBound, period), period);
    }
    if (parameterCurve) {
      shiftPairIntoInterval(*parameterCurve, period, p0, p1, 0.0);
      startParam = parameterCurve->evalPoint(p0);
    } else {
      paramOf(startParam, start, 0.0);
    }
    endParam = startParam;
  } else {
    const KvGePoint3d& first = edgeSameSense ? start : end;
    const KvGePoint3d& second = edgeSameSense ? end : start;
    p0 = curve->parameterOf(first, onCurve);
    p1 = curve->parameterOf(second, onCurve);
    if (p1 < p0 && period > 0.0) p1 += wrPeriodsUpTo(p1, p0, period) * period;
    if (curve->kind() == kCircArc3d || curve->kind() == kEllipArc3d)
      wrShiftArcParamsIntoRange(*curve, p0, p1);
    if (parameterCurve) {
      shiftPairIntoInterval(*parameterCurve, period, p0, p1, 0.0);
      startParam = parameterCurve->evalPoint(p0);
      endParam = parameterCurve->evalPoint(p1);
    } else {
      paramOf(startParam, first, 0.0);
      paramOf(endParam, second, 0.0);
    }
  }
  const bool alongCurve = edgeSameSense == coedgeSameSense;
  const int32_t first = out ? out->length() : 0;
  if (parameterCurve) {
    wrCachedEdge& entry = edgeCache->current();
    if (entry.points.isEmpty()) sampleInto(*curve, p0, p1, chordTolerance, entry, 0.0);
    if (!out) return;
    const int32_t n = entry.parameters.length();
    if (n > 0) {
      double a = entry.parameters[0], b = entry.parameters[n - 1];
      const double unmoved = a;
      shiftPairIntoInterval(*parameterCurve, period, a, b, 0.0);
      const double offset = a - unmoved;
      out->reserve(out->length() + n);
      for (int32_t i = 0; i < n; ++i)
        out->pushBack(parameterCurve->evalPoint(entry.parameters[i] + offset));
    }
    const KvGeSurface* surface = geSurface();
    KvGeParamInterval u, v;
    surface->getEnvelope(u, v);
    const bool wrapU = surface->isClosedInU() && u.isBounded();
    const bool wrapV = surface->isClosedInV() && v.isBounded();
    for (int32_t i = first; i < out->length() && (wrapU || wrapV); ++i) {
      KvGePoint2d& p = out->writableAt(i);
      if (wrapU) p.x = wrWrapIntoRange(p.x, u.lowerBound, u.upperBound, wrRangePeriod(u));
      if (wrapV) p.y = wrWrapIntoRange(p.y, v.lowerBound, v.upperBound, wrRangePeriod(v));
    }
  } else {
    switch (curve->kind()) {
      case kCircArc3d:
      case kEllipArc3d:
        sampleArcEdge(p0, p1, &startParam, &endParam, curve, out);
        break;
      case kLineSeg3d:
        sampleLineEdge(p0, p1, &startParam, &endParam, curve, out);
        break;
      case kNurbCurve3d:
      case kCompositeCrv3d:
      case kExternalCurve3d:
      case kSurfaceCurve2dTo3d:
        if (p0 > p1) {
          sampleCurveEdge(p1, p0, &endParam, &startParam, curve, out);
          if (out && alongCurve) reverseFrom(*out, first);
          return;
        }
        sampleCurveEdge(p0, p1, &startParam, &endParam, curve, out);
        break;
      default:
        return;
    }
  }
  if (out && !alongCurve) reverseFrom(*out, first);
}

void wrSurfaceImpl::sampleArcEdge(double from, double to, const KvGePoint2d* startParam,
                                  const KvGePoint2d* endParam, const KvGeCurve3d* curve,
                                  KvArray<KvGePoint2d>* out) {
  wrCachedEdge& entry = edgeCache->current();
  if (entry.points.isEmpty()) sampleInto(*curve, from, to, chordTolerance, entry, 0.5);
  if (!out) return;
  const int32_t first = out->length();
  appendInverted(entry, *startParam, *endParam, *out);
  repairSeamCrossings(*out, first, entry.points, entry.parameters, *curve);
}

void wrSurfaceImpl::sampleLineEdge(double from, double to, const KvGePoint2d* startParam,
                                   const KvGePoint2d* endParam, const KvGeCurve3d* curve,
                                   KvArray<KvGePoint2d>* out) {
  wrCachedEdge& entry = edgeCache->current();
  if (entry.points.isEmpty()) {
    entry.points = KvArray<KvGePoint3d>{curve->evalPoint(from), curve->evalPoint(to)};
    entry.parameters = KvArray<double>{from, to};
  }
  if (!out) return;
  const int32_t first = out->length();
  out->pushBack(*startParam);
  out->pushBack(*endParam);
  repairSeamCrossings(*out, first, entry.points, entry.parameters, *curve);
}

void wrSurfaceImpl::sampleCurveEdge(double from, double to, const KvGePoint2d* startParam,
                                    const KvGePoint2d* endParam, const KvGeCurve3d* curve,
                                    KvArray<KvGePoint2d>* out) {
  wrCachedEdge& entry = edgeCache->current();
  if (entry.points.isEmpty()) {
    KvArray<KvGePoint3d> points;
    KvArray<double> parameters;
    curve->getSamplePoints(from, to, 0.0, points, &parameters);
    entry.points = points;
    entry.parameters = parameters;
  }
  if (!out) return;
  const int32_t first = out->length();
  appendInverted(entry, *startParam, *endParam, *out);
  repairSeamCrossings(*out, first, entry.points, entry.parameters, *curve);
}

void wrSurfaceImpl::appendInverted(const wrCachedEdge& entry, const KvGePoint2d& startParam,
                                   const KvGePoint2d& endParam, KvArray<KvGePoint2d>& out) {
  const int32_t n = entry.points.length();
  out.reserve(out.length() + n);
  if (n >= 1) out.pushBack(startParam);
  for (int32_t i = 1; i + 1 < n; ++i) {
    KvGePoint2d p;
    paramOf(p, entry.points[i], 0.0);
    if (isValid(p)) out.pushBack(p);
  }
  if (n > 1) out.pushBack(endParam);
}

void wrSurfaceImpl::repairSeamCrossings(KvArray<KvGePoint2d>& out, int32_t first,
                                        KvArray<KvGePoint3d>& points, KvArray<double>& parameters,
                                        const KvGeCurve3d& curve) {
  const double inf = std::numeric_limits<double>::infinity();
  const double jump[2] = {seamJumpU(), seamJumpV()};
  const bool takesPart[2] = {jump[0] != inf, jump[1] != inf};
  const int32_t count = out.length() - first;
  if ((!takesPart[0] && !takesPart[1]) || points.isEmpty() || parameters.isEmpty() || count <= 1)
    return;
  // The parameter points run parallel to the samples only when none was skipped.
  if (count != points.length() || count != parameters.length()) return;
  const KvGeSurface* surface = geSurface();
  KvGeParamInterval ranges[2];
  surface->getEnvelope(ranges[0], ranges[1]);
  double span[2];
  for (int d = 0; d < 2; ++d)
    span[d] =
        0.99999 * (ranges[d].isBounded() ? ranges[d].upperBound - ranges[d].lowerBound : -1.0);
  KvGeExtents3d box;
  for (int32_t i = 0; i < points.length(); ++i)
    box.include(points[i]);
  const double size = 1e-5 * (box.maxPoint - box.minPoint).length();
  const KvGeTolerance tolerance{size, size};

  int32_t inserted = 0;
  for (int32_t i = 0; i < out.length() - first - 1;) {
    bool again = false;
    for (int d = 0; d < 2 && !again; ++d) {
      if (!takesPart[d]) continue;
      KvGePoint2d& a = out.writableAt(first + i);
      KvGePoint2d& b = out.writableAt(first + i + 1);
      if (!isValid(a) || !isValid(b)) break;
      double& ca = d == 0 ? a.x : a.y;
      double& cb = d == 0 ? b.x : b.y;
      const double gap = std::fabs(ca - cb);
      if (!(gap > jump[d])) continue;
      const double ta = parameters[i], tb = parameters[i + 1];
      const double middle = 0.5 * (ta + tb);
      if (gap <= span[d] && points[i].distanceTo(points[i + 1]) > size && middle != ta &&
          middle != tb && inserted < kMostSeamInsertions) {
        const KvGePoint3d at = curve.evalPoint(middle);
        KvGePoint2d uv;
        paramOfWithTol(uv, at, tolerance);
        if (!isValid(uv)) break;
        if (inserted == 0) {
          out.reserve(2 * out.length());
          points.reserve(2 * points.length());
          parameters.reserve(2 * parameters.length());
        }
        out.insertAtIndex(first + i + 1, uv);
        points.insertAtIndex(i + 1, at);
        parameters.insertAtIndex(i + 1, middle);
        ++inserted;
        again = true;
      } else if (ranges[d].isBounded()) {
        // The larger coordinate takes the upper bound; of two equal ones the first does.
        const bool firstUpper = ca >= cb;
        ca = firstUpper ? ranges[d].upperBound : ranges[d].lowerBound;
        cb = firstUpper ? ranges[d].lowerBound : ranges[d].upperBound;
      }
    }
    if (!again) ++i;
  }
  if (inserted > 0) {
    out.setCapacity(out.length());
    points.setCapacity(points.length());
    parameters.setCapacity(parameters.length());
  }
}
