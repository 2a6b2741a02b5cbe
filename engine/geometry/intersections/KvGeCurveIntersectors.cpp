#include "KvGeCurveIntersectors.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeExtents3d.h"

namespace {

// Sides at or beyond this count as unbounded, as the callers pass them.
constexpr double kUnbounded = KvGeParamInterval::kUnboundedParam;
// Evenly spaced samples added to the adaptive ones, so that a stretch whose middle happens to lie
// on its chord still gets looked into.
constexpr int32_t kUniformSamples = 64;
constexpr int32_t kRefineSteps = 40;

struct Polyline {
  std::vector<KvGePoint3d> points;
  std::vector<double> params;
  double diagonal = 0.0;
  double reach = 0.0;  // how far the polyline may stray from the curve
};

bool boundedRange(double lower, double upper) {
  return std::isfinite(lower) && std::isfinite(upper) && lower > -kUnbounded &&
         upper < kUnbounded && lower <= upper;
}

Polyline sample(const KvGeCurve3d& curve, double lower, double upper, const KvGeTolerance& tol) {
  Polyline line;
  std::vector<std::pair<double, KvGePoint3d>> samples;
  KvGeExtents3d box;
  for (int32_t i = 0; i <= kUniformSamples; ++i) {
    const double t = i == kUniformSamples ? upper : lower + (upper - lower) * i / kUniformSamples;
    const KvGePoint3d p = curve.evalPoint(t);
    samples.emplace_back(t, p);
    box.include(p);
  }
  line.diagonal = box.minPoint.distanceTo(box.maxPoint);
  line.reach = std::max(tol.equalPoint, 1e-4 * line.diagonal);
  KvArray<KvGePoint3d> points;
  KvArray<double> params;
  curve.getSamplePoints(lower, upper, line.reach, points, &params);
  for (int32_t i = 0; i < points.length() && i < params.length(); ++i)
    samples.emplace_back(params[i], points[i]);
  std::sort(samples.begin(), samples.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [t, p] : samples) {
    if (!line.params.empty() && t <= line.params.back()) continue;
    line.params.push_back(t);
    line.points.push_back(p);
  }
  return line;
}

// The closest points of segments p0-p1 and q0-q1 as fractions along each; their distance.
double segmentDistance(const KvGePoint3d& p0, const KvGePoint3d& p1, const KvGePoint3d& q0,
                       const KvGePoint3d& q1, double& sp, double& sq) {
  const KvGeVector3d d1 = p1 - p0;
  const KvGeVector3d d2 = q1 - q0;
  const KvGeVector3d r = p0 - q0;
  const double a = d1.dotProduct(d1);
  const double e = d2.dotProduct(d2);
  const double f = d2.dotProduct(r);
  if (a <= 1e-300 && e <= 1e-300) {
    sp = sq = 0.0;
  } else if (a <= 1e-300) {
    sp = 0.0;
    sq = std::clamp(f / e, 0.0, 1.0);
  } else {
    const double c = d1.dotProduct(r);
    if (e <= 1e-300) {
      sq = 0.0;
      sp = std::clamp(-c / a, 0.0, 1.0);
    } else {
      const double b = d1.dotProduct(d2);
      const double denom = a * e - b * b;
      sp = denom > 1e-300 * a * e ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
      sq = (b * sp + f) / e;
      if (sq < 0.0) {
        sq = 0.0;
        sp = std::clamp(-c / a, 0.0, 1.0);
      } else if (sq > 1.0) {
        sq = 1.0;
        sp = std::clamp((b - c) / a, 0.0, 1.0);
      }
    }
  }
  return (p0 + d1 * sp).distanceTo(q0 + d2 * sq);
}

bool boxesApart(const KvGePoint3d& a0, const KvGePoint3d& a1, const KvGePoint3d& b0,
                const KvGePoint3d& b1, double reach) {
  return std::min(a0.x, a1.x) > std::max(b0.x, b1.x) + reach ||
         std::min(b0.x, b1.x) > std::max(a0.x, a1.x) + reach ||
         std::min(a0.y, a1.y) > std::max(b0.y, b1.y) + reach ||
         std::min(b0.y, b1.y) > std::max(a0.y, a1.y) + reach ||
         std::min(a0.z, a1.z) > std::max(b0.z, b1.z) + reach ||
         std::min(b0.z, b1.z) > std::max(a0.z, a1.z) + reach;
}

// Gauss-Newton on |A(t) - B(s)|^2 within the ranges; the final distance.
double refine(const KvGeCurve3d& a, double aLower, double aUpper, const KvGeCurve3d& b,
              double bLower, double bUpper, double& t, double& s) {
  KvGeVector3d da;
  KvGeVector3d db;
  double distance = 0.0;
  for (int32_t step = 0; step < kRefineSteps; ++step) {
    const KvGePoint3d pa = a.evaluate(t, 1, &da);
    const KvGePoint3d pb = b.evaluate(s, 1, &db);
    const KvGeVector3d r = pa - pb;
    distance = r.length();
    if (distance == 0.0) break;
    const double aa = da.dotProduct(da);
    const double bb = db.dotProduct(db);
    const double ab = da.dotProduct(db);
    const double det = aa * bb - ab * ab;
    // Parallel tangents (a touch or an overlap): no better estimate from here.
    if (!(det > 1e-24 * aa * bb)) break;
    const double g0 = -da.dotProduct(r);
    const double g1 = db.dotProduct(r);
    const double dt = (bb * g0 + ab * g1) / det;
    const double ds = (ab * g0 + aa * g1) / det;
    const double nt = std::clamp(t + dt, aLower, aUpper);
    const double ns = std::clamp(s + ds, bLower, bUpper);
    const bool settled = std::fabs(nt - t) <= 1e-15 * (1.0 + std::fabs(t)) &&
                         std::fabs(ns - s) <= 1e-15 * (1.0 + std::fabs(s));
    t = nt;
    s = ns;
    if (settled) break;
  }
  return a.evalPoint(t).distanceTo(b.evalPoint(s));
}

struct Hit {
  double t;
  double s;
};

// Start values from every pair of segments within reach; i, j index segments of a and b.
template <class Skip>
std::vector<Hit> candidates(const Polyline& a, const Polyline& b, double reach, Skip&& skip) {
  std::vector<Hit> hits;
  for (size_t i = 0; i + 1 < a.points.size(); ++i) {
    for (size_t j = 0; j + 1 < b.points.size(); ++j) {
      if (skip(i, j)) continue;
      if (boxesApart(a.points[i], a.points[i + 1], b.points[j], b.points[j + 1], reach)) continue;
      double sp = 0.0;
      double sq = 0.0;
      if (segmentDistance(a.points[i], a.points[i + 1], b.points[j], b.points[j + 1], sp, sq) >
          reach)
        continue;
      hits.push_back({a.params[i] + sp * (a.params[i + 1] - a.params[i]),
                      b.params[j] + sq * (b.params[j + 1] - b.params[j])});
    }
  }
  return hits;
}

}  // namespace

