#ifndef KV_GE_MINIMIZE_H
#define KV_GE_MINIMIZE_H

#include <algorithm>
#include <cmath>

// The minimum of f within [a, b] by golden-section search, started from the value at guess (kept
// when the search finds nothing lower).
template <class F>
double kvgeGoldenSection(F&& f, double a, double b, double guess, double& value) {
  constexpr double kInverseGolden = 0.6180339887498949;
  double c = b - kInverseGolden * (b - a), d = a + kInverseGolden * (b - a);
  double fc = f(c), fd = f(d);
  // 0.618^90 shrinks the bracket below the spacing of doubles within it.
  for (int i = 0; i < 90 && b - a > 0.0; ++i) {
    if (fc < fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - kInverseGolden * (b - a);
      fc = f(c);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + kInverseGolden * (b - a);
      fd = f(d);
    }
  }
  const double middle = 0.5 * (a + b), found = f(middle);
  if (found > value) return guess;
  value = found;
  return middle;
}

// The minimum of f over [lower, upper]: every sample of count + 1 evenly spaced ones that is no
// higher than its neighbours is refined between them, and the lowest result wins. Finds the
// global minimum whenever the samples separate the basins of f; equal samples (the two ends of a
// closed curve) are each refined.
template <class F>
double kvgeMinimizeSampled(F&& f, double lower, double upper, int count) {
  if (lower > upper) std::swap(lower, upper);
  count = std::max(count, 1);
  const double step = (upper - lower) / count;
  const auto at = [&](int i) { return i == count ? upper : lower + i * step; };
  double previous = f(lower), current = previous;
  double best = lower, bestValue = previous;
  for (int i = 0; i <= count; ++i) {
    const double next = i < count ? f(at(i + 1)) : current;
    if (current <= previous && current <= next && step > 0.0) {
      double value = current;
      const double t = kvgeGoldenSection(f, std::max(lower, at(i) - step),
                                         std::min(upper, at(i) + step), at(i), value);
      if (value < bestValue) {
        bestValue = value;
        best = t;
      }
    } else if (current < bestValue) {
      bestValue = current;
      best = at(i);
    }
    previous = current;
    current = next;
  }
  return best;
}

#endif  // KV_GE_MINIMIZE_H
