#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "KvArray.h"
#include "KvGeCurveIntersectors.h"
#include "KvGeParamInterval.h"
#include "KvGePolyline3d.h"

namespace {

using P = KvGePoint3d;

// Where the polyline through the vertices (in the plane z = 0) passes a point more than once,
// by trying every pair of segments that are not neighbours: the crossing parameters, segment k
// spanning [k, k + 1], gathered by point; the order of the first parameters is the order along
// the curve whatever its own parametrisation.
struct SelfCrossingOracle {
  P point;
  std::vector<double> params;
};

std::vector<SelfCrossingOracle> selfCrossingsByBruteForce(const std::vector<P>& v) {
  std::vector<SelfCrossingOracle> out;
  auto add = [&](const P& p, double param) {
    for (SelfCrossingOracle& o : out)
      if (o.point.distanceTo(p) < 1e-9) {
        for (double held : o.params)
          if (std::fabs(held - param) < 1e-9) return;
        o.params.push_back(param);
        return;
      }
    out.push_back({p, {param}});
  };
  const int32_t n = int32_t(v.size()) - 1;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 2; j < n; ++j) {
      const double ax = v[i + 1].x - v[i].x, ay = v[i + 1].y - v[i].y;
      const double bx = v[j + 1].x - v[j].x, by = v[j + 1].y - v[j].y;
      const double det = ax * (-by) - ay * (-bx);
      if (std::fabs(det) < 1e-14) continue;
      const double rx = v[j].x - v[i].x, ry = v[j].y - v[i].y;
      const double s = (rx * (-by) - ry * (-bx)) / det;
      const double t = (ax * ry - ay * rx) / det;
      if (s < -1e-12 || s > 1 + 1e-12 || t < -1e-12 || t > 1 + 1e-12) continue;
      const P p(v[i].x + s * ax, v[i].y + s * ay, 0);
      add(p, i + s);
      add(p, j + t);
    }
  for (SelfCrossingOracle& o : out)
    std::sort(o.params.begin(), o.params.end());
  std::sort(out.begin(), out.end(), [](const SelfCrossingOracle& a, const SelfCrossingOracle& b) {
    return a.params[0] < b.params[0];
  });
  return out;
}

void expectSelfCrossings(const std::vector<P>& vertices) {
  KvArray<P> points;
  for (const P& p : vertices)
    points.append(p);
  const KvGePolyline3d polyline(points);
  KvGeParamInterval own;
  polyline.getInterval(own);
  KvGeCurveSelfIntersections search(polyline, {own.lowerBound, own.upperBound}, {1e-10, 1e-9});
  ASSERT_TRUE(search.run());
  const std::vector<SelfCrossingOracle> expected = selfCrossingsByBruteForce(vertices);
  const KvArray<KvGeCurveSelfIntersections::Record>& records = search.records();
  ASSERT_EQ(records.length(), int32_t(expected.size()));
  for (int32_t k = 0; k < records.length(); ++k) {
    const KvGeCurveSelfIntersections::Record& r = records[k];
    EXPECT_LT(r.point.distanceTo(expected[size_t(k)].point), 1e-8);
    ASSERT_EQ(r.params.length(), int32_t(expected[size_t(k)].params.size()));
    ASSERT_EQ(r.ranges.length(), r.params.length());
    // The curve's parameters need not be the segment counts of the oracle: each must lead back
    // to the point, and they must be distinct passes.
    for (int32_t j = 0; j < r.params.length(); ++j) {
      EXPECT_LT(polyline.evalPoint(r.params[j]).distanceTo(r.point), 1e-8);
      if (j > 0) EXPECT_GT(r.params[j] - r.params[j - 1], 1e-6);
      EXPECT_LE(r.ranges[j].lowerBound, r.params[j]);
      EXPECT_GE(r.ranges[j].upperBound, r.params[j]);
    }
  }
}

TEST(KvGeCurveSelfIntersections, AThreefoldPassIsOneRecordWithThreeParameters) {
  // Through the origin three times: along the x axis, then both diagonals.
  const std::vector<P> vertices = {P(-1, 0, 0),  P(1, 0, 0),      P(1, 1, 0),
                                   P(-1, -1, 0), P(-1.5, 1.5, 0), P(1, -1, 0)};
  expectSelfCrossings(vertices);
  const std::vector<SelfCrossingOracle> expected = selfCrossingsByBruteForce(vertices);
  int32_t threefold = 0;
  for (const SelfCrossingOracle& o : expected)
    if (o.params.size() == 3 && o.point.distanceTo(P(0, 0, 0)) < 1e-12) ++threefold;
  EXPECT_EQ(threefold, 1);
}

TEST(KvGeCurveSelfIntersections, SeededZigzagsMatchTheBruteForcePairs) {
  std::mt19937 random(4153);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  for (int32_t round = 0; round < 12; ++round) {
    std::vector<P> vertices;
    for (int32_t k = 0; k < 7; ++k)
      vertices.push_back(P(coordinate(random), coordinate(random), 0));
    expectSelfCrossings(vertices);
  }
}

TEST(KvGeCurveSelfIntersections, ACurveThatNeverMeetsItselfHasNoRecords) {
  KvArray<P> points;
  for (const P& p : {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)})
    points.append(p);
  const KvGePolyline3d polyline(points);
  KvGeParamInterval own;
  polyline.getInterval(own);
  KvGeCurveSelfIntersections search(polyline, {own.lowerBound, own.upperBound}, {1e-10, 1e-9});
  ASSERT_TRUE(search.run());
  EXPECT_TRUE(search.records().isEmpty());
  // An open range cannot be searched.
  KvGeCurveSelfIntersections open(polyline, {-1e100, 1e100}, {1e-10, 1e-9});
  EXPECT_FALSE(open.run());
  EXPECT_TRUE(open.records().isEmpty());
}

}  // namespace
