#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeIntervalSplitter.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

// What the splitter is offered: a point with its tolerance, or a curve from a to b.
struct SplitterOffer {
  bool isCurve;
  P a;
  P b;
  double tolerance;
};

struct SplitterRow {
  const char* name;
  std::vector<SplitterOffer> offers;
  std::vector<std::pair<double, double>> pieces;
};

TEST(KvGeIntervalSplitter, CutsAtPointsAndLeavesOutCoveredStretches) {
  // The segment from (0, 0, 0) to (10, 0, 0) over [0, 1]: parameter t is at x = 10 t.
  const KvGeLineSeg3d seg(P(0, 0, 0), P(10, 0, 0));
  const double tol = 1e-6;
  const std::vector<SplitterRow> rows = {
      {"nothing offered", {}, {{0, 1}}},
      {"a point inside", {{false, P(4, 0, 0), P(), 0.0}}, {{0, 0.4}, {0.4, 1}}},
      {"a point off the curve", {{false, P(4, 2 * tol, 0), P(), 0.0}}, {{0, 1}}},
      {"a point within tol of it", {{false, P(4, 0.5 * tol, 0), P(), 0.0}}, {{0, 0.4}, {0.4, 1}}},
      {"a point near an end", {{false, P(0.9 * tol, 0, 0), P(), 0.0}}, {{0, 1}}},
      {"a point near an end within its own tolerance",
       {{false, P(10 - 5e-5, 0, 0), P(), 1e-4}},
       {{0, 1}}},
      {"a point past its own tolerance from the end",
       {{false, P(10 - 5e-3, 0, 0), P(), 1e-4}},
       {{0, 0.9995}, {0.9995, 1}}},
      {"a point beyond the end", {{false, P(12, 0, 0), P(), 0.0}}, {{0, 1}}},
      {"two points 1e-11 apart are one",
       {{false, P(3, 0, 0), P(), 0.0}, {false, P(3 + 1e-10, 0, 0), P(), 0.0}},
       {{0, 0.3}, {0.3, 1}}},
      {"two points",
       {{false, P(7, 0, 0), P(), 0.0}, {false, P(2, 0, 0), P(), 0.0}},
       {{0, 0.2}, {0.2, 0.7}, {0.7, 1}}},
      {"a covering curve", {{true, P(2, 0, 0), P(5, 0, 0), 0.0}}, {{0, 0.2}, {0.5, 1}}},
      {"a covering curve running backwards",
       {{true, P(5, 0, 0), P(2, 0, 0), 0.0}},
       {{0, 0.2}, {0.5, 1}}},
      {"a covering curve past the end", {{true, P(8, 0, 0), P(15, 0, 0), 0.0}}, {{0, 0.8}}},
      {"a crossing curve", {{true, P(3, -1, 0), P(3, 1, 0), 0.0}}, {{0, 1}}},
      {"a covering curve and a point inside it",
       {{true, P(2, 0, 0), P(5, 0, 0), 0.0}, {false, P(3, 0, 0), P(), 0.0}},
       {{0, 0.2}, {0.5, 1}}},
      {"the whole curve covered", {{true, P(-1, 0, 0), P(11, 0, 0), 0.0}}, {}},
  };
  for (const SplitterRow& row : rows) {
    KvGeIntervalSplitter splitter(seg, {0, 1}, {1e-10, tol});
    std::vector<std::unique_ptr<KvGeLineSeg3d>> curves;
    for (const SplitterOffer& offer : row.offers) {
      if (offer.isCurve) {
        curves.push_back(std::make_unique<KvGeLineSeg3d>(offer.a, offer.b));
        splitter.addCurve(*curves.back(), {0, 1});
      } else {
        splitter.addPoint(offer.a, offer.tolerance);
      }
    }
    const KvArray<KvGeRange> pieces = splitter.pieces();
    ASSERT_EQ(pieces.length(), int32_t(row.pieces.size())) << row.name;
    for (int32_t k = 0; k < pieces.length(); ++k) {
      EXPECT_NEAR(pieces[k].lowerBound, row.pieces[size_t(k)].first, 1e-9) << row.name;
      EXPECT_NEAR(pieces[k].upperBound, row.pieces[size_t(k)].second, 1e-9) << row.name;
    }
  }
}

TEST(KvGeIntervalSplitter, PointsOnAnArcSplitAtTheirAngles) {
  // Seeded points on a circle of radius 2: each splits the arc at its own angle.
  const KvGeCircArc3d arc(P(0, 0, 0), V(0, 0, 1), 2.0);
  std::mt19937 random(41);
  std::uniform_real_distribution<double> angle(0.1, 6.1);
  for (int32_t round = 0; round < 20; ++round) {
    KvGeIntervalSplitter splitter(arc, {0, 2 * M_PI}, {1e-10, 1e-9});
    std::vector<double> expected = {0.0, 2 * M_PI};
    for (int32_t k = 0; k < 3; ++k) {
      const double a = angle(random);
      EXPECT_TRUE(splitter.addPoint(P(2 * std::cos(a), 2 * std::sin(a), 0), 0.0));
      expected.push_back(a);
    }
    std::sort(expected.begin(), expected.end());
    const KvArray<KvGeRange> pieces = splitter.pieces();
    ASSERT_EQ(pieces.length(), int32_t(expected.size()) - 1);
    for (int32_t k = 0; k < pieces.length(); ++k) {
      EXPECT_NEAR(pieces[k].lowerBound, expected[size_t(k)], 1e-8);
      EXPECT_NEAR(pieces[k].upperBound, expected[size_t(k) + 1], 1e-8);
    }
  }
}

TEST(KvGeIntervalSplitter, SortAndMergeKeepsTheFirstOfCloseValues) {
  struct Row {
    std::vector<double> in;
    double tolerance;
    std::vector<double> out;
  } rows[] = {
      {{}, 1e-10, {}},
      {{3, 1, 2}, 1e-10, {1, 2, 3}},
      {{1, 1 + 5e-11, 2}, 1e-10, {1, 2}},
      {{1, 1 + 2e-10, 2}, 1e-10, {1, 1 + 2e-10, 2}},
      // Each value is compared with the one kept, not with its neighbour.
      {{0, 0.6, 1.2, 1.8}, 1.0, {0, 1.2}},
      {{5, 5, 5}, 1e-10, {5}},
  };
  for (const Row& row : rows) {
    std::vector<double> values = row.in;
    kvgeSortAndMergeParams(values, row.tolerance);
    EXPECT_EQ(values, row.out);
  }
}

}  // namespace
