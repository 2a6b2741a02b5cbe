#ifndef KV_GE_NURBS_VALIDATION_H
#define KV_GE_NURBS_VALIDATION_H

#include <cstdint>

class KvGePoint3d;

// Which checks of raw NURBS arrays run. The validators only read; the first check that fails
// throws KvError eInvalidInput with a message naming the element, its index and its value.
enum KvGeNurbsChecks : uint32_t {
  // Emptiness, degree and counts of a whole definition; size limits and NaN, infinite and huge
  // values of every knot and weight.
  kNurbsCheckSizesAndValues = 0x1,
  // Knots non-decreasing within the knot tolerance.
  kNurbsCheckKnotsSorted = 0x2,
  // A group of coincident knots spans no more than the tolerance (a chain of knots each within
  // the tolerance of the next can make it wider).
  kNurbsCheckKnotGroupWidth = 0x4,
  // The parameter domain is longer than the tolerance.
  kNurbsCheckKnotsNotSingular = 0x8,
  // No knot group repeats more often than the order.
  kNurbsCheckMultiplicityOrder = 0x10,
  // No interior knot group repeats more often than the degree.
  kNurbsCheckMultiplicityDegree = 0x20,
  // The first and the last degree + 1 knots are equal within the tolerance.
  kNurbsCheckKnotsClamped = 0x40,
  kNurbsCheckWeightsNotNegative = 0x10000,
  kNurbsCheckWeightsPositive = 0x20000,
  kNurbsCheckWeightsPresent = 0x40000,
};

// What a single edited knot can break: its order and grouping against its neighbours. The counts
// and the clamping cannot change through such an edit.
constexpr uint32_t kNurbsChecksAfterKnotEdit =
    kNurbsCheckKnotsSorted | kNurbsCheckKnotGroupWidth | kNurbsCheckKnotsNotSingular |
    kNurbsCheckMultiplicityOrder | kNurbsCheckMultiplicityDegree;

// A whole definition; the degree is numKnots - numPoints - 1. numWeights 0 is a non-rational
// definition. Runs the size tests of the definition (under kNurbsCheckSizesAndValues), then the
// knots, the weights (threshold 1e-9) and the control points.
void kvgeValidateNurbsData(const KvGePoint3d* points, int32_t numPoints, const double* weights,
                           int32_t numWeights, const double* knots, int32_t numKnots,
                           double knotTolerance, uint32_t checks);
// The knot checks of checks. Those that look at the ends (clamping, a singular domain) need
// numKnots >= 2 degree + 2: without the size checks a shorter vector is refused with the size
// message instead of being read past its end.
void kvgeValidateKnots(const double* knots, int32_t numKnots, int32_t degree, double knotTolerance,
                       uint32_t checks);
// The weight checks of checks; weights must exceed positiveThreshold under
// kNurbsCheckWeightsPositive.
void kvgeValidateWeights(const double* weights, int32_t numWeights, double positiveThreshold,
                         uint32_t checks);
// Every point finite and no farther than 1e19 from the origin; has no check bits.
void kvgeValidateControlPoints(const KvGePoint3d* points, int32_t numPoints);

#endif  // KV_GE_NURBS_VALIDATION_H
