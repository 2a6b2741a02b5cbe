#include "KvGeRollingBallBlend.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeExactCurveNurbs.h"
#include "KvGeKnotSequence.h"
#include "KvGeModerate.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeSurface.h"

namespace {

constexpr double kZero = 1e-10;
// A cross-section narrower than this is widened to it, so that its arc has a direction.
constexpr double kLeastSpan = 0.001;
constexpr double kSpineKnotTolerance = 1e-9;

double angleOf(const KvGeCircArc3d& arc, const KvGePoint3d& p) {
  const KvGeVector3d x = arc.refVec(), y = arc.normal().cross(x);
  const KvGeVector3d d = p - arc.center();
  double a = std::atan2(d.dotProduct(y), d.dotProduct(x));
  if (a < 0.0) a += 2.0 * std::numbers::pi;
  return a;
}

bool buildBlend(KvGeNurbSurface& result, const KvGeRollingBallBlendData& data) {
  constexpr double pi = std::numbers::pi;
  const double r = std::fabs(data.radius);
  if (!(r > kZero) || !kvgeIsModerate(r) || !data.spine || !data.support1 || !data.support2)
    return false;
  KvGeParamInterval range;
  data.spine->getInterval(range);
  if (!range.isBounded()) return false;
  KvArray<KvGePoint3d> points;
  KvArray<double> params;
  data.spine->getSamplePoints(range.lowerBound, range.upperBound, 0.01 * r, points, &params);
  // A sample whose point repeats its predecessor's goes with its parameter.
  std::vector<double> s;
  s.reserve(size_t(params.length()) + 2);
  for (int32_t k = 0; k < params.length() && k < points.length(); ++k)
    if (k == 0 || !points[k].isEqualTo(points[k - 1])) s.push_back(params[k]);
  if (s.size() < 2) kvrxThrowInvalidIndex();
  s.insert(s.begin() + 1, 0.5 * (s[0] + s[1]));
  const size_t m = s.size();
  s.insert(s.end() - 1, 0.5 * (s[m - 2] + s[m - 1]));
  const size_t count = s.size();
  std::vector<KvGeCircArc3d> arcs(count);
  std::vector<double> starts(count), ends(count);
  double maxSpan = 0.0;
  for (size_t i = 0; i < count; ++i) {
    if (!kvgeBlendCrossSectionArc(*data.support1, *data.support2, *data.spine, s[i], arcs[i],
                                  starts[i], ends[i], data.radius, 0.0))
      return false;
    maxSpan = std::max(maxSpan, ends[i] - starts[i]);
  }
  // The widest arc in pieces of at most a quarter turn, as its exact form takes it.
  const int32_t widest = maxSpan <= pi / 2.0 ? 1 : maxSpan <= pi ? 2 : maxSpan <= 1.5 * pi ? 3 : 4;
  if (maxSpan > pi) maxSpan = 2.0 * pi - maxSpan;
  // Folding a wide arc's span back below half a turn gives it too few pieces (a span of more
  // than half a turn has a negative middle weight): every row takes at least the widest arc's.
  const int32_t spans = std::max(int32_t(maxSpan / (pi / 2.0) + 1.0), widest);
  const int32_t across = 2 * spans + 1;
  KvArray<KvGePoint3d> net;
  KvArray<double> weights;
  net.reserve(int32_t(count) * across);
  weights.reserve(int32_t(count) * across);
  KvArray<double> acrossKnots;
  for (size_t i = 0; i < count; ++i) {
    // Every cross-section takes the same number of pieces, so the rows of the net match.
    const KvGeCircArc3d& arc = arcs[i];
    const KvGeVector3d x = arc.refVec().unitCopy() * arc.radius();
    const KvGeVector3d y = arc.normal().cross(arc.refVec()).unitCopy() * arc.radius();
    int32_t degree = 0;
    bool closed = false;
    KvArray<double> knots, rowWeights;
    KvArray<KvGePoint3d> row;
    if (!kvgeRationalArcDefinition(arc.center(), x, y, starts[i], ends[i], degree, knots, row,
                                   rowWeights, closed, KvGeTolerance(), spans) ||
        row.length() != across)
      return false;
    if (i == 0) {
      const double a = knots[0], b = knots[knots.length() - 1];
      for (int32_t j = 0; j < knots.length(); ++j)
        acrossKnots.append((knots[j] - a) / (b - a));
    }
    for (int32_t j = 0; j < across; ++j) {
      net.append(row[j]);
      weights.append(rowWeights[j]);
    }
  }
  // The inserted midpoints shape the ends without being knots.
  KvArray<double> spineKnots;
  for (int32_t k = 0; k < 4; ++k)
    spineKnots.append(s.front());
  for (size_t i = 2; i + 2 < count; ++i)
    spineKnots.append(s[i]);
  for (int32_t k = 0; k < 4; ++k)
    spineKnots.append(s.back());
  const KvGeKnotSequence along(spineKnots, kSpineKnotTolerance), arcKnots(acrossKnots, 1e-9);
  const int32_t rows = int32_t(count);
  const int32_t props = KvGe::kOpen | KvGe::kNoPoles | KvGe::kRational;
  // No radius-sized tolerance goes with the net: the surface's set takes none and judges its
  // form words with its own detection tolerance, sized by the net.
  if (data.spineAlongU) {
    result.set(3, 2, props, props, rows, across, net, weights, along, arcKnots);
  } else {
    KvArray<KvGePoint3d> turned;
    KvArray<double> turnedWeights;
    turned.resize(net.length());
    turnedWeights.resize(weights.length(), 0.0);
    for (int32_t i = 0; i < rows; ++i)
      for (int32_t j = 0; j < across; ++j) {
        turned.writableAt(j * rows + i) = net[i * across + j];
        turnedWeights.writableAt(j * rows + i) = weights[i * across + j];
      }
    result.set(2, 3, props, props, across, rows, turned, turnedWeights, arcKnots, along);
  }
  return true;
}

}  // namespace

