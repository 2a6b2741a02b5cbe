#ifndef KV_GE_NURB_FORWARDING_H
#define KV_GE_NURB_FORWARDING_H

// What the public NURBS curves answer through their implementation. One body serves every public
// class whose method asks the same implementation operation: the 2D and the 3D curve's
// implementations offer each operation under one name, with the points and vectors of their
// dimension.

#include <cstdint>

// The fit data's end tangents; true when either is defined.
template <class Impl, class Vector>
bool kvgeForwardFitEndTangents(const Impl& impl, Vector& start, Vector& end) {
  return impl.fitEndTangents(start, end);
}

// Degree, rational flag, periodic flag, knots, control points and weights.
template <class Impl, class Knots, class Points, class Weights>
void kvgeForwardNurbsDefinition(const Impl& impl, int32_t& degree, bool& rational, bool& periodic,
                                Knots& knots, Points& controlPoints, Weights& weights) {
  impl.nurbsDefinition(degree, rational, periodic, knots, controlPoints, weights);
}

// 0 for a curve that is not rational.
template <class Impl>
int32_t kvgeForwardWeightCount(const Impl& impl) {
  return impl.weightCount();
}

template <class Impl>
double kvgeForwardPointWeight(const Impl& impl, int32_t index) {
  return impl.pointWeight(index);
}

// Returns the public curve, as its edits do.
template <class Curve, class Impl>
Curve& kvgeForwardSetPointWeight(Curve& curve, Impl& impl, int32_t index, double weight) {
  impl.setPointWeight(index, weight);
  return curve;
}

#endif  // KV_GE_NURB_FORWARDING_H
