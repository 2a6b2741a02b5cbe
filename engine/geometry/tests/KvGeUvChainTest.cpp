#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "KvGeCylinder.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeTolerance.h"
#include "KvGeTorus.h"
#include "KvGeUvChain.h"

namespace kvgeuvchaintest {

namespace {

constexpr double kUvTwoPi = 6.283185307179586;

// Height in u over [0, 5], the angle in v over [0, 2 pi].
KvGeCylinder uvCylinder() {
  return KvGeCylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                      KvGeParamInterval(0.0, 5.0), 0.0, kUvTwoPi);
}

}  // namespace

TEST(KvGeUvChain, AttachReadsRangesAndPeriods) {
  KvGeCylinder cylinder = uvCylinder();
  KvGeUvChain chain;
  chain.attachSurface(&cylinder, kvgeDefaultTolerance);
  EXPECT_FALSE(chain.isPeriodic(0));
  EXPECT_TRUE(chain.isPeriodic(1));
  EXPECT_NEAR(chain.period(1), kUvTwoPi, 1e-12);
  EXPECT_EQ(chain.period(0), 0.0);
  KvGePlane plane;
  KvGeUvChain flat;
  flat.attachSurface(&plane, kvgeDefaultTolerance);
  EXPECT_FALSE(flat.isPeriodic(0));
  EXPECT_FALSE(flat.isPeriodic(1));
  flat.attachSurface(nullptr, kvgeDefaultTolerance);  // changes nothing
  EXPECT_FALSE(flat.isPeriodic(1));
  chain.attachSurface(nullptr, kvgeDefaultTolerance);  // keeps the cylinder's period
  EXPECT_TRUE(chain.isPeriodic(1));
  EXPECT_NEAR(chain.period(1), kUvTwoPi, 1e-12);
}

// Entry 1 follows entry 0 whose last point has v = 6.2; each row gives entry 1's first v and the
// net shift the alignment must make. The oracle: afterwards the jump is at most half a period
// and the points moved by exactly shift periods.
TEST(KvGeUvChain, AlignWithPreviousShiftsByWholePeriods) {
  struct Case {
    double v;
    int32_t shift;
  };
  const Case cases[] = {
      {0.1, 1},                   // across the seam forwards
      {6.0, 0},                   // already continuous
      {6.2 + kUvTwoPi, -1},       // one period too far
      {0.1 - 10 * kUvTwoPi, 11},  // ten whole periods first, then a single step
      {0.1 + 10 * kUvTwoPi, -9},
      {3.1, 0},  // less than half a period away
      {2.9, 1},
  };
  KvGeCylinder cylinder = uvCylinder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    KvGeUvChain chain;
    chain.attachSurface(&cylinder, kvgeDefaultTolerance);
    chain.append({1, 5.0}, {1, 5.6}, {1, 6.2});
    chain.append({2, c.v}, {2, c.v + 0.1}, {2, c.v + 0.2});
    chain.alignWithPrevious(0);
    EXPECT_EQ(chain.shift(1).v, c.shift);
    EXPECT_EQ(chain.shift(1).u, 0);
    EXPECT_EQ(chain.shift(0).v, 0);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(chain.entry(1).points[i].y, c.v + 0.1 * i + c.shift * kUvTwoPi, 1e-9);
      EXPECT_EQ(chain.entry(1).points[i].x, 2.0);  // u is not periodic
    }
    EXPECT_LE(std::fabs(chain.entry(1).points[0].y - 6.2), 0.5 * kUvTwoPi + 1e-12);
    // Cyclic indices: entry -1 is the last, entry 2 the first.
    EXPECT_EQ(&chain.entry(-1), &chain.entry(1));
    EXPECT_EQ(&chain.entry(2), &chain.entry(0));
  }
}