bool kvgeBlendCrossSectionArc(const KvGeSurface& support1, const KvGeSurface& support2,
                              const KvGeCurve3d& spine, double t, KvGeCircArc3d& arc, double& start,
                              double& end, double radius, double tolerance) {
  const double r = std::fabs(radius);
  if (!kvgeIsModerate(r) || !kvgeIsModerate(t)) return false;
  if (kvgeWithinTol(tolerance, kZero)) tolerance = kZero;
  KvGeVector3d tangent;
  const KvGePoint3d c = spine.evaluate(t, 1, &tangent);
  const KvGeTolerance footTolerance{r * 1e-5, r * 1e-5};
  KvGePoint3d p1, p2;
  if (!support1.project(c, p1, footTolerance) || !support2.project(c, p2, footTolerance))
    return false;
  KvGeVector3d n = (c - p1).cross(c - p2);
  if (!n.isNotLongerThan(tolerance)) {
    n = n * (1.0 / n.length());
    if (n.dotProduct(tangent) < 0.0) n = -n;
  } else {
    n = tangent;
  }
  if (n.isNotLongerThan(kZero)) return false;
  arc.set(c, -n, r);
  start = angleOf(arc, p1);
  end = angleOf(arc, p2);
  if (end < start) end += 2.0 * std::numbers::pi;
  if (end - start < kLeastSpan) {
    start -= kLeastSpan;
    end += kLeastSpan;
  }
  arc.setAngles(start, end);
  return true;
}

bool kvgeRollingBallBlendSurface(KvGeNurbSurface& result, const KvGeCurve3d* spine,
                                 const KvGeSurface* support1, const KvGeSurface* support2,
                                 double radius, bool spineAlongU) {
  const KvGeRollingBallBlendData data{spine, support1, support2, radius, spineAlongU};
  return buildBlend(result, data);
}
