// The region cutter's fill: triangles that cover exactly the inside (areas against the shoelace
// sums written here), visible edges exactly along the boundary (their lengths against the
// boundary's), the column pass on vertical sides, shared sides kept invisible.
#include "KvGeRegionCutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeHatchBoundaryTestSupport.h"
#include "KvGeHatchStrokes.h"

namespace kvgeregionfilltest {

namespace {

using Boundary = KvGeTestBoundary;

KvGeHatchFillShell fill(const Boundary& b, int32_t style = 0, double t1 = 1e-10) {
  KvGeHatchFillShell shell;
  KvGeEqualStepHatchStrokes unused(0.0, 1.0);
  kvgeCutRegionByLinesX(b.segments, b.segmentLoop, b.loopTypes, unused, style, true, nullptr,
                        KvGeTolerance{1e-10, t1}, nullptr, &shell, false);
  return shell;
}

const KvGePoint3d& corner(const KvGeHatchFillShell& s, int32_t t, int32_t k) {
  return s.vertices[s.faces[4 * t + 1 + k]];
}

double area(const KvGeHatchFillShell& s) {
  double sum = 0.0;
  for (int32_t t = 0; t < s.faces.length() / 4; ++t) {
    const KvGePoint3d &a = corner(s, t, 0), &b = corner(s, t, 1), &c = corner(s, t, 2);
    sum += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
  }
  return sum;
}

double visibleLength(const KvGeHatchFillShell& s) {
  double sum = 0.0;
  for (int32_t t = 0; t < s.faces.length() / 4; ++t)
    for (int32_t e = 0; e < 3; ++e)
      if (s.edgeVisible[3 * t + e]) sum += corner(s, t, e).distanceTo(corner(s, t, (e + 1) % 3));
  return sum;
}

double shoelace(const std::vector<KvGePoint2d>& p) {
  double twice = 0.0;
  for (size_t k = 0; k < p.size(); ++k) {
    const KvGePoint2d &a = p[k], &b = p[(k + 1) % p.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::fabs(twice) / 2.0;
}

double perimeter(const std::vector<KvGePoint2d>& p) {
  double sum = 0.0;
  for (size_t k = 0; k < p.size(); ++k) sum += p[k].distanceTo(p[(k + 1) % p.size()]);
  return sum;
}

std::vector<uint8_t> flags(const KvGeHatchFillShell& s) {
  return std::vector<uint8_t>(s.edgeVisible.begin(), s.edgeVisible.end());
}

}  // namespace

TEST(KvGeRegionFill, UnitSquareIsOneTrapezoidWithItsSidesMadeVisible) {
  Boundary b;
  b.addSquare(0, 0, 1, 0);
  const KvGeHatchFillShell s = fill(b);
  ASSERT_EQ(s.faces.length(), 8);
  EXPECT_EQ(flags(s), (std::vector<uint8_t>{1, 0, 1, 0, 1, 1}));
  EXPECT_DOUBLE_EQ(area(s), 1.0);
  EXPECT_DOUBLE_EQ(visibleLength(s), 4.0);
  for (const KvGePoint3d& v : s.vertices) EXPECT_EQ(v.z, 0.0);
}

TEST(KvGeRegionFill, TriangleWithAVerticalSideIsOneTriangle) {
  struct Case {
    std::vector<KvGePoint2d> loop;
    std::vector<uint8_t> expected;
  } cases[] = {
      {{{0, 0}, {2, 1}, {0, 2}}, {1, 1, 1}},  // vertical side on the left: edge 0, made visible
      {{{0, 1}, {2, 0}, {2, 2}}, {1, 1, 1}},  // on the right: edge 2
  };
  for (const Case& c : cases) {
    Boundary b;
    b.addLoop(c.loop, 0);
    const KvGeHatchFillShell s = fill(b);
    ASSERT_EQ(s.faces.length(), 4);
    EXPECT_EQ(flags(s), c.expected);
    EXPECT_DOUBLE_EQ(area(s), 2.0);
    EXPECT_NEAR(visibleLength(s), perimeter(c.loop), 1e-12);
  }
}

TEST(KvGeRegionFill, SharedSidesStayInvisible) {
  Boundary b;
  b.addSquare(0, 0, 1, 0);
  b.addLoop({{2, 0}, {1, 0}, {1, 1}, {2, 1}}, 0);  // touching the first along x = 1
  const KvGeHatchFillShell s = fill(b);
  EXPECT_DOUBLE_EQ(area(s), 2.0);
  // The outline of the union: the shared side x = 1 is no boundary of the filled area.
  EXPECT_DOUBLE_EQ(visibleLength(s), 6.0);
  for (int32_t t = 0; t < s.faces.length() / 4; ++t)
    for (int32_t e = 0; e < 3; ++e) {
      const KvGePoint3d &p = corner(s, t, e), &q = corner(s, t, (e + 1) % 3);
      if (p.x == 1.0 && q.x == 1.0) EXPECT_EQ(s.edgeVisible[3 * t + e], 0);
    }
}

TEST(KvGeRegionFill, HolesAndIslandsUnderTheStyles) {
  struct Case {
    int32_t style, outer, middle, inner;
    double area, visible;
  } cases[] = {
      {0, 1, 0, 0, 100 - 36 + 4, 40 + 24 + 8},
      {1, 1, 0, 0, 100, 40},
      {1, 1, 16, 0, 100 - 36, 40 + 24},
      {2, 1, 9, 0, 100 - 36, 40 + 24},  // an external text box stays clear
      {0, 1, 32, 0, 100 - 4, 40 + 8},   // the fill leaves out loops flagged 32
      {0, 1, 256, 0, 100 - 4, 40 + 8},
      {3, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Boundary b;
    b.addSquare(0, 0, 10, c.outer);
    b.addSquare(2, 2, 6, c.middle);
    b.addSquare(4, 4, 2, c.inner);
    const KvGeHatchFillShell s = fill(b, c.style);
    EXPECT_NEAR(area(s), c.area, 1e-9) << c.style << " " << c.middle;
    EXPECT_NEAR(visibleLength(s), c.visible, 1e-9) << c.style << " " << c.middle;
  }
}

TEST(KvGeRegionFill, RandomStarsWithHolesAreCoveredExactly) {
  std::mt19937 random(1162120);
  std::uniform_real_distribution<double> jitter(-0.35, 0.35);
  for (int32_t round = 0; round < 40; ++round) {
    const auto star = [&](KvGePoint2d c, double r0, double r1, int32_t n, bool clockwise) {
      std::uniform_real_distribution<double> r(r0, r1);
      std::vector<KvGePoint2d> p;
      for (int32_t k = 0; k < n; ++k) {
        const double a = 2.0 * M_PI * (k + 0.5 + jitter(random)) / n * (clockwise ? -1.0 : 1.0);
        const double rr = r(random);
        p.emplace_back(c.x + rr * std::cos(a), c.y + rr * std::sin(a));
      }
      return p;
    };
    const std::vector<KvGePoint2d> outer = star({0.1 * round, 0.2}, 6.0, 10.0, 5 + round, round % 2 == 0);
    const std::vector<KvGePoint2d> hole = star({0.1 * round + 0.5, 0.0}, 1.0, 3.0, 3 + round % 9, round % 3 == 0);
    Boundary b;
    b.addLoop(outer, 1);
    b.addLoop(hole, 0);
    const KvGeHatchFillShell s = fill(b);
    EXPECT_NEAR(area(s), shoelace(outer) - shoelace(hole), 1e-9 * shoelace(outer)) << round;
    EXPECT_NEAR(visibleLength(s), perimeter(outer) + perimeter(hole), 1e-8) << round;
  }
}

TEST(KvGeRegionFill, ADroppedShortSegmentMarksOnlyItsOwnHeight) {
  // A steep edge from (5, 0) to (10, 18), then a step of 1e-4 along x up to (10.0001, 19), under
  // a tolerance of 1e-3: the step has no sweep segment and leaves a vertical piece at x = 10.0001.
  // The piece is the step's height, 18 to 19; the span under the hole [8, 12] x [5, 7], from
  // y = -1 to 5, has nothing happening in it there and stays one trapezoid from 8 to 12.
  Boundary b;
  const std::vector<KvGePoint2d> outer{{5, 0}, {10, 18}, {10.0001, 19}, {16, 19}, {16, -1}, {4, -1}};
  const std::vector<KvGePoint2d> hole{{8, 5}, {12, 5}, {12, 7}, {8, 7}};
  b.addLoop(outer, 1);
  b.addLoop(hole, 0);
  const KvGeHatchFillShell s = fill(b, 0, 1e-3);
  EXPECT_NEAR(area(s), shoelace(outer) - shoelace(hole), 1e-2);
  EXPECT_NEAR(visibleLength(s), perimeter(outer) + perimeter(hole), 1e-2);
  for (const KvGePoint3d& v : s.vertices)
    if (v.y < 5.0 - 1e-9) EXPECT_FALSE(v.x > 8.0 + 1e-9 && v.x < 12.0 - 1e-9) << v.x << ", " << v.y;
}

TEST(KvGeRegionFill, HolesRunningThroughATextBoxRestartWhereTheBoxEnds) {
  // The holes [1, 9] x [4, 5] and [1, 9] x [6, 7] run through the text box [3, 7] x [3, 8].
  // Inside the box their sides are hidden; the span between them, cut where the box begins, must
  // start again where the box ends, or it would cover the box.
  Boundary b;
  b.addSquare(0, 0, 10, 1);
  b.addLoop({{1, 4}, {9, 4}, {9, 5}, {1, 5}}, 0);
  b.addLoop({{1, 6}, {9, 6}, {9, 7}, {1, 7}}, 0);
  b.addLoop({{3, 3}, {7, 3}, {7, 8}, {3, 8}}, 8);
  const KvGeHatchFillShell s = fill(b);
  // The outer square less the union of the holes and the box, and the boundary of both.
  EXPECT_NEAR(area(s), 100.0 - (20.0 + 4.0 + 4.0), 1e-9);
  EXPECT_NEAR(visibleLength(s), 40.0 + 14.0 + 20.0, 1e-9);
}

TEST(KvGeRegionFill, AVerticalPieceAcrossASpanCutsItThere) {
  // The loop [3, 7] x [3, 8] is left out of the fill (flag 32), but its sides are vertical
  // pieces: the span between the holes [1, 9] x [4, 5] and [1, 9] x [6, 7] meets no event at
  // x = 3 or 7, yet its trapezoid is cut at both sides.
  Boundary b;
  b.addSquare(0, 0, 10, 1);
  b.addLoop({{1, 4}, {9, 4}, {9, 5}, {1, 5}}, 0);
  b.addLoop({{1, 6}, {9, 6}, {9, 7}, {1, 7}}, 0);
  b.addLoop({{3, 3}, {7, 3}, {7, 8}, {3, 8}}, 32);
  const KvGeHatchFillShell s = fill(b);
  EXPECT_NEAR(area(s), 100.0 - 8.0 - 8.0, 1e-9);
  EXPECT_NEAR(visibleLength(s), 40.0 + 18.0 + 18.0, 1e-9);
  for (const double x : {3.0, 7.0})
    for (const double y : {5.0, 6.0}) {
      bool found = false;
      for (const KvGePoint3d& v : s.vertices) found = found || (v.x == x && v.y == y);
      EXPECT_TRUE(found) << x << ", " << y;
    }
}

TEST(KvGeRegionFill, AShortSegmentOpeningALoopAfterAnotherStillMarksItsSide) {
  // Under t1 = 0.01 the hole's first side, 0.005 wide along x, has no sweep segment, and the
  // loop before it is another: its piece stands at the middle abscissa, 3.0025, from 3 to 7,
  // and the column there (which takes the trapezoid sides within t1) makes the hole's left side
  // visible.
  Boundary b;
  b.addSquare(0, 0, 10, 1);
  b.addLoop({{3, 3}, {3.005, 7}, {7, 7}, {7, 3}}, 0);
  const KvGeHatchFillShell s = fill(b, 0, 0.01);
  EXPECT_NEAR(visibleLength(s), 40.0 + 16.0, 0.05);
}

TEST(KvGeRegionFill, NarrowSlabsAndEmptyBoundariesAddNothing) {
  Boundary sliver;
  sliver.addSquare(0, 0, 1e-12, 0);
  EXPECT_EQ(fill(sliver).faces.length(), 0);
  Boundary coincident;
  coincident.addLoop({{2, 2}, {2, 2}, {2, 2}}, 0);
  EXPECT_EQ(fill(coincident).faces.length(), 0);
  Boundary empty;
  EXPECT_EQ(fill(empty).faces.length(), 0);
  Boundary nan;
  nan.addLoop({{0, 0}, {std::nan(""), 1}, {1, 1}}, 0);
  EXPECT_THROW(fill(nan), KvError);
}

}  // namespace kvgeregionfilltest