TEST(KvGeUvChain, NormalizeRunMovesIntoRangeAndReportsSeams) {
  struct Case {
    const char* name;
    double v[2];  // entries' v (all three points alike)
    double u[2];
    int32_t bits;
    int32_t shift;  // periods each entry moves
  };
  const Case cases[] = {
      {"along the lower seam", {0.0, 0.0}, {1, 3}, KvGeUvChain::kSeamVLower, 0},
      {"along the upper seam",
       {kUvTwoPi - 1e-4, kUvTwoPi - 1e-4},
       {1, 3},
       KvGeUvChain::kSeamVUpper,
       0},
      {"lower seam two periods up",
       {2 * kUvTwoPi, 2 * kUvTwoPi},
       {1, 3},
       KvGeUvChain::kSeamVLower,
       -2},
      {"inside, one period down", {1.0 - kUvTwoPi, 2.0 - kUvTwoPi}, {1, 3}, 0, 1},
      {"inside", {1.0, 2.0}, {1, 3}, 0, 0},
  };
  KvGeCylinder cylinder = uvCylinder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeUvChain chain;
    chain.attachSurface(&cylinder, kvgeDefaultTolerance);
    chain.append({-7, 9}, {-7, 9}, {-7, 9});  // outside the run: left alone
    for (int32_t k = 0; k < 2; ++k)
      chain.append({c.u[k], c.v[k]}, {c.u[k] + 0.5, c.v[k]}, {c.u[k] + 1, c.v[k]});
    EXPECT_EQ(chain.normalizeRun(1, 3), c.bits);
    for (int32_t k = 1; k < 3; ++k) {
      EXPECT_EQ(chain.shift(k).v, c.shift);
      EXPECT_NEAR(chain.entry(k).points[1].y, c.v[k - 1] + c.shift * kUvTwoPi, 1e-9);
      EXPECT_GE(chain.entry(k).points[1].y, -1e-9);
      EXPECT_LE(chain.entry(k).points[1].y, kUvTwoPi);
    }
    EXPECT_EQ(chain.entry(0).points[0].y, 9.0);
    EXPECT_EQ(chain.shift(0).v, 0);
  }
  KvGeUvChain chain;
  chain.attachSurface(&cylinder, kvgeDefaultTolerance);
  chain.append({1, 20}, {1, 20}, {1, 20});
  EXPECT_EQ(chain.normalizeRun(0, 0), -1);
  EXPECT_EQ(chain.normalizeRun(1, 0), -1);
  EXPECT_EQ(chain.entry(0).points[0].y, 20.0);
}

// A torus whose u range starts at 1, not at 0: the seam bits of u are measured from the surface's
// own lower bound, and the u shifts keep v alone.
TEST(KvGeUvChain, SeamsInUAreMeasuredFromTheSurfaceRange) {
  const double lower = 1.0;
  KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                  lower, lower + kUvTwoPi, 0.0, kUvTwoPi);
  struct Case {
    const char* name;
    double u;  // every point of the run
    int32_t bits;
    int32_t shift;
  };
  const Case cases[] = {
      {"along u = lower", lower, KvGeUvChain::kSeamULower, 0},
      {"just below the upper end", lower + kUvTwoPi - 1e-4, KvGeUvChain::kSeamUUpper, 0},
      // The wrap is half-open: the upper end itself is the lower seam.
      {"one period up", lower + kUvTwoPi, KvGeUvChain::kSeamULower, -1},
      {"three periods down", lower - 3 * kUvTwoPi, KvGeUvChain::kSeamULower, 3},
      {"off the seam", lower + 2.0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeUvChain chain;
    chain.attachSurface(&torus, kvgeDefaultTolerance);
    ASSERT_TRUE(chain.isPeriodic(0));
    chain.append({c.u, 1.0}, {c.u, 1.5}, {c.u, 2.0});
    chain.append({c.u, 2.0}, {c.u, 2.5}, {c.u, 3.0});
    EXPECT_EQ(chain.normalizeRun(0, 2), c.bits);
    for (int32_t k = 0; k < 2; ++k) {
      EXPECT_EQ(chain.shift(k).u, c.shift);
      EXPECT_EQ(chain.shift(k).v, 0);
      EXPECT_NEAR(chain.entry(k).points[0].x, c.u + c.shift * kUvTwoPi, 1e-9);
      EXPECT_EQ(chain.entry(k).points[0].y, 1.0 + k);
    }
  }
  // Alignment in u: an entry starting 0.1 past the seam after one ending 0.1 before it.
  KvGeUvChain chain;
  chain.attachSurface(&torus, kvgeDefaultTolerance);
  chain.append({lower + 6.0, 1.0}, {lower + 6.1, 1.0}, {lower + kUvTwoPi - 0.1, 1.0});
  chain.append({lower + 0.1, 1.0}, {lower + 0.2, 1.0}, {lower + 0.3, 1.0});
  chain.alignWithPrevious(0);
  EXPECT_EQ(chain.shift(1).u, 1);
  EXPECT_NEAR(chain.entry(1).points[0].x, lower + 0.1 + kUvTwoPi, 1e-9);
}

}  // namespace kvgeuvchaintest
