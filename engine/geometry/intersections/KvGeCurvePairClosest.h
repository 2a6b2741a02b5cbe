#ifndef KV_GE_CURVE_PAIR_CLOSEST_H
#define KV_GE_CURVE_PAIR_CLOSEST_H

#include <cmath>
#include <limits>

#include "KvGeParamInterval.h"

// The nearest pair of points of two curves, 2D or 3D alike, found from the curves' own nearest-
// point queries: starting from the best of the seed parameters of the first curve, the two
// queries answer each other in turn until the parameters settle. Each query may be a closed form
// (a line) or a search, so the pair is exact for two linear entities and for a curve against a
// straight one, and a local optimum near the best seed otherwise.
//
// evalA/evalB map a parameter to a point, nearA/nearB a point of the other curve to a parameter
// of their own, distance measures a pair (a projected distance for the projecting forms).
template <class EvalA, class EvalB, class NearA, class NearB, class Distance>
void kvgeAlternateClosest(EvalA&& evalA, EvalB&& evalB, NearA&& nearA, NearB&& nearB,
                          Distance&& distance, const double* seeds, int seedCount, double& s,
                          double& t) {
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < seedCount; ++i) {
    const double candidateT = nearB(evalA(seeds[i]));
    const double d = distance(evalA(seeds[i]), evalB(candidateT));
    if (d < best) {
      best = d;
      s = seeds[i];
      t = candidateT;
    }
  }
  // Each round cannot lengthen the pair; near-parallel straight pieces converge slowest, and a
  // bounded count keeps those from running on.
  for (int round = 0; round < 500; ++round) {
    const double nextS = nearA(evalB(t));
    const double nextT = nearB(evalA(nextS));
    const double d = distance(evalA(nextS), evalB(nextT));
    if (!(d <= best)) break;
    const bool settled = std::fabs(nextS - s) <= 1e-15 * (1.0 + std::fabs(s)) &&
                         std::fabs(nextT - t) <= 1e-15 * (1.0 + std::fabs(t));
    best = d;
    s = nextS;
    t = nextT;
    if (settled) break;
  }
}

// The pair search of two curve implementations (2D or 3D) seeded along whichever curve is
// bounded: 33 evenly spaced seeds of a when a is bounded on both sides, else of b when b is; with
// neither, one seed at a's finite end (0 when it has none). s receives a's parameter and t b's.
template <class CurveImpl, class NearA, class NearB, class Distance>
void kvgeSeededClosestPair(const CurveImpl& a, const CurveImpl& b, NearA&& nearA, NearB&& nearB,
                           Distance&& distance, double& s, double& t) {
  constexpr int kPairSeeds = 33;
  const auto evalA = [&](double u) { return a.evalPoint(u); };
  const auto evalB = [&](double u) { return b.evalPoint(u); };
  KvGeParamInterval rangeA, rangeB;
  a.getInterval(rangeA);
  b.getInterval(rangeB);
  double seeds[kPairSeeds];
  const auto spread = [&](const KvGeParamInterval& r) {
    for (int i = 0; i < kPairSeeds; ++i)
      seeds[i] = r.lowerBound + (r.upperBound - r.lowerBound) * i / (kPairSeeds - 1);
  };
  if (rangeA.isBounded()) {
    spread(rangeA);
    kvgeAlternateClosest(evalA, evalB, nearA, nearB, distance, seeds, kPairSeeds, s, t);
  } else if (rangeB.isBounded()) {
    spread(rangeB);
    kvgeAlternateClosest(evalB, evalA, nearB, nearA, distance, seeds, kPairSeeds, t, s);
  } else {
    seeds[0] =
        rangeA.boundedBelow ? rangeA.lowerBound : (rangeA.boundedAbove ? rangeA.upperBound : 0.0);
    kvgeAlternateClosest(evalA, evalB, nearA, nearB, distance, seeds, 1, s, t);
  }
}

#endif  // KV_GE_CURVE_PAIR_CLOSEST_H
