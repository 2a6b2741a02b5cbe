#include "KvGeArcLengthContext.h"

#include <cmath>
#include <utility>

#include "KvError.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeTolerance.h"

namespace {

double speed(const KvGeCurve3dImpl& curve, double t) {
  KvGeVector3d r[2];
  curve.evaluate(t, 1, r);
  return r[1].length();
}

}  // namespace

void kvgeEllipArcLengthIntegrate(const KvGeCurve3dImpl& curve, double a, double b, double c,
                                 double coarse, KvGeArcLengthContext& context) {
  if (context.depth >= 31) throw KvError(eNotImplementedYet);
  context.evaluations += 8;
  context.cells *= 2;
  ++context.depth;
  const double ml = 0.5 * (a + b), mr = 0.5 * (b + c);
  const double h = context.range / double(context.cells);
  double left = 0.0, right = 0.0;
  constexpr double kNodes[2][2] = {{0.169990521792427, 0.326072577431272},
                                   {0.430568155797026, 0.173927422568727}};
  for (const auto& node : kNodes) {
    const double t = node[0] * h;
    left += node[1] * (speed(curve, ml - t) + speed(curve, ml + t));
    right += node[1] * (speed(curve, mr - t) + speed(curve, mr + t));
  }
  left *= h;
  right *= h;
  const double difference = left + right - coarse;
  // The rule's error falls by 2^8 per halving: a 256th of the change estimates what is missing.
  context.lastCorrection = difference * 0.00390625;
  context.runningTotal += difference;
  // The top level has no coarse estimate to compare with: its change is the whole estimate, and
  // accepting it would add a 256th of the length as a correction, so it is always refined.
  const bool topLevel = context.depth == 1;
  if (!topLevel && std::fabs(context.lastCorrection) <=
                       context.runningTotal * context.tolerance / double(context.cells)) {
    context.correctionSum += context.lastCorrection;
    context.cells /= 2;
    --context.depth;
    return;
  }
  if (context.evaluations >= context.evaluationLimit) throw KvError(eNotImplementedYet);
  kvgeEllipArcLengthIntegrate(curve, b, mr, c, right, context);
  kvgeEllipArcLengthIntegrate(curve, a, ml, b, left, context);
  context.correctionSum += context.lastCorrection;
  context.cells /= 2;
  --context.depth;
}

double kvgeIntegrateArcLength(const KvGeCurve3dImpl& curve, double from, double to,
                              double tolerance) {
  if (!std::isfinite(from) || !std::isfinite(to)) {
    kvgeErrorHandler(eInvalidInput);
    return 0.0;
  }
  if (from > to) std::swap(from, to);
  KvGeArcLengthContext context;
  context.tolerance = tolerance;
  context.start = from;
  context.range = to - from;
  kvgeEllipArcLengthIntegrate(curve, from, 0.5 * (from + to), to, 0.0, context);
  return context.correctionSum + context.runningTotal;
}
