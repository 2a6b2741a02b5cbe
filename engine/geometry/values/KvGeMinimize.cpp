#include "KvGeMinimize.h"

#include <cmath>

namespace {

struct GoldenRatio {
  double g;
  double complement;
};

const GoldenRatio& goldenRatio() {
  static const GoldenRatio ratio = [] {
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    return GoldenRatio{g, 1.0 - g};
  }();
  return ratio;
}

}  // namespace

double kvgeGoldenSectionMinimize(double a, double b, KvGeMinimizedFunction f, void* context,
                                 int32_t steps, double* bestOut, double* aOut, double* bOut) {
  const GoldenRatio& ratio = goldenRatio();
  double x = ratio.g * a + ratio.complement * b;
  double fx = f(context, x);
  // The probe goes between x and the end on the probed side; a probe no better than x moves that
  // end in and turns the search to the other side.
  bool probeB = true;
  for (int32_t i = 0; i < steps; ++i) {
    const double e = probeB ? b : a;
    const double y = ratio.complement * e + ratio.g * x;
    const double fy = f(context, y);
    if (fy >= fx) {
      (probeB ? b : a) = y;
      probeB = !probeB;
    } else {
      (probeB ? a : b) = x;
      x = y;
      fx = fy;
    }
  }
  if (bestOut) *bestOut = x;
  if (aOut) *aOut = a;
  if (bOut) *bOut = b;
  return fx;
}
