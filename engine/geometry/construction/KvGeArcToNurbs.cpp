#include "KvGeArcToNurbs.h"

#include <algorithm>
#include <cmath>

#include "KvGeArc2dImpl.h"
#include "KvGeEllipImpl.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"

namespace {

// Control points, weights and knots of the arc eval over [from, to] about center. An ellipse is
// the affine image of a circle, so the middle control point of a span is the arc's middle point
// pushed out from the centre by 1 / cos(half the span) for either.
template <class Point, class Eval>
void arcDefinition(const Point& center, Eval&& eval, double from, double to, int32_t wanted,
                   KvArray<Point>& points, KvArray<double>& weights, KvArray<double>& knots) {
  constexpr double kQuarterTurn = 1.5707963267948966;
  const int32_t spans =
      wanted > 0 ? wanted
                 : std::max(1, static_cast<int32_t>(std::ceil((to - from) / kQuarterTurn - 1e-9)));
  const double span = (to - from) / spans;
  const double middleWeight = std::cos(span / 2.0);
  for (int k = 0; k < 3; ++k)
    knots.pushBack(from);
  points.pushBack(eval(from));
  weights.pushBack(1.0);
  for (int32_t i = 0; i < spans; ++i) {
    const double t0 = from + span * i;
    const double t1 = i + 1 == spans ? to : from + span * (i + 1);
    points.pushBack(center + (eval(0.5 * (t0 + t1)) - center) * (1.0 / middleWeight));
    weights.pushBack(middleWeight);
    points.pushBack(eval(t1));
    weights.pushBack(1.0);
    const int repeat = i + 1 == spans ? 3 : 2;
    for (int k = 0; k < repeat; ++k)
      knots.pushBack(t1);
  }
}

}  // namespace

KvGeNurbCurve3d* kvgeArcToNurbsCurve(const KvGeCurve3d& arc, double from, double to,
                                     int32_t spans) {
  const EllipImpl* impl = EllipImpl::arcOf(arc);
  // A span of half a turn or more has no middle point of finite weight.
  if (!impl || !(from < to) || (spans > 0 && !((to - from) / spans < 3.0))) return nullptr;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights, knots;
  arcDefinition(
      impl->center(), [&](double t) { return impl->evalPoint(t); }, from, to, spans, points,
      weights, knots);
  return new KvGeNurbCurve3d(2, KvGeKnotSequence(knots, 1e-9), points, weights);
}

KvGeNurbCurve2d* kvgeArcToNurbsCurve(const KvGeCurve2d& arc, double from, double to,
                                     int32_t spans) {
  const KvGeArc2dImpl* impl = KvGeArc2dImpl::arcOf(arc);
  if (!impl || !(from < to) || (spans > 0 && !((to - from) / spans < 3.0))) return nullptr;
  KvArray<KvGePoint2d> points;
  KvArray<double> weights, knots;
  arcDefinition(
      impl->center(), [&](double t) { return impl->evalPoint(t); }, from, to, spans, points,
      weights, knots);
  return new KvGeNurbCurve2d(2, KvGeKnotSequence(knots, 1e-9), points, weights);
}