// --- one curve
// ------------------------------------------------------------------------------------

void KvGeSelfIntersectionFinder::setCurve(const KvGeCurve3d* curve, double lower, double upper) {
  curve_ = curve;
  lower_ = lower;
  upper_ = upper;
}

bool KvGeSelfIntersectionFinder::run() {
  results_.clear();
  if (!curve_ || !boundedRange(lower_, upper_) || !(upper_ > lower_)) return false;
  const KvGeCurve3d& c = *curve_;
  const Polyline line = sample(c, lower_, upper_, tol_);
  const size_t segments = line.points.size() - 1;
  const bool closed = line.points.size() > 2 &&
                      line.points.front().distanceTo(line.points.back()) <= tol_.equalPoint;
  const double reach = 2.0 * line.reach + tol_.equalPoint;
  const double span = upper_ - lower_;
  const double paramTol = 1e-9 * std::max(1.0, span);
  // Neighbouring segments share a vertex, and so do the last and the first of a closed curve.
  auto neighbours = [&](size_t i, size_t j) {
    return j <= i + 1 || (closed && i == 0 && j == segments - 1);
  };
  std::vector<Result> found;
  for (Hit h : candidates(line, line, reach, neighbours)) {
    if (refine(c, lower_, upper_, c, lower_, upper_, h.t, h.s) > tol_.equalPoint) continue;
    double t = std::min(h.t, h.s);
    double s = std::max(h.t, h.s);
    // Refinement may slide both onto one parameter: that is the curve, not a crossing.
    if (s - t <= 1e-6 * span) continue;
    if (closed && t - lower_ <= paramTol && upper_ - s <= paramTol) continue;
    bool known = false;
    for (const Result& r : found)
      known = known ||
              (std::fabs(r.param1 - t) <= 1e-7 * span && std::fabs(r.param2 - s) <= 1e-7 * span);
    if (!known) found.push_back({t, s, c.evalPoint(t)});
  }
  std::sort(found.begin(), found.end(),
            [](const Result& x, const Result& y) { return x.param1 < y.param1; });
  for (const Result& r : found)
    results_.append(r);
  return true;
}
