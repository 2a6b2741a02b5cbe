#ifndef KV_GE_OFFSET_EVALUATION_H
#define KV_GE_OFFSET_EVALUATION_H

#include <cmath>
#include <cstdint>

// The point and up to three derivatives of the offset curve P = C + d * turn(u), u = C' / |C'|
// the unit tangent of a base curve C and turn a fixed linear map (N x v in space, the quarter
// turn to the left in the plane). base holds C and its first count + 1 derivatives; out receives
// count + 1 vectors. False, out untouched, where the base curve's speed is below 1e-50: the
// offset direction is not defined there. The derivatives of u come from those of
// g = (C' . C')^(-1/2): u = g C', u' = g' C' + g C'', and so on.
template <class Vector, class Turn>
bool kvgeOffsetDerivatives(const Vector* base, int32_t count, double distance, Turn&& turn,
                           Vector* out) {
  const Vector& t = base[1];
  const double q = t.dotProduct(t);
  if (!(q >= 1e-100)) return false;
  const double s = 1.0 / std::sqrt(q);
  const double s3 = s * s * s, s5 = s3 * s * s, s7 = s5 * s * s;
  Vector zero = t * 0.0;
  const Vector& a = count >= 1 ? base[2] : zero;
  const Vector& b = count >= 2 ? base[3] : zero;
  const Vector& e = count >= 3 ? base[4] : zero;
  const double q1 = 2.0 * t.dotProduct(a);
  const double q2 = 2.0 * (a.dotProduct(a) + t.dotProduct(b));
  const double q3 = 2.0 * (3.0 * a.dotProduct(b) + t.dotProduct(e));
  const double g0 = s;
  const double g1 = -0.5 * s3 * q1;
  const double g2 = 0.75 * s5 * q1 * q1 - 0.5 * s3 * q2;
  const double g3 = -1.875 * s7 * q1 * q1 * q1 + 2.25 * s5 * q1 * q2 - 0.5 * s3 * q3;
  const Vector u[4] = {t * g0, t * g1 + a * g0, t * g2 + a * (2.0 * g1) + b * g0,
                       t * g3 + a * (3.0 * g2) + b * (3.0 * g1) + e * g0};
  for (int32_t k = 0; k <= count && k <= 3; ++k)
    out[k] = base[k] + turn(u[k]) * distance;
  return true;
}

#endif  // KV_GE_OFFSET_EVALUATION_H
