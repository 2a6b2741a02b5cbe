#include "KvMdPathCurveExtension.h"

#include <cmath>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeBracketThreshold.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeKnotUtilities.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbExtrusion.h"
#include "KvGeParamInterval.h"

namespace {

constexpr KvGeTolerance kLengthTolerance{1e-10, 1e-10};
constexpr int32_t kBisections = 10;
constexpr int32_t kStepLimit = 100;

// A NURBS curve's definition, rebuilt over other intervals while the bracket search probes.
struct NurbsDefinition {
  int32_t degree = 0;
  bool rational = false;
  bool periodic = false;
  KvGeKnotSequence knots{1e-9};
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;

  std::unique_ptr<KvGeNurbCurve3d> over(double lower, double upper) const {
    return std::unique_ptr<KvGeNurbCurve3d>(
        kvgeExtendedNurbCurve(degree, knots, points, weights, KvGeParamInterval(lower, upper)));
  }
};

// The length of the three chords through the span's ends and its two thirds.
double chordLength(const KvGeCurve3d& curve, double from, double to) {
  double length = 0.0;
  KvGePoint3d previous = curve.evalPoint(from);
  for (int32_t i = 1; i <= 3; ++i) {
    const KvGePoint3d next = curve.evalPoint(from + (to - from) * i / 3.0);
    length += next.distanceTo(previous);
    previous = next;
  }
  return length;
}

struct ExtensionProbe {
  const NurbsDefinition* definition;
  double start, end;
  bool atStart;
  double baseLength;
  double amount;

  // Whether widening the interval by x at the chosen end adds at least the amount.
  bool operator()(double x) const {
    const auto widened =
        atStart ? definition->over(start - x, end) : definition->over(start, end + x);
    return widened->length(kLengthTolerance) - baseLength >= amount;
  }
};

}  // namespace

std::unique_ptr<KvGeCurve3d> kvmdExtendPathCurve(double amounts[2], const KvGeCurve3d& curve,
                                                 const KvGeTolerance& tol) {
  // A NaN passes every comparison below unchanged and an infinity is taken as it is: either
  // would come back as coordinates or angles that are no numbers.
  for (int32_t k = 0; k < 2; ++k)
    if (!std::isfinite(amounts[k])) throw KvError(eInvalidInput, "Extension amount is not finite");
  for (int32_t k = 0; k < 2; ++k)
    if (amounts[k] < tol.equalPoint) amounts[k] = 0.0;
  if (curve.kind() == kLineSeg3d)
    return extendLineSegment(amounts, static_cast<const KvGeLineSeg3d&>(curve));
  if (curve.kind() == kNurbCurve3d)
    return extendNurbsByLengths(amounts, static_cast<const KvGeNurbCurve3d&>(curve), tol);
  std::unique_ptr<KvGeCurve3d> arc;
  if (!extendArcByAngles(kCircArc3d, curve, amounts, arc))
    extendArcByAngles(kEllipArc3d, curve, amounts, arc);
  return arc;
}

std::unique_ptr<KvGeLineSeg3d> extendLineSegment(const double amounts[2],
                                                 const KvGeLineSeg3d& segment) {
  const KvGePoint3d start = segment.startPoint(), end = segment.endPoint();
  const KvGeVector3d d = (end - start).unitCopy(kvgeDefaultTolerance);
  return std::make_unique<KvGeLineSeg3d>(start - d * amounts[0], end + d * amounts[1]);
}

bool extendArcByAngles(int32_t expectedKind, const KvGeCurve3d& arc, const double amounts[2],
                       std::unique_ptr<KvGeCurve3d>& extended) {
  extended.reset();
  if (arc.kind() != expectedKind) return false;
  if (expectedKind == kCircArc3d) {
    auto copy = std::make_unique<KvGeCircArc3d>(static_cast<const KvGeCircArc3d&>(arc));
    copy->setAngles(copy->startAngle() - amounts[0], copy->endAngle() + amounts[1]);
    extended = std::move(copy);
  } else {
    auto copy = std::make_unique<KvGeEllipArc3d>(static_cast<const KvGeEllipArc3d&>(arc));
    copy->setAngles(copy->startAngle() - amounts[0], copy->endAngle() + amounts[1]);
    extended = std::move(copy);
  }
  return true;
}

std::unique_ptr<KvGeNurbCurve3d> extendNurbsByLengths(const double amounts[2],
                                                      const KvGeNurbCurve3d& curve,
                                                      const KvGeTolerance& tol) {
  NurbsDefinition definition;
  curve.getDefinition(definition.degree, definition.rational, definition.periodic, definition.knots,
                      definition.points, definition.weights);
  definition.knots.setTolerance(1e-9);
  KvGeParamInterval interval;
  curve.getInterval(interval);
  const double s = interval.lowerBound, e = interval.upperBound;
  KvArray<KvGeSpanOverlap> spans;
  kvgeCollectSpanOverlaps(definition.degree, definition.knots.asArray().data(),
                          definition.knots.length(), s, e, spans, 1e-10);
  double newStart = s, newEnd = e;
  if (!spans.isEmpty()) {
    const double baseLength = curve.length(kLengthTolerance);
    for (int32_t k = 0; k < 2; ++k) {
      if (!(std::abs(amounts[k]) > tol.equalPoint)) continue;
      const KvGeSpanOverlap& span = k == 0 ? spans[0] : spans[spans.length() - 1];
      const double parameterLength = span.to - span.from;
      // A span of no length makes this infinite, which the bracket search refuses.
      const double x0 = amounts[k] * parameterLength / chordLength(curve, span.from, span.to) * 0.5;
      ExtensionProbe probe{&definition, s, e, k == 0, baseLength, amounts[k]};
      double low = 0.0, high = 0.0;
      kvgeBracketThreshold(x0, probe, kBisections, low, high, kStepLimit);
      // A definition that cannot be carried past its knots (a degree beyond the Taylor
      // extension's) never gains length: the search then ends on a bracket the predicate fails
      // at both ends, and the curve would come back no longer than it was.
      if (!probe(high))
        throw KvError(eGeneralModelingFailure, "Path curve cannot be extended by the length asked");
      if (k == 0)
        newStart = s - high;
      else
        newEnd = e + high;
    }
  }
  return definition.over(newStart, newEnd);
}
