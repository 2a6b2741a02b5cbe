#include "KvDbSplineKnotRepair.h"

#include <cmath>

KvResult kvdbRepairSplineKnots(int32_t degree, const KvArray<KvGePoint3d>& controlPoints,
                               KvGeKnotSequence& knots, const KvArray<double>& weights) {
  const int32_t a = knots.length();
  const int32_t d = degree;
  if (a == 0 || d <= 0) return eOk;
  if (!weights.isEmpty() && weights.length() != controlPoints.length()) return eOk;
  if (int64_t(a) != int64_t(controlPoints.length()) + d + 1) return eOk;
  const double t = knots.tolerance();
  const double s = 10.0 * t;
  KvArray<double>& values = knots.values();
  double* k = values.writableData();
  const double e = k[0];
  int32_t i0 = 1;
  while (i0 < a && !(k[i0] > e + t))
    ++i0;
  if (i0 >= a) return eOk;
  const double g = k[a - 1];
  int32_t i1 = a - 2;
  while (i1 >= i0 && !(k[i1] < g - t))
    --i1;
  if (i1 < i0) i1 = i0 - 1;
  // Only clamped vectors are repaired.
  if (i0 < d + 1 || a - i1 - 1 < d + 1) return eOk;
  const int32_t m = knots.multiplicityAt(i0);
  const double v = (k[i0 + m - 1] + k[i0 - 1]) * 0.5;
  const double A = (k[a - 1] + k[i1 >= 0 ? i1 : 0]) * 0.5;
  int32_t j = 1;
  for (int32_t i = d + 1; i <= i0 - 1; ++i, ++j)
    k[i] = j <= d ? v : v + s * (j - d);
  if (std::fabs(v - A) > t) j = 1;
  for (int32_t i = i1 + 1; i <= a - d - 2; ++i, ++j)
    k[i] = j <= d ? A : A + s * (j - d);
  for (int32_t p = i0; p <= i1;) {
    const double b = k[p];
    int32_t l = p + 1;
    while (l <= i1 && !(k[l] > b + t))
      ++l;
    for (int32_t q = p + d, step = 1; q < l; ++q, ++step)
      k[q] += s * step;
    p = l;
  }
  return eOk;
}
