#include "KvGeHatchStroker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvGeEntityKind.h"
#include "KvGeLineSeg2d.h"

namespace {

struct Segment {
  KvGePoint2d a, b;
};

}  // namespace

int64_t kvgeStrokeHatchLines(const KvArray<KvHatchPatternLine>& lines,
                             const KvArray<KvGeCurve2d*>& boundary, double tolerance,
                             int64_t maxDashes, KvGeHatchDashTaker& taker) {
  std::vector<Segment> segments;
  for (const KvGeCurve2d* curve : boundary) {
    if (!curve || !curve->isOfKind(kLineSeg2d)) continue;
    const auto* seg = static_cast<const KvGeLineSeg2d*>(curve);
    Segment s;
    seg->pointAtStart(s.a);
    seg->pointAtEnd(s.b);
    segments.push_back(s);
  }
  taker.notifyDouble(tolerance);
  if (segments.empty() || maxDashes <= 0) return 0;
  int64_t emitted = 0;
  std::vector<double> cuts;
  for (const KvHatchPatternLine& line : lines) {
    const KvGeVector2d u(std::cos(line.angle), std::sin(line.angle));
    const KvGeVector2d n(-u.y, u.x);
    const double spacing = line.offset.dotProduct(n);
    if (!std::isfinite(spacing) || std::fabs(spacing) <= 1e-10) continue;
    double lo = INFINITY, hi = -INFINITY;
    for (const Segment& s : segments) {
      for (const KvGePoint2d& q : {s.a, s.b}) {
        const double d = (q - line.basePoint).dotProduct(n) / spacing;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
      }
    }
    if (!std::isfinite(lo) || !std::isfinite(hi)) continue;
    const double kFirst = std::ceil(lo), kLast = std::floor(hi);
    if (kLast - kFirst + 1.0 > double(maxDashes)) return emitted;
    double period = 0.0;
    for (double d : line.dashes) period += std::fabs(d);
    const bool solid = line.dashes.isEmpty() || period <= 1e-10;
    for (double k = kFirst; k <= kLast; k += 1.0) {
      const KvGePoint2d origin = line.basePoint + line.offset * k;
      cuts.clear();
      for (const Segment& s : segments) {
        const double sa = (s.a - origin).dotProduct(n), sb = (s.b - origin).dotProduct(n);
        if ((sa > 0.0) == (sb > 0.0)) continue;
        const double f = sa / (sa - sb);
        const KvGePoint2d x = s.a + (s.b - s.a) * f;
        cuts.push_back((x - origin).dotProduct(u));
      }
      std::sort(cuts.begin(), cuts.end());
      for (size_t i = 0; i + 1 < cuts.size(); i += 2) {
        const double t0 = cuts[i], t1 = cuts[i + 1];
        if (solid) {
          if (!taker.addDash(origin + u * t0, origin + u * t1)) return emitted + 1;
          if (++emitted >= maxDashes) return emitted;
          continue;
        }
        // Walk the dash pattern from the period that holds t0.
        double t = std::floor(t0 / period) * period;
        size_t j = 0;
        // Gaps emit nothing, so the walk has its own bound besides the dash count.
        int64_t steps = 0;
        while (t < t1 && ++steps <= 4 * maxDashes) {
          const double d = line.dashes[int32_t(j)];
          const double len = std::fabs(d);
          const double s0 = t, s1 = t + len;
          if (d >= 0.0) {
            const double a = std::max(s0, t0), b = std::min(s1, t1);
            if (a <= b && !(len == 0.0 && (s0 < t0 || s0 > t1))) {
              if (!taker.addDash(origin + u * a, origin + u * b)) return emitted + 1;
              if (++emitted >= maxDashes) return emitted;
            }
          }
          t = s1;
          j = (j + 1) % size_t(line.dashes.length());
          // Only dots in the pattern: the period is 0 and was refused above; a pattern of dots
          // and gaps always moves forward by its gaps.
        }
      }
    }
  }
  return emitted;
}
