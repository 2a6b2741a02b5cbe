#ifndef KV_GE_ARC_LENGTH_CONTEXT_H
#define KV_GE_ARC_LENGTH_CONTEXT_H

#include <cstdint>

class KvGeCurve3dImpl;

// The state one adaptive arc-length integration shares across its levels.
struct KvGeArcLengthContext {
  double tolerance = 0.0;  // relative
  double start = 0.0;      // the lower parameter, for the caller
  double range = 0.0;      // upper minus lower
  double runningTotal = 0.0;
  double correctionSum = 0.0;
  double lastCorrection = 0.0;
  uint32_t evaluationLimit = 500000;
  uint32_t evaluations = 0;
  uint32_t cells = 1;  // 2^depth: the cells of the whole range at the current depth
  uint16_t depth = 0;
};

// Adaptive 4-point Gauss-Legendre integration of the curve's speed |P'(t)| over [a, c], b the
// middle, coarse the estimate the level above had for [a, c] (0 at the top). Each level adds its
// change over coarse to the running total and accepts when a 256th of it is within the cell's
// share of tolerance * total; the top level has no estimate to compare with and always refines.
// Depth 31, or the evaluation limit reached where a cell still needs refining, throws KvError
// eNotImplementedYet.
void kvgeEllipArcLengthIntegrate(const KvGeCurve3dImpl& curve, double a, double b, double c,
                                 double coarse, KvGeArcLengthContext& context);

// The length of the curve between the parameters (either order) by that integration with the
// relative tolerance; non-finite parameters report eInvalidInput.
double kvgeIntegrateArcLength(const KvGeCurve3dImpl& curve, double from, double to,
                              double tolerance);

#endif  // KV_GE_ARC_LENGTH_CONTEXT_H
