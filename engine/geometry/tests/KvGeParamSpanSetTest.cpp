#include "KvGeParamSpanSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

TEST(KvGeParamSpanSet, SpansRunBetweenCrossingsAndAroundOverlaps) {
  struct Overlap {
    double lower, upper;
  };
  const struct {
    const char* what;
    std::vector<double> params;
    std::vector<Overlap> overlaps;
    std::vector<KvGeRange> spans;
  } cases[] = {
      {"no crossing", {}, {}, {{0, 1}}},
      {"two crossings", {0.7, 0.25}, {}, {{0, 0.25}, {0.25, 0.7}, {0.7, 1}}},
      {"merged within 1e-10", {0.5, 0.5 + 4e-11, 0.5 - 4e-11}, {}, {{0, 0.5 - 4e-11}, {0.5 - 4e-11, 1}}},
      {"a crossing at an end", {0.0, 1.0, 1e-11}, {}, {{0, 1}}},
      {"beyond the range", {-0.5, 1.5, 1.0 + 1e-7}, {}, {{0, 1}}},
      {"an overlap", {0.8}, {{0.6, 0.3}}, {{0, 0.3}, {0.6, 0.8}, {0.8, 1}}},
      {"overlaps nested and touching", {0.45}, {{0.2, 0.5}, {0.3, 0.4}, {0.5, 0.6}}, {{0, 0.2}, {0.6, 1}}},
      {"an overlap past the end", {0.1}, {{0.9, 3.0}}, {{0, 0.1}, {0.1, 0.9}}},
      {"the whole segment along an edge", {0.5}, {{-1, 2}}, {}},
  };
  for (const auto& c : cases) {
    KvGeParamSpanSet set;
    set.init({0.0, 1.0}, 1e-6);
    for (const double t : c.params) set.addParam(t);
    for (const Overlap& o : c.overlaps) set.addRange(o.lower, o.upper);
    KvArray<KvGeRange> spans;
    set.finish(spans);
    ASSERT_EQ(spans.length(), int32_t(c.spans.size())) << c.what;
    for (int32_t i = 0; i < spans.length(); ++i) {
      EXPECT_EQ(spans[i].lowerBound, c.spans[size_t(i)].lowerBound) << c.what << " " << i;
      EXPECT_EQ(spans[i].upperBound, c.spans[size_t(i)].upperBound) << c.what << " " << i;
    }
  }
}

TEST(KvGeParamSpanSet, RandomSetsCoverTheSegmentOutsideTheOverlaps) {
  std::mt19937 rng(3901);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 200; ++round) {
    KvGeParamSpanSet set;
    set.init({-2.0, 3.0}, 0.0);
    std::vector<std::pair<double, double>> overlaps;
    for (int k = 0; k < int(unit(rng) * 20); ++k) set.addParam(-2 + 5 * unit(rng));
    for (int k = 0; k < int(unit(rng) * 4); ++k) {
      const double a = -2 + 5 * unit(rng), b = a + 0.3 * unit(rng);
      set.addRange(a, b);
      overlaps.emplace_back(a, std::min(b, 3.0));
    }
    KvArray<KvGeRange> spans;
    set.finish(spans);
    // Independently: a point of the segment lies in a span exactly when no overlap holds it.
    for (int k = 0; k < 200; ++k) {
      const double t = -2 + 5 * unit(rng);
      bool inOverlap = false;
      for (const auto& o : overlaps) inOverlap = inOverlap || (t >= o.first && t <= o.second);
      bool inSpan = false;
      for (const KvGeRange& s : spans) inSpan = inSpan || (t > s.lowerBound && t < s.upperBound);
      EXPECT_EQ(inSpan, !inOverlap) << round << " " << t;
    }
    for (int32_t i = 0; i + 1 < spans.length(); ++i)
      EXPECT_LE(spans[i].upperBound, spans[i + 1].lowerBound);
  }
}
